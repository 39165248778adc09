// Return types of a cursor: the types in which the client asked the server for the columns (or in which
// it sends the values of PUT), kept on the record, and the checks of host variables against them.
#include <cstdlib>
#include <cstring>

#include "errnums.h"
#include "sqli/rows/fetch.h"
#include "sqli/hostvars/hostvar.h"
#include "sqli/protocol/requests.h"
#include "sqli/hostvars/valueenc.h"
#include "sqlvarlen.h"

namespace {

constexpr uint32_t kReducedFlag = 0x100;
constexpr int32_t kShortVarcharMax = 255;

bool builtin_word(int word)
{
    int low = word & SQLT_TYPEMASK;
    return (low < SQLT_SET || low == SQLT_REFSERIAL8) && (word & SQLT_DISTINCT) == 0;
}

// Both absent, or both present and equal.
bool same_name(const char *a, const char *b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::strcmp(a, b) == 0;
}

bool lvarchar_kind(int host)
{
    return host == SQLT_LVARCHAR || host == CTYPE_LVARCHAR || host == CTYPE_LVARCHARPTR;
}

}  // namespace

extern "C" {

int sendrettype(sqcursor *cursor, sqlitcb *block, int count, struct sqlvar_struct *items, int options)
{
    freerettype(cursor->_SQCrettype, cursor->nrettype);
    cursor->_SQCrettype = nullptr;
    cursor->nrettype = 0;
    if (count <= 0)
        return 0;
    auto *entries = static_cast<sqlvar_struct *>(std::calloc(static_cast<size_t>(count), sizeof(sqlvar_struct)));
    if (entries == nullptr) {
        _iqseterr(errnum::kNoMemory);
        return errnum::kNoMemory;
    }
    cursor->_SQCrettype = entries;
    cursor->nrettype = static_cast<int16_t>(count);
    int nonesent = 0;
    int result = _sqs_rettype(cursor, count, items, options, &nonesent, block);
    if ((options & SQ_RT_WRITE) != 0)
        cursor->flags |= SQC_RETTYPE1;
    if ((options & SQ_RT_SAVE) != 0)
        cursor->flags |= SQC_RETTYPE3;
    if (nonesent != 0) {
        freerettype(cursor->_SQCrettype, cursor->nrettype);
        cursor->_SQCrettype = nullptr;
        cursor->nrettype = 0;
    }
    return result;
}

int chkrettype(const struct sqlvar_struct *item, const struct sqlvar_struct *entry, sqlitcb *block)
{
    int word = 0;
    _sqstype(item->sqltype, item->sqldata, &word, 0, item->sqlxid, block);
    // The entry keeps the 16-bit word sent to the server: a client-collection word (0x8000 set) is
    // negative there and must be compared as the same 16 bits.
    if (static_cast<int16_t>(word) != entry->sqltype)
        return errnum::kTypeDiffers;
    if (builtin_word(word))
        return 0;
    if (!same_name(item->sqlownername, entry->sqlownername) || !same_name(item->sqltypename, entry->sqltypename))
        return errnum::kTypeDiffers;
    return 0;
}

int chkrtype_fetch(const struct sqlvar_struct *item, const struct sqlvar_struct *entry, int coltype, sqlitcb *block)
{
    if (chkrettype(item, entry, block) != 0)
        return errnum::kTypeDiffers;
    const int host = item->sqltype & SQLT_TYPEMASK;
    const int sqltype = entry->sqltype & SQLT_TYPEMASK;
    const int column = coltype & SQLT_TYPEMASK;
    if (sqltype == SQLT_BYTE || sqltype == SQLT_TEXT || column == SQLT_BYTE || column == SQLT_TEXT)
        return 0;
    if (lvarchar_kind(host) && block->lvar_alloc != 0)
        return 0;
    if ((host == CTYPE_VARBINARY || host == SQLT_UDTVAR || host == CTYPE_LVARCHARPTR) && item->sqldata != nullptr) {
        const auto *var = reinterpret_cast<const tsn_var_t *>(item->sqldata);
        if ((var->flags & TSN_VAR_OWNED) != 0)
            return 0;
    }
    if (item->sqllen == entry->sqllen)
        return 0;
    if ((entry->sqlflags & kReducedFlag) != 0 && item->sqllen == entry->sqllen + 1)
        return 0;
    if ((sqltype == SQLT_VARCHAR || sqltype == SQLT_NVARCHAR) && entry->sqllen == kShortVarcharMax
        && item->sqllen > kShortVarcharMax)
        return 0;
    return errnum::kTypeDiffers;
}

}  // extern "C"
