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
#include <cstring>

#include "zodado/datetime/dtparse_internal.h"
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
        // The classes of the ten digits, twenty bytes in a row, joined a word at a time.
        uint64_t low, high;
        uint32_t last;
        std::memcpy(&low, table + '0', sizeof low);
        std::memcpy(&high, table + '4', sizeof high);
        std::memcpy(&last, table + '8', sizeof last);
        uint64_t joined = low | high | last;
        joined |= joined >> 32;
        joined |= joined >> 16;
        const auto digits = static_cast<unsigned>(joined & 0xFFFF);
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

// Reads text of the shape followed by nothing but spaces, handing each number to store(unit, value) in the
// format's order: the position after the shape, or nullptr to decline (store then had what was read so
// far). A text taken is one the general reader reads to the same numbers and the same end. Inline, with
// the caller's store: the usual read of a date runs through it on every call.
template <typename Store> const char *readFixedShapeWith(const FixedShape &shape, const char *text, Store store)
{
    const int length = shape.length;
    // The text's length first, so that the words below read none of its bytes past the terminator. What
    // follows the shape may only be spaces: the general reader would look at other bytes there (a byte
    // outside the code set fails its copy of the text).
    const size_t textLength = std::strlen(text);
    if (textLength < static_cast<size_t>(length))
        return nullptr;
    for (size_t i = static_cast<size_t>(length); i < textLength; ++i)
        if (text[i] != ' ')
            return nullptr;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    // A digit's byte is 0x30..0x39: its high half 3, and still 3 after adding 6. Once every high half of
    // the digits' places is 3, adding 6 carries out of none of them.
    const auto fits = [](const FixedShape::Word &w, uint64_t word) {
        return ((word ^ w.shapeWord) & w.shapeMask) == 0 && ((word + w.digitSix) & w.digitMask) == w.digitThree;
    };
    if (length >= 8) {
        for (int i = 0; i < shape.wordCount; ++i) {
            const FixedShape::Word &w = shape.words[i];
            uint64_t word;
            std::memcpy(&word, bytes + w.at, sizeof word);
            if (!fits(w, word))
                return nullptr;
        }
    } else {
        uint64_t word = 0;
        std::memcpy(&word, bytes, static_cast<size_t>(length));
        if (!fits(shape.words[0], word))
            return nullptr;
    }
    int read[kFixedUnits]; // the last number of each unit, for the date check
    for (int k = 0; k < shape.numberCount; ++k) {
        const FixedShape::Number &n = shape.numbers[k];
        const unsigned char *p = bytes + n.at;
        // The digits' bytes summed at their weights, less '0' at all the weights at once.
        int v;
        if (n.width == 2) {
            v = p[0] * 10 + p[1] - '0' * 11;
        } else if (n.width == 4) {
            v = p[0] * 1000 + p[1] * 100 + p[2] * 10 + p[3] - '0' * 1111;
        } else {
            v = 0;
            for (int i = 0; i < n.width; ++i)
                v = v * 10 + (p[i] - '0');
        }
        if (v < n.least || v > n.most)
            return nullptr;
        read[n.unit] = v;
        store(static_cast<FixedUnit>(n.unit), v);
    }
    constexpr unsigned kDate = 1u << kFixedYear | 1u << kFixedMonth | 1u << kFixedDay;
    if ((shape.units & kDate) == kDate &&
        (read[kFixedMonth] > 12 || read[kFixedDay] > gregorianMonthLength(read[kFixedYear], read[kFixedMonth] - 1)))
        return nullptr;
    return text + length;
}

// readFixedShapeWith into units (the entries the shape has none of stay as they were).
inline const char *readFixedShape(const FixedShape &shape, const char *text, int64_t units[kFixedUnits])
{
    return readFixedShapeWith(shape, text, [units](FixedUnit unit, int v) { units[unit] = v; });
}

// Writes the units by the shape into out (size bytes with the terminator): the count written, or -1 to
// decline, out untouched. What is written is what the general writer writes for the same units.
int writeFixedShape(const FixedShape &shape, const int64_t units[kFixedUnits], char *out, int size);

} // namespace gl::dt

#endif // TSN_ZODADO_DTFIXED_H
