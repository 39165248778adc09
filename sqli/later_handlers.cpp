// Stand-ins for the helpers that belong to the collection code, which is not part of the library yet.
// Each function leaves this file when its real implementation arrives (a second definition then fails
// the link, which is the reminder).
#include "sqli/msgstream.h"
#include "errnums.h"
#include "sqli/reqbuild.h"
#include "sqli/replyloop.h"

extern "C" {

// The wire form of a collection carries its type description, whose record belongs to the collection
// library; until that record exists a collection cannot be sent and is refused as having no description.
coll_t *_iputcollection(coll_t *value, currpipe *)
{
    _iqseterr(sqreq::collectionRefusal());
    return value;
}

}  // extern "C"

// Goes with the stand-in above: the value list refuses a collection with this error before it writes
// anything, so that no half-written value is sent.
int32_t sqreq::collectionRefusal()
{
    return errnum::kNoCollectionDescription;
}
