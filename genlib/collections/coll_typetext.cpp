/*
 * coll_typetext.cpp: the SQL text of a collection or row type description, for example
 * set(integer not null) or row(a integer, b decimal(10,2)).
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "datetime.h"
#include "errnums.h"
#include "genlib/collections/coll_internal.h"
#include "genlib/control/gentcb.h"

namespace tsn::coll {

namespace {

// Builds the text by appending: list() walks the entries and calls itself for nested types,
// scalar() writes one plain type. Once failed is set the walk stops and the partial text must not
// be used.
struct TypeText {
    const coll_typeinfo *ti;
    bool lvarcharLength;
    std::string text;
    bool failed = false;

    void scalar(const coll_typeentry &e)
    {
        const int low = lowType(e.type);
        // A name carried by the entry wins over the lookup by type and xid. Its stated length is
        // capped at 128, the size of the name field.
        if (e.xtype_nm_len > 0) {
            if (e.xtype_owner_len > 0)
                text.append(e.xtype_owner_name, static_cast<size_t>(std::min<int>(e.xtype_owner_len, 128))).append(".");
            text.append(e.xtype_name, static_cast<size_t>(std::min<int>(e.xtype_nm_len, 128)));
        } else {
            const char *name = tsn_typename(low, e.xid);
            if (name == nullptr || *name == '\0') {
                failed = true;
                return;
            }
            text += name;
        }
        const int length = e.length & 0xFFFF;
        char piece[80];
        if (length == 0) {
        } else if (low == SQLT_CHAR || low == SQLT_VARCHAR || low == SQLT_NCHAR || low == SQLT_NVARCHAR ||
                   (low == SQLT_LVARCHAR && lvarcharLength)) {
            std::snprintf(piece, sizeof piece, "(%d)", length);
            text += piece;
        } else if (low == SQLT_DECIMAL || low == SQLT_MONEY) {
            // A low byte above 32 means no scale is written: 0x0AFF gives (10), while 0x0A02 gives
            // (10,2).
            if ((length & 0xFF) > 32)
                std::snprintf(piece, sizeof piece, "(%d)", length >> 8);
            else
                std::snprintf(piece, sizeof piece, "(%d,%d)", length >> 8, length & 0xFF);
            text += piece;
        } else if (low == SQLT_DATETIME || low == SQLT_INTERVAL) {
            const int n = rtudesc(low, length, piece);
            if (n <= 0) {
                failed = true;
                return;
            }
            text.append(" ").append(piece, static_cast<size_t>(n));
        }
        if ((e.type & SQLT_NONULL) != 0)
            text += " not null";
    }

    // Writes the entries from i that belong to one list (all of them at the top); returns the index after.
    int list(int i, bool top)
    {
        const int count = ti->ti_count;
        // The first entry sets the level of the list; a nested list ends at the first entry above
        // it, which belongs to an enclosing list.
        const int level = i < count ? tsn_ti_entry(ti, i)->level_no : 0;
        bool first = true;
        while (i < count && !failed) {
            const coll_typeentry &e = *tsn_ti_entry(ti, i);
            if (!top && e.level_no < level)
                break;
            if (!first)
                text += ", ";
            first = false;
            // The placeholder name "(expression)" is dropped, so such a field shows only its type.
            if (e.fieldnmlen > 0 && std::strncmp(e.fieldname, "(expression)", 128) != 0)
                text.append(e.fieldname, static_cast<size_t>(std::min<int>(e.fieldnmlen, 128))).append(" ");
            if (!isNestedType(e.type)) {
                scalar(e);
                ++i;
                continue;
            }
            text.append(rtypname(lowType(e.type))).append("(");
            i = list(i + 1, false);
            // Passes over entries still below this one that the inner list did not take, so that
            // they do not appear as members of the outer list.
            while (i < count && tsn_ti_entry(ti, i)->level_no > e.level_no)
                ++i;
            text += ")";
            // The outermost type at level 0 gets no "not null"; only nested ones inside it do.
            if (e.level_no > 0 && (e.type & SQLT_NONULL) != 0)
                text += " not null";
        }
        return i;
    }
};

} // namespace

} // namespace tsn::coll

using namespace tsn::coll;

extern "C" {

// On success *text is a malloc'ed string that the caller frees; on any failure it is null. A
// missing or empty description, or a type that cannot be written, returns -1 and sets toerrno,
// while a failed allocation is reported by the return code alone.
int tsn_cltype2str(coll_typeinfo *typeinfo, int lvarchar_len, char **text, int suppress)
{
    set_toerrno(0);
    *text = nullptr;
    if (typeinfo == nullptr || typeinfo->ti_count <= 0) {
        set_toerrno(-1);
        return -1;
    }
    // A nonzero suppress overrides lvarchar_len, so LVARCHAR then appears without its length.
    TypeText writer{typeinfo, lvarchar_len != 0 && suppress == 0, {}};
    writer.list(0, true);
    if (writer.failed) {
        set_toerrno(-1);
        return -1;
    }
    auto *out = static_cast<char *>(std::malloc(writer.text.size() + 1));
    if (out == nullptr)
        return errnum::kNoMemory;
    std::memcpy(out, writer.text.c_str(), writer.text.size() + 1);
    *text = out;
    return 0;
}

int tsn_cltypetostr(coll_typeinfo *typeinfo, int lvarchar_len, char **text)
{
    return tsn_cltype2str(typeinfo, lvarchar_len, text, 0);
}

} // extern "C"
