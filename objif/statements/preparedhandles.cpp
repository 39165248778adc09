// The prepared-statement operations of the statement and cursor handles: each goes to the prepared
// statement behind the handle, whose virtual Prepare and Drop are the statement's or the cursor's own.
#include "objif/public/itcursor.h"
#include "objif/public/itstatement.h"
#include "objif/statements/preparedimpl.h"

#define TSN_IT_PREPARED_FORWARD(handle, result, name, declared, defined, args, qualifier) \
    result handle::name defined qualifier                                                   \
    {                                                                                        \
        return static_cast<ITPreparedImpl *>(impl)->name args;                              \
    }

TSN_IT_PREPARED_OPERATIONS(TSN_IT_PREPARED_FORWARD, ITStatement)
TSN_IT_PREPARED_OPERATIONS(TSN_IT_PREPARED_FORWARD, ITCursor)
