/*
 * coll_stored.cpp: the stored form of a whole collection value (type description, then data), used in
 * row buffers and on the wire, and the aligned form of a UDT inside a row. All integers are big-endian
 * and written byte-wise. The reader takes its input as outside bytes: it never reads past the end it is
 * given, and a value that does not load leaves the target object as it was.
 */
#include <climits>
#include <cstdlib>
#include <cstring>

#include "errnums.h"
#include "genlib/collections/coll_internal.h"

namespace tsn::coll {

namespace {

constexpr int kShortNoType = 0x1;

int nameWidth(int longNames) { return longNames != 0 ? 128 : 18; }
int entryWidth(int w) { return 30 + 3 * w; }

class Writer {
public:
    explicit Writer(char *out) : out_(out) {}
    void i16(int v) { stint(v, out_ + at_), at_ += 2; }
    void i32(int32_t v) { stlong(v, out_ + at_), at_ += 4; }
    void bytes(const void *p, int n)
    {
        std::memcpy(out_ + at_, p, static_cast<size_t>(n));
        at_ += n;
    }
    void zeros(int n)
    {
        std::memset(out_ + at_, 0, static_cast<size_t>(n));
        at_ += n;
    }

private:
    char *out_;
    int at_ = 0;
};

class Reader {
public:
    Reader(const char *src, int64_t size) : src_(src), size_(size) {}
    bool ok() const { return ok_; }
    int64_t left() const { return size_ - at_; }
    const char *here() const { return src_ + at_; }
    bool skip(int64_t n)
    {
        if (!ok_ || n < 0 || n > left())
            return ok_ = false;
        at_ += n;
        return true;
    }
    int16_t i16()
    {
        const char *p = here();
        return skip(2) ? static_cast<int16_t>(ldint(p)) : 0;
    }
    int32_t i32()
    {
        const char *p = here();
        return skip(4) ? ldlong(p) : 0;
    }
    void bytes(char *to, int n)
    {
        const char *p = here();
        if (skip(n))
            std::memcpy(to, p, static_cast<size_t>(n));
    }

private:
    const char *src_;
    int64_t size_;
    int64_t at_ = 0;
    bool ok_ = true;
};

void writeEntry(Writer &w, const coll_typeentry &e, int width)
{
    w.i16(e.seqno);
    w.i16(e.level_no);
    w.i16(e.parent_no);
    w.i16(e.fieldnmlen);
    w.bytes(e.fieldname, width);
    w.i16(e.field_no);
    w.i16(e.type);
    w.i16(e.length);
    w.i32(e.xid);
    w.i16(e.flags);
    w.i16(e.xtype_nm_len);
    w.bytes(e.xtype_name, width);
    w.i16(e.xtype_owner_len);
    w.bytes(e.xtype_owner_name, width);
    w.i16(e.align);
    w.i32(e.srctype);
}

void readEntry(Reader &r, coll_typeentry &e, int width)
{
    e.seqno = r.i16();
    e.level_no = r.i16();
    e.parent_no = r.i16();
    e.fieldnmlen = r.i16();
    r.bytes(e.fieldname, width);
    e.field_no = r.i16();
    e.type = r.i16();
    e.length = r.i16();
    e.xid = r.i32();
    e.flags = r.i16();
    e.xtype_nm_len = r.i16();
    r.bytes(e.xtype_name, width);
    e.xtype_owner_len = r.i16();
    r.bytes(e.xtype_owner_name, width);
    e.align = r.i16();
    e.srctype = r.i32();
    // The server describes BOOLEAN and LVARCHAR elements as UDTs with well-known ids.
    const int low = lowType(e.type);
    if ((low == SQLT_UDTVAR || low == SQLT_UDTFIXED) && (e.xid == 5 || e.xid == 1)) {
        e.type = static_cast<int16_t>((e.type & ~SQLT_TYPEMASK) | (e.xid == 5 ? SQLT_BOOLEAN : SQLT_LVARCHAR));
        e.xid = 0;
    }
}

// The last step of every load: the target takes the data and the description. On failure the target
// is left as it was and the description (when owned) is freed.
int loadData(coll_t *coll, coll_typeinfo *ti, bool ownsTi, const char *data, int n, uint32_t word, int32_t handle)
{
    char *copy = nullptr;
    if (n > 0) {
        copy = static_cast<char *>(std::malloc(static_cast<size_t>(n)));
        if (copy == nullptr) {
            if (ownsTi)
                std::free(ti);
            return errnum::kNoMemory;
        }
        std::memcpy(copy, data, static_cast<size_t>(n));
    }
    coll_t loaded;
    if (const int rc = tsn_coll_init(&loaded, ti, 0, copy, n); rc != 0) {
        std::free(copy);
        if (ownsTi)
            std::free(ti);
        return rc;
    }
    // The program's own description of the target survives the load; the rest of the object is replaced.
    coll_typeinfo *programTi = coll->cl_typeinfo;
    const int16_t typed = coll->cl_typed;
    if ((coll->cl_flags & TSN_COLL_OWNDATA) != 0)
        std::free(coll->cl_data);
    if ((coll->cl_flags & TSN_COLL_OWNTYPE) != 0 && coll->cl_svr_typeinfo != programTi)
        std::free(coll->cl_svr_typeinfo);
    freeLog(coll);
    coll_cursor *cursors = coll->cl_curs;
    *coll = loaded;
    coll->cl_curs = cursors;
    coll->cl_handle = handle;
    // The hash is not part of the form; ownership is this object's own.
    uint32_t flags = word & ~static_cast<uint32_t>(TSN_COLL_HASHED | TSN_COLL_OWNDATA | TSN_COLL_OWNTYPE);
    if ((flags & 0x80000000u) != 0)
        flags = (flags & 0x7FFFFFFFu) | TSN_COLL_ISNULL;
    coll->cl_flags = flags | (copy != nullptr ? TSN_COLL_OWNDATA : 0) | (ownsTi ? TSN_COLL_OWNTYPE : 0);
    coll->cl_typeinfo = programTi;
    coll->cl_typed = typed;
    rewindCursors(coll);
    return 0;
}

int loadShort(Reader &r, coll_t *coll, coll_typeinfo *typeinfo)
{
    const int32_t word = r.i32();
    if (r.ok() && (word & kShortNoType) != 0)
        return errnum::kCollectionUntyped;
    const int32_t flags = r.i32();
    int32_t n = 0;
    if (flags >= 0)
        n = r.i32();
    const char *data = r.here();
    if (!r.ok() || !r.skip(n))
        return errnum::kCollectionInconsistent;
    if (typeinfo == nullptr)
        return errnum::kCollectionUntyped;
    return loadData(coll, typeinfo, false, data, n, static_cast<uint32_t>(flags), 0);
}

int loadFull(Reader &r, coll_t *coll, int longNames)
{
    const int width = nameWidth(longNames);
    const int32_t typeId = r.i32();
    const int16_t word = r.i16();
    char name[128] = {};
    r.bytes(name, width);
    const int16_t stated = r.i16();
    const int count = stated < 0 ? 0 : stated;
    // A description larger than the input cannot be there; check before allocating for it.
    if (!r.ok() || int64_t{count} * entryWidth(width) > r.left())
        return errnum::kCollectionInconsistent;
    auto *ti = static_cast<coll_typeinfo *>(
        std::calloc(1, sizeof(coll_typeinfo) + sizeof(coll_typeentry) * (static_cast<size_t>(count) + 1)));
    if (ti == nullptr)
        return errnum::kNoMemory;
    ti->ti_typeid = typeId;
    ti->ti_word = word;
    std::memcpy(ti->ti_typename, name, sizeof name);
    ti->ti_count = static_cast<int16_t>(count);
    for (int i = 0; i < count; ++i)
        readEntry(r, *tsn_ti_entry(ti, i), width);
    // A form without entries (the NULL form) still carries one empty entry.
    if (stated == 0)
        r.skip(entryWidth(width));
    const int32_t handle = r.i32();
    int32_t n = r.i32();
    const uint32_t flags = static_cast<uint32_t>(r.i32());
    // The NULL form carries no data bytes, whatever its length word says.
    if ((flags & 0x80000000u) != 0 || (flags & TSN_COLL_ISNULL) != 0)
        n = 0;
    const char *data = r.here();
    if (!r.ok() || !r.skip(n)) {
        std::free(ti);
        return errnum::kCollectionInconsistent;
    }
    return loadData(coll, ti, true, data, n, flags, handle);
}

} // namespace

} // namespace tsn::coll

using namespace tsn::coll;

extern "C" {

int stcollection(coll_t *coll, char *out, int long_names)
{
    const int width = nameWidth(long_names);
    const coll_typeinfo *ti = typeinfoToWrite(coll);
    const bool null = isNull(coll);
    const int count = null || ti == nullptr ? 0 : ti->ti_count;
    const int entries = count > 0 ? count : 1;
    const int total = 8 + width + entries * entryWidth(width) + 12 + coll->cl_len;
    Writer w(out);
    w.i32(total);
    if (count == 0) {
        w.zeros(8 + width);
        w.zeros(entryWidth(width));
    } else {
        w.i32(ti->ti_typeid);
        w.i16(ti->ti_word);
        w.bytes(ti->ti_typename, width);
        w.i16(count);
        for (int i = 0; i < count; ++i)
            writeEntry(w, *tsn_ti_entry(ti, i), width);
    }
    w.i32(coll->cl_handle);
    w.i32(coll->cl_len);
    w.i32(static_cast<int32_t>(coll->cl_flags));
    if (!null && coll->cl_len > 0) {
        const int have = coll->cl_data == nullptr ? 0 : coll->cl_datalen < coll->cl_len ? coll->cl_datalen : coll->cl_len;
        if (have > 0)
            w.bytes(coll->cl_data, have);
        w.zeros(coll->cl_len - (have > 0 ? have : 0));
    }
    return 0;
}

int ldcollection_n(const char *src, int size, coll_t *coll, int has_length, int long_names, int form,
                   coll_typeinfo *typeinfo)
{
    if (src == nullptr || coll == nullptr || size < 0)
        return errnum::kCollectionInconsistent;
    Reader r(src, size);
    if (has_length != 0) {
        const int32_t stated = r.i32();
        if (!r.ok() || stated < 0 || stated > r.left())
            return errnum::kCollectionInconsistent;
        r = Reader(src + 4, stated);
    }
    return form == 2 ? loadShort(r, coll, typeinfo) : loadFull(r, coll, long_names);
}

int ldcollection(char *src, coll_t *coll, int has_length, int long_names, int form, coll_typeinfo *typeinfo)
{
    // The caller vouches for the buffer; with a length word that word bounds the read.
    const int size = has_length != 0 && src != nullptr ? (ldlong(src) < 0 || ldlong(src) > INT_MAX - 4 ? 0 : ldlong(src) + 4)
                                                       : INT_MAX;
    return ldcollection_n(src, size, coll, has_length, long_names, form, typeinfo);
}

int udt_tup_off(val_t *value, char *address)
{
    const int low = lowType(value->v_type);
    const bool bare = low == SQLT_UDTFIXED || (isNestedType(low) && (value->v_flags & 0x4) != 0);
    const int head = bare ? 1 : 3;
    const uintptr_t align = value->v_align > 0 ? static_cast<uintptr_t>(value->v_align) : 1;
    const uintptr_t start = reinterpret_cast<uintptr_t>(address) + static_cast<uintptr_t>(head);
    return static_cast<int>((start + align - 1) / align * align - reinterpret_cast<uintptr_t>(address));
}

int udtstore(val_t *value, char *dst)
{
    const int low = lowType(value->v_type);
    const bool bare = low == SQLT_UDTFIXED || (isNestedType(low) && (value->v_flags & 0x4) != 0);
    const bool null = value->v_ind < 0;
    if (null) {
        if (bare) {
            dst[0] = 1;
            return 1;
        }
        return static_cast<int>(tsn_coll_null(dst) != nullptr) * kRefNullSize;
    }
    const int off = udt_tup_off(value, dst);
    const int len = value->v_len > 0 ? value->v_len : 0;
    std::memset(dst, 0, static_cast<size_t>(off));
    if (!bare)
        stint(off + len - 2, dst);
    if (len > 0)
        std::memcpy(dst + off, value->v_data, static_cast<size_t>(len));
    return off + len;
}

} // extern "C"
