// dtfixed.h: date-time text of one fixed shape. A format whose directives are only zero-padded numbers of
// a Gregorian date and time between literal bytes makes text in which every number has its own width at
// its own place. Compiled once for a locale, such a format is read and written by those places alone, with
// no directive scanning, no wide copies and no loop over a number's digits. The shape covers the common
// text exactly as the plain reader and writer treat it; whatever else (other widths, blanks that stretch,
// numbers out of range, a date that does not exist, a locale whose classes or calendar read the bytes
// otherwise) is declined, so that the general reader or writer answers it, errors included.
#ifndef TSN_ZODADO_DTFIXED_H
#define TSN_ZODADO_DTFIXED_H

#include <cstdint>

#include "zodado/datetime/dttime_internal.h"
#include "zodado/gllocale.h"

namespace gl::dt {

// Units of the numbers, in the order of a DATETIME's fields: full year, month 1..12, day, hour, minute,
// second.
enum FixedUnit : unsigned char { kFixedYear, kFixedMonth, kFixedDay, kFixedHour, kFixedMinute, kFixedSecond, kFixedUnits };

struct FixedShape {
    static constexpr int kMaxLength = 64;
    static constexpr int kMaxNumbers = 12;
    struct Number {
        unsigned char unit;  // FixedUnit
        unsigned char at;    // the place of its first digit
        unsigned char width; // its digits
        int least, most;     // the values taken
    };
    // The reader's checks of the text, eight bytes from at: the bytes of shapeMask must equal shapeWord
    // (the literal bytes whole, a digit's place its high half 3), and each digit's place must still be 3 in
    // its high half after adding digitSix (6 at every digit's place). The last word ends with the shape
    // (overlapping the one before it), so that no word reaches past a text of the shape's length.
    struct Word {
        uint64_t shapeWord, shapeMask, digitSix, digitMask, digitThree;
        int at;
    };
    char literal[kMaxLength]; // the text with every number's place zeroed
    bool isLiteral[kMaxLength];
    Number numbers[kMaxNumbers];
    int numberCount = 0;
    Word words[kMaxLength / 8];
    int wordCount = 0;
    int length = 0;
    unsigned units = 0;   // a bit per FixedUnit the numbers give
    bool usable = false;  // false: every text is left to the general way
};

// Everything a shape asks of the locale. A shape is compiled from its format and these alone, so that a
// shape compiled for one locale serves any locale, or the same object reloaded, whose facts are equal.
struct FixedShapeLocale {
    unsigned limit = 0;        // plainByteLimit, 0 as well for a calendar other than the Gregorian one
    int monthCount = 0;        // the locale's month count, the most a month number may be
    bool readsNumbers = false; // reading: '%' is no blank, the negative sign starts with no digit, and the
                               // digits are neither blanks nor spaces
    bool lastByteBlank = false; // reading: the format's last byte is one of the locale's blanks
    bool operator==(const FixedShapeLocale &) const = default;
};

// The reader's facts in a locale without a single-byte class table, each class asked of the locale.
void readerFactsByLookup(gl_locale_obj *loc, unsigned char lastByte, FixedShapeLocale &facts);

// The facts of loc for a format whose last byte is lastByte, for reading (parse true) or writing. Asking
// the locale's classes leaves its error word as it was. The reader gathers them on every call, so they are
// gathered here, in the caller, and a single-byte locale's table is read at once, as hasClass would read it
// entry by entry.
inline FixedShapeLocale fixedShapeLocale(gl_locale_obj *loc, unsigned char lastByte, bool parse)
{
    FixedShapeLocale facts;
    // Both ways ask the locale's own conversions for plain bytes, and the Gregorian calendar.
    if (loc == nullptr || loc->calendar != 1 || (facts.limit = plainByteLimit(loc)) == 0)
        return FixedShapeLocale{};
    facts.monthCount = loc->mon_count;
    if (!parse)
        return facts;
    // What the plain reader asks besides the limit and the calendar: a '%' that is no blank, no negative
    // sign that starts with a digit, and digits that are neither blanks nor spaces (a number's place then
    // ends where its digits do); and whether the format's last byte is a blank.
    if (const gl_wchar *sign = loc->num_negative_sign_w; sign != nullptr && sign[0] >= '0' && sign[0] <= '9')
        return facts;
    if (loc->single_byte && loc->sb_class != nullptr) {
        const unsigned short *table = loc->sb_class;
        unsigned digits = 0;
        for (unsigned char c = '0'; c <= '9'; ++c)
            digits |= table[c];
        const unsigned percent = table[static_cast<unsigned char>('%')];
        facts.readsNumbers = (percent & GL_CLASS_BLANK) == 0 && (digits & (GL_CLASS_BLANK | GL_CLASS_SPACE)) == 0;
        facts.lastByteBlank = lastByte != 0 && (table[lastByte] & GL_CLASS_BLANK) != 0;
        return facts;
    }
    readerFactsByLookup(loc, lastByte, facts);
    return facts;
}

// The shape of a translated format (the locale library's notation) for reading (parse true) or writing in
// a locale of the given facts, or in loc; unusable when the format or the locale falls outside what the
// shape covers. Writing also takes the extension's full year (%iY), which a Gregorian locale writes as %Y.
FixedShape compileFixedShape(const FixedShapeLocale &facts, const char *format, bool parse);
FixedShape compileFixedShape(gl_locale_obj *loc, const char *format, bool parse);

// Reads text of the shape followed by nothing but spaces: the numbers into units (the entries of units the
// shape has none of stay as they were) and the position after the shape, or nullptr to decline (units then
// hold what was read so far). A text taken is one the general reader reads to the same numbers and the
// same end.
const char *readFixedShape(const FixedShape &shape, const char *text, int64_t units[kFixedUnits]);

// Writes the units by the shape into out (size bytes with the terminator): the count written, or -1 to
// decline, out untouched. What is written is what the general writer writes for the same units.
int writeFixedShape(const FixedShape &shape, const int64_t units[kFixedUnits], char *out, int size);

} // namespace gl::dt

#endif // TSN_ZODADO_DTFIXED_H
