// The saved copy of a cursor's inputs that a deferred OPEN keeps for the FETCH that opens the cursor:
// the input descriptor's name, or a copy of every input item with its own value, indicator, name and
// indicator data, so that the program may change or drop its variables in between.
#include <cstdlib>
#include <cstring>

#include "errnums.h"
#include "sqli/hostvars/hostvar_sqlvar.h"
#include "sqli/statement/sqcursor.h"
#include "sqli/outcomes/sqlitcb.h"

namespace {

bool is_string_type(int type)
{
    switch (type & SQLT_TYPEMASK) {
    case SQLT_CHAR:
    case SQLT_VARCHAR:
    case SQLT_NCHAR:
    case SQLT_NVARCHAR:
    case CTYPE_CHAR:
    case CTYPE_STRING:
    case CTYPE_VARCHAR:
    case CTYPE_FILE:
        return true;
    default:
        return false;
    }
}

char *copy_bytes(const void *source, size_t size)
{
    if (source == nullptr || size == 0)
        return nullptr;
    auto *copy = static_cast<char *>(std::malloc(size));
    if (copy != nullptr)
        std::memcpy(copy, source, size);
    return copy;
}

char *copy_string(const char *text)
{
    return text != nullptr ? copy_bytes(text, std::strlen(text) + 1) : nullptr;
}

// A copy of one input item for a deferred open: false when memory ran out.
bool save_item(const sqlvar_struct &from, sqlvar_struct &to)
{
    to.sqltype = from.sqltype;
    to.sqllen = from.sqllen;
    to.sqlitype = from.sqlitype;
    to.sqlilen = from.sqlilen;
    to.sqlxid = from.sqlxid;
    size_t size = 0;
    if (is_string_type(from.sqltype) && from.sqllen < 1)
        size = from.sqldata != nullptr ? std::strlen(from.sqldata) + 1 : 0;
    else if (from.sqllen >= 1 || is_string_type(from.sqltype))
        size = static_cast<size_t>(rtypmsize(from.sqltype & SQLT_TYPEMASK, from.sqllen));
    if (from.sqldata != nullptr && size > 0 && (to.sqldata = copy_bytes(from.sqldata, size)) == nullptr)
        return false;
    if (from.sqlind != nullptr) {
        to.sqlind = static_cast<int16_t *>(std::malloc(sizeof(int16_t)));
        if (to.sqlind == nullptr)
            return false;
        *to.sqlind = *from.sqlind;
    }
    if (from.sqlname != nullptr && (to.sqlname = copy_string(from.sqlname)) == nullptr)
        return false;
    // Indicator data is a value of the indicator type, not a string: it is copied by its type's size.
    if (from.sqlidata != nullptr && from.sqlilen > 0) {
        auto isize = static_cast<size_t>(rtypmsize(from.sqlitype & SQLT_TYPEMASK, from.sqlilen));
        if (isize > 0 && (to.sqlidata = copy_bytes(from.sqlidata, isize)) == nullptr)
            return false;
    }
    return true;
}

}  // namespace

extern "C" {

void free_idesc(sqcursor *cursor)
{
    if (cursor == nullptr)
        return;
    std::free(cursor->saved_in_desc_name);
    cursor->saved_in_desc_name = nullptr;
    sqlda *saved = cursor->saved_in_vars;
    cursor->saved_in_vars = nullptr;
    if (saved == nullptr)
        return;
    for (int i = 0; i < saved->sqld && saved->sqlvar != nullptr; ++i) {
        sqlvar_struct &item = saved->sqlvar[i];
        std::free(item.sqldata);
        std::free(item.sqlind);
        std::free(item.sqlname);
        std::free(item.sqlidata);
    }
    std::free(saved->sqlvar);
    std::free(saved);
}

int save_idesc(sqcursor *cursor, const char *descname, struct sqlda *in, sqlitcb *block)
{
    free_idesc(cursor);
    if (descname != nullptr) {
        cursor->saved_in_desc_name = copy_string(descname);
        if (cursor->saved_in_desc_name == nullptr)
            return _iqseterr(errnum::kNoMemory);
        return 0;
    }
    if (in == nullptr)
        return 0;
    auto *saved = static_cast<sqlda *>(std::calloc(1, sizeof(sqlda)));
    if (saved == nullptr)
        return _iqseterr(errnum::kNoMemory);
    cursor->saved_in_vars = saved;
    int count = in->sqld > 0 && in->sqlvar != nullptr ? in->sqld : 0;
    saved->desc_occ = in->desc_occ;
    if (count > 0) {
        saved->sqlvar = static_cast<sqlvar_struct *>(std::calloc(static_cast<size_t>(count), sizeof(sqlvar_struct)));
        if (saved->sqlvar == nullptr) {
            free_idesc(cursor);
            return _iqseterr(errnum::kNoMemory);
        }
        saved->sqld = static_cast<int16_t>(count);
        for (int i = 0; i < count; ++i) {
            if (!save_item(in->sqlvar[i], saved->sqlvar[i])) {
                free_idesc(cursor);
                return _iqseterr(errnum::kNoMemory);
            }
        }
    }
    return 0;
}

}  // extern "C"
