/*
 * coll_dump.cpp: the debug switch and the dumps of collection objects, descriptions, change logs and
 * byte ranges. Nothing here prints unless the program turned the switch on with tsn_set_debug.
 */
#include <cstdio>
#include <cstring>

#include "errnums.h"
#include "genlib/collections/coll_internal.h"

// A word of independent bits rather than a yes/no flag. Of the functions here,
// tsn_coll_dump_typeinfo is the one that tests it, and it looks at bit 0x2 alone, so a value of 1
// does not bring out the entries of a description while 2 or 3 does.
uint32_t Tsn_Debug = 0;

namespace {

// Takes the kind from entry 0 of the description in use, which describes the collection itself
// rather than its elements. With no such entry the switch gets -1, which matches no case, and the
// name is empty.
const char *kindName(const coll_t *coll)
{
    const coll_typeentry *head = tsn::coll::entryOf(tsn::coll::typeinfoInUse(coll), 0);
    switch (head != nullptr ? tsn::coll::lowType(head->type) : -1) {
    case SQLT_SET: return "\tSET ";
    case SQLT_MULTISET: return "\tMULTISET ";
    case SQLT_LIST: return "\tLIST ";
    case SQLT_ROW: return "\tROW ";
    default: return "";
    }
}

unsigned long address(const void *p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)); }

} // namespace

extern "C" {

// Replaces the whole word, so bits set earlier are lost unless the caller passes them again. The
// result is the new value, not the previous one.
int tsn_set_debug(int value)
{
    Tsn_Debug = static_cast<uint32_t>(value);
    return value;
}

// Prints rows of 16 bytes, in hex and then as characters. A full row equal to the one before it is
// counted instead of printed; the first row and a short last row are always printed. For 70 equal
// bytes, row 0 is printed, rows 16, 32 and 48 are counted as 3, and the 6 bytes at 64 follow that
// count. A null data pointer or a size of zero or less gives just the heading and the closing
// blank line.
void tsn_hex_dump(int size, const char *data)
{
    std::printf("%d bytes at 0x%lx\n", size, address(data));
    int suppressed = 0;
    for (int row = 0; data != nullptr && row < size; row += 16) {
        const int n = size - row < 16 ? size - row : 16;
        // Comparing with the preceding 16 bytes is enough even when that row was itself
        // suppressed, because it then equals the last row printed.
        if (row > 0 && n == 16 && std::memcmp(data + row, data + row - 16, 16) == 0) {
            ++suppressed;
            continue;
        }
        if (suppressed > 0) {
            std::printf("\t****** dup output suppressed %d rows\n", suppressed);
            suppressed = 0;
        }
        std::printf("%5d: ", row);
        int columns = 0;
        for (int i = 0; i < n; ++i) {
            // The cast to unsigned char keeps a byte such as 0xE9 at two digits; a negative char
            // would be widened to ffffffe9 and upset the column count.
            columns += std::printf("%02x ", static_cast<unsigned char>(data[row + i]));
            if (i == 7)
                columns += std::printf(" ");
        }
        // Brings the hex part to 49 columns so that the character part lines up. A full row has 16
        // * 3 + 1 = 49 and gets no padding; a row of 5 bytes has 15 and gets 34.
        std::printf("%*s", 48 - columns + 1, "");
        for (int i = 0; i < n; ++i) {
            const unsigned char c = static_cast<unsigned char>(data[row + i]);
            std::putchar(c >= 0x20 && c < 0x7F ? c : '.');
        }
        std::printf("\n");
    }
    // Repeats that run to the end of the data have no later row to report them, so their count is
    // printed here.
    if (suppressed > 0)
        std::printf("\t****** dup output suppressed %d rows\n", suppressed);
    std::printf("\n");
}

void tsn_coll_dump_typeinfo(coll_typeinfo *ti)
{
    std::printf("typeinfo: 0x%lx\n", address(ti));
    if (ti == nullptr || (Tsn_Debug & 0x2) == 0)
        return;
    for (int i = 0; i < ti->ti_count; ++i) {
        const coll_typeentry &e = *tsn_ti_entry(ti, i);
        std::printf("\t[%d]\n", i);
        std::printf("\tseqno = %d, level_no = %d, parent_no = %d, field_no = %d\n", e.seqno, e.level_no,
                    e.parent_no, e.field_no);
        // The names are printed with an explicit precision, so no terminator is needed. A field
        // name whose length is outside 1 to 128 is left empty although the length is shown as it
        // stands; the type and owner names below are cut at 128 instead.
        std::printf("\tfieldnmlen = %d, fieldname = %.*s\n", e.fieldnmlen, e.fieldnmlen > 0 && e.fieldnmlen <= 128 ? e.fieldnmlen : 0,
                    e.fieldname);
        const char *name = rtypname(e.type & SQLT_TYPEMASK);
        std::printf("\ttype = %s (%d, 0x%x), xid = %d\n", name != nullptr ? name : "", e.type & SQLT_TYPEMASK,
                    e.type & 0xFFFF, e.xid);
        std::printf("\tlength = %d, flags = 0x%x, align = %d, srctype = %d\n", e.length, e.flags & 0xFFFF, e.align,
                    e.srctype);
        if (e.xtype_nm_len > 0)
            std::printf("\txtype_name = %.*s\n", e.xtype_nm_len <= 128 ? e.xtype_nm_len : 128, e.xtype_name);
        if (e.xtype_owner_len > 0)
            std::printf("\txtype_owner_name = %.*s\n", e.xtype_owner_len <= 128 ? e.xtype_owner_len : 128,
                        e.xtype_owner_name);
    }
}

// Follows ch_next to the end of the chain when one is 0, and otherwise stops after the first
// entry. A null entry prints the heading alone.
void tsn_coll_dump_changelog(changelog *entry, int one)
{
    std::printf("Dumping changelog starting at 0x%lx\n", address(entry));
    for (changelog *e = entry; e != nullptr; e = one != 0 ? nullptr : e->ch_next) {
        std::printf("\tch_rownum = %d\n\tch_modtype = %d\n\tch_newrow = 0x%lx\n\tch_newrowlen = %d\n", e->ch_rownum,
                    e->ch_modtype, address(e->ch_newrow), e->ch_newrowlen);
        std::printf((e->ch_flag & CHANGELOG_WITH_DATA) != 0 ? "\tch_flag = CHANGELOG_WITH_DATA\n" : "\tch_flag = 0\n");
        std::printf("\tch_next = 0x%lx\n", address(e->ch_next));
        tsn_hex_dump(e->ch_newrowlen, e->ch_newrow);
    }
}

void tsn_coll_dump(coll_t *coll)
{
    std::printf("collp: 0x%lx\n", address(coll));
    // Without a description the dump ends after the address. A NULL collection, by contrast, is
    // marked and then dumped in full.
    coll_typeinfo *ti = tsn::coll::typeinfoToWrite(coll);
    if (ti == nullptr)
        return;
    if (tsn::coll::isNull(coll))
        std::printf("COLL_ISNULL\n");
    std::printf("%s\n", kindName(coll));
    std::printf("\tcl_len = %d, cl_datalen = %d\n", coll->cl_len, coll->cl_datalen);
    std::printf("\tcl_data = 0x%lx\n", address(coll->cl_data));
    std::printf("\tcl_handle = %d, cl_curs = 0x%lx\n", coll->cl_handle, address(coll->cl_curs));
    std::printf("\tcl_isfixed = %d, cl_elsize = %d\n", coll->cl_isfixed, coll->cl_elsize);
    std::printf("\tcl_flags = %d, cl_cardinality = %d\n", static_cast<int>(coll->cl_flags), coll->cl_cardinality);
    std::printf("\tcl_log = 0x%lx, cl_lastlog = 0x%lx\n", address(coll->cl_log), address(coll->cl_lastlog));
    std::printf("\tcl_hashvalue = %u\n", coll->cl_hashvalue);
    std::printf("\tcl_typed = %d, cl_typelen = %d\n", coll->cl_typed, coll->cl_typelen);
    std::printf("\tcl_svr_typeinfo = 0x%lx, cl_typeinfo = 0x%lx\n", address(coll->cl_svr_typeinfo),
                address(coll->cl_typeinfo));
    tsn_coll_dump_typeinfo(ti);
    tsn_coll_dump_changelog(coll->cl_log, 0);
    std::printf("\tcl_data at 0x%lx\n\t", address(coll->cl_data));
    tsn_hex_dump(coll->cl_datalen, coll->cl_data);
}

void tsn_dump(coll_t *coll, const char *label)
{
    std::printf("************************************************************\n");
    std::printf("Dumping collection in %s\n", label);
    tsn_coll_dump(coll);
}

} // extern "C"
