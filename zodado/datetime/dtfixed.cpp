// dtfixed.cpp: date-time text of one fixed shape ("%02d.%02m.%04Y %02H:%02M:%02S"), compiled once for a
// locale and then read and written place by place. Compiling checks everything the plain reader and
// writer would ask of the format and the locale, so that a text of the shape walks through them exactly as
// through the places here; the reader also applies the plain reader's ranges and date check.
#include "zodado/datetime/dtfixed.h"

#include <algorithm>
#include <cstring>

#include "zodado/datetime/dtparse_internal.h"
#include "zodado/datetime/dttime_internal.h"

namespace gl::dt {
namespace {

// The plain reader's and writer's limits on a format: steps of the reader (a byte or a directive each),
// steps of the writer (a run of bytes or a directive each), and the longest format the writer keeps.
constexpr int kReaderSteps = 32;
constexpr uint64_t kEveryByte = 0x0101010101010101;
constexpr int kWriterSteps = 48;

struct UnitOfLetter {
    char letter;
    FixedUnit unit;
    int writePrecision; // the writer's least digits
    int writeLeast, writeMost; // the writer's range (kMonthLimit: the locale's month count)
};

constexpr int kMonthLimit = -1;

// The letters whose numbers have a place of their own, with what the plain writer asks of them.
constexpr UnitOfLetter kLetters[] = {
    {'Y', kFixedYear, 4, 0, 9999},  {'m', kFixedMonth, 2, 1, kMonthLimit}, {'d', kFixedDay, 2, 1, 99},
    {'H', kFixedHour, 2, 0, 23},    {'M', kFixedMinute, 2, 0, 59},         {'S', kFixedSecond, 2, 0, 59},
};

const UnitOfLetter *letterEntry(unsigned char c)
{
    for (const UnitOfLetter &e : kLetters)
        if (e.letter == c)
            return &e;
    return nullptr;
}

int powerOfTen(int width)
{
    int v = 1;
    for (int i = 0; i < width; ++i)
        v *= 10;
    return v;
}

bool blankIn(gl_locale_obj *loc, unsigned char c) { return hasClass(loc, c, GL_CLASS_BLANK); }

} // namespace

// A multibyte locale's class lookup sets the error word for a character it lacks.
void readerFactsByLookup(gl_locale_obj *loc, unsigned char lastByte, FixedShapeLocale &facts)
{
    int *word = _gl_ext_errno(loc);
    const int saved = *word;
    bool reads = !blankIn(loc, '%');
    for (unsigned char c = '0'; reads && c <= '9'; ++c)
        reads = !blankIn(loc, c) && !hasClass(loc, c, GL_CLASS_SPACE);
    facts.readsNumbers = reads;
    facts.lastByteBlank = lastByte != 0 && blankIn(loc, lastByte);
    *word = saved;
}

FixedShape compileFixedShape(gl_locale_obj *loc, const char *format, bool parse)
{
    const size_t length = format != nullptr ? std::strlen(format) : 0;
    const unsigned char last = length > 0 ? static_cast<unsigned char>(format[length - 1]) : 0;
    return compileFixedShape(fixedShapeLocale(loc, last, parse), format, parse);
}

FixedShape compileFixedShape(const FixedShapeLocale &facts, const char *format, bool parse)
{
    FixedShape shape;
    std::memset(shape.literal, 0, sizeof shape.literal);
    std::memset(shape.isLiteral, 0, sizeof shape.isLiteral);
    std::memset(shape.words, 0, sizeof shape.words);
    const unsigned limit = facts.limit;
    if (limit == 0 || format == nullptr || (parse && !facts.readsNumbers))
        return shape;
    if (std::strlen(format) >= static_cast<size_t>(FixedShape::kMaxLength))
        return shape;
    int steps = 0;
    bool lastBlank = false;
    int at = 0;
    for (const auto *p = reinterpret_cast<const unsigned char *>(format); *p != 0; ++p) {
        if (*p >= limit)
            return shape;
        // Numbers wider than their directives make text longer than the format.
        if (at >= FixedShape::kMaxLength)
            return shape;
        if (*p != '%') {
            // The reader takes a step per byte; the writer one per run of bytes.
            if (parse || at == 0 || !shape.isLiteral[at - 1])
                ++steps;
            lastBlank = p[1] == 0 && facts.lastByteBlank;
            shape.literal[at] = static_cast<char>(*p);
            shape.isLiteral[at++] = true;
            continue;
        }
        ++steps;
        lastBlank = false;
        int given = 0;
        if (p[1] == '0' && p[2] >= '1' && p[2] <= '9') {
            given = p[2] - '0';
            p += 2;
        }
        // The extension's full year, checked and four digits, is written as %Y writes it.
        if (!parse && p[1] == 'i' && p[2] == 'Y')
            ++p;
        const UnitOfLetter *entry = letterEntry(*++p);
        if (entry == nullptr || shape.numberCount == FixedShape::kMaxNumbers)
            return shape;
        FixedShape::Number &n = shape.numbers[shape.numberCount++];
        n.unit = entry->unit;
        n.at = static_cast<unsigned char>(at);
        if (parse) {
            const NumberField *field = numberFieldOf(*p, false);
            n.width = static_cast<unsigned char>(given != 0 ? given : field->width);
            n.least = field->least;
            n.most = field->most < 0 ? facts.monthCount : field->most;
            // A year 0 is no date: the general reader and the caller refuse it, each with its own error.
            if (entry->unit == kFixedYear)
                n.least = std::max(n.least, 1);
        } else {
            n.width = static_cast<unsigned char>(std::max(given, entry->writePrecision));
            n.least = entry->writeLeast;
            n.most = entry->writeMost == kMonthLimit ? facts.monthCount : entry->writeMost;
        }
        // Values of more digits than the width would widen the text, out of the shape.
        if (n.width <= 9)
            n.most = std::min(n.most, powerOfTen(n.width) - 1);
        at += n.width;
        if (at >= FixedShape::kMaxLength)
            return shape;
        shape.units |= 1u << entry->unit;
    }
    // A blank at the end of the format would read the text's blanks after it, so the text would end
    // elsewhere than the shape.
    if (steps > (parse ? kReaderSteps : kWriterSteps) || shape.numberCount == 0 || (parse && lastBlank))
        return shape;
    shape.length = at;
    shape.wordCount = (at + 7) / 8;
    for (int k = 0; k < shape.wordCount; ++k) {
        FixedShape::Word &w = shape.words[k];
        w.at = k + 1 < shape.wordCount ? 8 * k : std::max(0, at - 8);
        // Laid out as bytes, the masks match the text's bytes in memory whatever the machine's byte order.
        unsigned char literalBytes[8] = {}, literalMaskBytes[8] = {}, digitMaskBytes[8] = {};
        for (int i = w.at; i < w.at + 8 && i < at; ++i) {
            if (shape.isLiteral[i]) {
                literalBytes[i - w.at] = static_cast<unsigned char>(shape.literal[i]);
                literalMaskBytes[i - w.at] = 0xFF;
            } else {
                digitMaskBytes[i - w.at] = 0xF0;
            }
        }
        uint64_t literalWord, literalMask;
        std::memcpy(&literalWord, literalBytes, 8);
        std::memcpy(&literalMask, literalMaskBytes, 8);
        std::memcpy(&w.digitMask, digitMaskBytes, 8);
        w.digitThree = w.digitMask & (0x30 * kEveryByte);
        w.digitSix = (w.digitMask >> 4) & (0x06 * kEveryByte);
        w.shapeWord = literalWord | w.digitThree;
        w.shapeMask = literalMask | w.digitMask;
    }
    shape.usable = true;
    return shape;
}

namespace {

// The two digits of 0..99.
constexpr char kTwoDigits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

} // namespace

int writeFixedShape(const FixedShape &shape, const int64_t units[kFixedUnits], char *out, int size)
{
    const int length = shape.length;
    if (length + 1 > size)
        return -1;
    for (int k = 0; k < shape.numberCount; ++k) {
        const FixedShape::Number &n = shape.numbers[k];
        if (units[n.unit] < n.least || units[n.unit] > n.most)
            return -1;
    }
    std::memcpy(out, shape.literal, static_cast<size_t>(length));
    // The usual widths, two and four digits, a pair of digits at a time.
    for (int k = 0; k < shape.numberCount; ++k) {
        const FixedShape::Number &n = shape.numbers[k];
        auto v = static_cast<unsigned>(units[n.unit]);
        char *digits = out + n.at;
        if (n.width == 2) {
            std::memcpy(digits, kTwoDigits + 2 * v, 2);
        } else if (n.width == 4) {
            std::memcpy(digits, kTwoDigits + 2 * (v / 100), 2);
            std::memcpy(digits + 2, kTwoDigits + 2 * (v % 100), 2);
        } else {
            for (int i = n.width - 1; i >= 0; --i, v /= 10)
                digits[i] = static_cast<char>('0' + v % 10);
        }
    }
    out[length] = '\0';
    return length;
}

} // namespace gl::dt
