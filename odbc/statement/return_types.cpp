// The return-type message of a fetch (RETTYPE): before the first fetch of a result that holds a column
// of a type beyond the built-in ones (collections, ROW, user-defined types, LVARCHAR, BOOLEAN), a
// distinct type, or VARCHAR when the server wants it asked for, the driver tells the server the type it
// wants each column in: collections and user-defined types as LVARCHAR text or as their binary send form
// (the statement's UDT fetch type), every other column in its own type.
#include "odbc/statement/statement.h"

#include <sql.h>

#include "odbc/handles/handles.h"
#include "sqli/connection/connrec.h"
#include "sqli/protocol/msgstream.h"
#include "sqltypes.h"

namespace odbc {
namespace {

constexpr int16_t kRetType = 100;
constexpr unsigned char kCapAskVarchar = 0x04;  // capability byte 1
constexpr int16_t kStateFetching = 6;

bool isExtended(int type) { return type > SQLT_SERIAL8 && type != SQLT_REFSERIAL8; }
bool isComposite(int type) { return (type >= SQLT_SET && type <= SQLT_COLLECTION) || type == SQLT_UDTVAR || type == SQLT_UDTFIXED; }

bool needsReturnTypes(const ReplyState &reply, bool askVarchar)
{
    for (const ColumnDesc &c : reply.columns) {
        const int type = c.baseType();
        if (isExtended(type) || isExtended(c.type_word & SQLT_TYPEMASK) || (c.type_word & SQLT_DISTINCT) != 0 ||
            (type == SQLT_VARCHAR && askVarchar))
            return true;
    }
    return false;
}

}  // namespace

void putReturnTypes(StmtBlock *stmt)
{
    const DbcBlock *dbc = connectionOf(stmt);
    const ReplyState &reply = stmt->exec.reply;
    if (stmt->state >= kStateFetching || dbc == nullptr || dbc->conn == nullptr ||
        !needsReturnTypes(reply, (dbc->conn->capabilities[1] & kCapAskVarchar) != 0))
        return;
    currpipe *pipe = dbc->pipe;
    _iputint(kRetType, pipe);
    _iputint(1, pipe);
    _iputint(static_cast<int16_t>(reply.columns.size()), pipe);
    for (size_t i = 0; i < reply.columns.size(); ++i) {
        const ColumnDesc &c = reply.columns[i];
        int16_t type = c.server_type;
        if (isComposite(c.baseType())) {
            type = stmt->desc.attr.udt_fetch_type == SQL_C_CHAR ? SQLT_LVARCHAR : SQLT_SENDRECV;
            // A collection or row asked for as text arrives as LVARCHAR.
            if (DescRecord *rec = stmt->desc.ird.record(static_cast<int32_t>(i) + 1); rec != nullptr && type == SQLT_LVARCHAR)
                rec->fetch_type = SQLT_LVARCHAR;
        }
        _iputint(type, pipe);
        if (isExtended(type & SQLT_TYPEMASK) || (type & SQLT_DISTINCT) != 0) {
            _iputlbuf(c.ext_name.data(), static_cast<int32_t>(c.ext_name.size()), pipe);
            _iputlbuf(c.ext_owner.data(), static_cast<int32_t>(c.ext_owner.size()), pipe);
        }
        _iputlong(c.baseType() == SQLT_DECIMAL ? (c.length >> 8) & 0xFF : c.length, pipe);
    }
}

}  // namespace odbc
