// utf8blocks.h: a quick answer to whether a terminated string holds only characters of a code set that
// keys its characters of up to three bytes as UTF-8 does, read 32 bytes at a time. A check that steps
// character by character pays for every change of character length and for the string's end in
// mispredicted branches; this one sorts a block of bytes into classes at once, checks the shape of its
// characters with a few masks and looks each longer character up in bit rows of what the code set holds.
// It answers yes only when sure; everything else (other bytes, a character cut off, one the rows lack) is
// left to the steps through the code set's tree.
#ifndef TSN_ZODADO_UTF8BLOCKS_H
#define TSN_ZODADO_UTF8BLOCKS_H

#include <cstdint>

namespace gl::mb {

// The characters of two and three bytes in UTF-8's shape (a first byte C2..DF or E0..EF, then 80..BF)
// that a code set holds, by their bytes: one row of 64 bits for each first byte of two, and for each first
// byte of three and second byte, the bit of the last byte's low six bits. A first byte whose sequences the
// code set does not read in that shape has empty rows.
struct Utf8Rows {
    static constexpr int kTwoRows = 32;        // first byte C2..DF at row first - 0xC2 (C0, C1: empty)
    static constexpr int kThreeRows = 16 * 64; // then first byte E0..EF and second byte at
                                               // (first - 0xE0) * 64 + (second & 63)
    // Every byte 01..7F is a character, so that ASCII needs no look-up, and the machine has the
    // instructions the block check uses.
    bool usable;
    // The quarters of second bytes (80..8F, 90..9F, A0..AF, B0..BF) under a first byte C2..EF whose every
    // sequence of the shape is a character, which need no look-up either: by the first byte's low half,
    // bits 0..3 for the quarters under C_ and 4..7 under D_ in wholeTwo, 0..3 under E_ in wholeThree.
    alignas(16) unsigned char wholeTwo[16];
    alignas(16) unsigned char wholeThree[16];
    uint64_t rows[kTwoRows + kThreeRows];
};

// Whether the machine has the instructions of the block check (else the rows are never usable).
bool blockCheckRuns();

// Whether the bytes from p up to the first NUL are surely characters of the code set whose rows are given:
// ASCII, and characters of two or three bytes in UTF-8's shape that the rows hold. False means not known.
// It may read up to 33 bytes from where each of its blocks starts, past the NUL but never into another page;
// it answers true only where headReadable(p).
bool surelyValid(const Utf8Rows &rows, const unsigned char *p);
// Whether both strings are: one call for the two, as a comparison asks of the rest of both its strings;
// two strings that each end in the block at their start are checked in one pass.
bool surelyValidPair(const Utf8Rows &rows, const unsigned char *p1, const unsigned char *p2);

// Whether the four bytes from p lie in its page, as they do at the start of a string that surelyValid
// passed (the block it read from there holds them).
inline bool headReadable(const unsigned char *p) { return (reinterpret_cast<uintptr_t>(p) & 4095) <= 4096 - 4; }

// The four bytes from p, where headReadable (in memory order, the first lowest), read at once: past the
// NUL too, in the same page.
__attribute__((no_sanitize("address"))) inline uint32_t headOf(const unsigned char *p)
{
    uint32_t head;
    __builtin_memcpy(&head, p, sizeof head);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    head = __builtin_bswap32(head);
#endif
    return head;
}

} // namespace gl::mb

#endif // TSN_ZODADO_UTF8BLOCKS_H
