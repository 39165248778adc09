// The 56-byte stored form of a BYTE or TEXT descriptor: the fields in order, big-endian, zero-filled,
// at any alignment.

#include <cstring>

#include "oslib/storedforms/byteorder.h"
#include "oslib/control/ostcb.h"

namespace {

// One field of the stored form: its offset, width and place in the record.
struct TblobField {
    int offset;
    int width; // 2 or 4
    bool isUnsigned;
    // Byte offset within the in-memory tblob, which lets both loops reach a field without naming
    // it.
    size_t member;
};

#define TSN_TBLOB_FIELD(off, w, uns, name) {off, w, uns, offsetof(tblob, name)}
// Each entry starts where the one before it ends, and the last covers bytes 52 to 55, so the table
// fills the 56 bytes without gaps. tblobstore and tblobload both walk it, which keeps the two
// directions in step.
constexpr TblobField kFields[] = {
    TSN_TBLOB_FIELD(0, 2, false, tb_word1),  TSN_TBLOB_FIELD(2, 2, false, tb_word2),
    TSN_TBLOB_FIELD(4, 4, false, tb_int1),   TSN_TBLOB_FIELD(8, 4, false, tb_start),
    TSN_TBLOB_FIELD(12, 4, false, tb_end),   TSN_TBLOB_FIELD(16, 4, false, tb_int4),
    TSN_TBLOB_FIELD(20, 4, false, tb_int5),  TSN_TBLOB_FIELD(24, 4, false, tb_int6),
    TSN_TBLOB_FIELD(28, 4, false, tb_int7),  TSN_TBLOB_FIELD(32, 2, false, tb_word3),
    TSN_TBLOB_FIELD(34, 2, true, tb_word4),  TSN_TBLOB_FIELD(36, 2, false, tb_word5),
    TSN_TBLOB_FIELD(38, 2, false, tb_flags), TSN_TBLOB_FIELD(40, 4, false, tb_int8),
    TSN_TBLOB_FIELD(44, 4, false, tb_int9),  TSN_TBLOB_FIELD(48, 4, false, tb_int10),
    TSN_TBLOB_FIELD(52, 4, false, tb_int11),
};
#undef TSN_TBLOB_FIELD

// A change to tblob that alters its size or moves the two members checked below fails the build
// instead of changing the stored form.
static_assert(sizeof(tblob) == TBLOB_SIZE, "the in-memory descriptor has the stored form's fields and size");
static_assert(offsetof(tblob, tb_flags) == 38 && offsetof(tblob, tb_int11) == 52);

} // namespace

extern "C" {

void tblobstore(const tblob *blob, void *out)
{
    auto *dst = static_cast<unsigned char *>(out);
    auto *src = reinterpret_cast<const unsigned char *>(blob);
    // The output is cleared before any field is read, so out must not overlap the descriptor.
    std::memset(dst, 0, TBLOB_SIZE);
    for (const TblobField &f : kFields) {
        if (f.width == 2) {
            int16_t v;
            std::memcpy(&v, src + f.member, sizeof v);
            // An unsigned word of 40000 arrives here as -25536, but stint writes the low 16 bits,
            // 9C 40, so the stored bytes are the same.
            stint(v, dst + f.offset);
        } else {
            int32_t v;
            std::memcpy(&v, src + f.member, sizeof v);
            // A tb_start of 258 goes to bytes 8 to 11 as 00 00 01 02.
            stlong(v, dst + f.offset);
        }
    }
}

void tblobload(tblob *blob, const void *in)
{
    auto *src = static_cast<const unsigned char *>(in);
    auto *dst = reinterpret_cast<unsigned char *>(blob);
    for (const TblobField &f : kFields) {
        if (f.width == 2) {
            int16_t v = static_cast<int16_t>(ldint(src + f.offset));
            std::memcpy(dst + f.member, &v, sizeof v); // the unsigned word keeps its bits
        } else {
            // ldlong assembles the value byte by byte, so the input needs no alignment.
            int32_t v = ldlong(src + f.offset);
            std::memcpy(dst + f.member, &v, sizeof v);
        }
    }
}

} // extern "C"
