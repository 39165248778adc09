// Rows of the every-kind table and their comparison (see column_rows.h).
#include "e2e/support/column_rows.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace e2e {

// Builds test rows from nothing but the row number and describes how a row read back differs from
// the one generated. The generator first decides from the id whether a column is NULL, then
// computes its value with modular arithmetic, so the same id gives the same row on each run and no
// expected data need be stored. The comparison takes the two rows column by column and appends a
// line of text for a mismatch. The table's lengths and qualifiers are written out here and
// repeated as constants in the header, so both must change together.
const char *const kKindsTable =
    " create table kinds ( id serial , c char ( 12 ) , d date , amount decimal ( 14 , 4 ) , "
    "price money ( 8 , 2 ) , stamp datetime year to fraction ( 3 ) , span interval day ( 3 ) to minute , "
    "small smallint , whole integer , notes text , picture byte , label varchar ( 40 , 4 ) )";
// Must keep the order of the table's columns, since the items fetched are matched by position.
const char *const kKindsColumns = "id , c , d , amount , price , stamp , span , small , whole , notes , picture , label";

namespace {

// A value of a column is NULL in the rows where id % every == at.
struct NullPattern {
    int every;
    int at;
};
// With {7, 3} the ids 3, 10, 17 and so on are NULL; at must be below every, or no row matches.
bool isNull(int32_t id, NullPattern pattern) { return id % pattern.every == pattern.at; }

// Starts at a place set by id and steps 7 through 66 characters. As 7 and 66 share no factor, no
// character repeats within 66; textOf(1, 5) gives "ELSZ6". Length 0 gives an empty text, which is
// not NULL.
std::string textOf(int32_t id, int length)
{
    static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-,.";
    std::string text;
    for (int i = 0; i < length; ++i)
        text += kAlphabet[static_cast<size_t>(id * 31 + i * 7) % kAlphabet.size()];
    return text;
}

dec_t decimalOf(const std::string &text)
{
    dec_t value{};
    // A failed parse marks the test as failed but does not stop it, so generation goes on with
    // whatever value holds.
    if (deccvasc(text.c_str(), static_cast<int>(text.size()), &value) != 0)
        ADD_FAILURE() << "generator made a decimal that does not parse: " << text;
    return value;
}

// A signed fixed-point text of digits digits, scale of them after the point.
std::string fixedText(int64_t magnitude, int scale, bool negative)
{
    int64_t unit = 1;
    for (int i = 0; i < scale; ++i)
        unit *= 10;
    char text[48];
    // The sign is written apart because a quotient of 0 would lose it. The fraction is zero
    // padded: 50005 at scale 4 gives "5.0005", not "5.5".
    std::snprintf(text, sizeof text, "%s%" PRId64 ".%0*" PRId64, negative ? "-" : "", magnitude / unit, scale,
                  magnitude % unit);
    return text;
}

std::string shownDecimal(const dec_t &value)
{
    char text[64];
    if (dectoasc(const_cast<dec_t *>(&value), text, sizeof text - 1, -1) != 0)
        return "?";
    // dectoasc pads with blanks and writes no terminator, hence the byte kept free for it and the
    // trimming below.
    text[sizeof text - 1] = '\0';
    std::string shown(text);
    return shown.substr(0, shown.find_last_not_of(' ') + 1);
}

std::string shownTime(dtime_t value)
{
    char text[64] = {};
    // Lower-case "null" is a value that is present but holds a null; compare writes "NULL" for an
    // empty optional.
    if (value.dt_dec.sign == -1)
        return "null";
    return dttoasc(&value, text) == 0 ? std::string(text) : "qualifier " + std::to_string(value.dt_qual);
}

std::string shownSpan(intrvl_t value)
{
    char text[64] = {};
    if (value.in_dec.sign == -1)
        return "null";
    return intoasc(&value, text) == 0 ? std::string(text) : "qualifier " + std::to_string(value.in_qual);
}

std::string shownBytes(const std::string &bytes)
{
    // Longer values show only their size, so two different values of equal length print alike in a
    // difference line.
    if (bytes.size() <= 40)
        return "[" + bytes + "]";
    return std::to_string(bytes.size()) + " bytes";
}

template <typename T, typename Equal, typename Show>
void compare(std::string &out, const char *name, const std::optional<T> &want, const std::optional<T> &got,
             Equal equal, Show show)
{
    if (!want && !got)
        return;
    // When just one side is NULL this test fails too, and the pair is reported.
    if (want && got && equal(*want, *got))
        return;
    out += std::string(name) + ": generated " + (want ? show(*want) : "NULL") + ", read " + (got ? show(*got) : "NULL") +
           "\n";
}

} // namespace

std::string blobBytes(bool text, size_t size, uint32_t seed)
{
    std::string bytes(size, '\0');
    uint32_t state = seed * 2654435761u + 12345u;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        // Takes bits 16 to 23, as the low bits of such a generator repeat after short periods. For
        // text, r = 122 gives a line end and r = 200 gives ' ' + 10, a '*'.
        const uint8_t r = static_cast<uint8_t>(state >> 16);
        if (!text)
            bytes[i] = static_cast<char>(r);
        else
            bytes[i] = (r % 61 == 0) ? '\n' : static_cast<char>(' ' + r % 95);
    }
    return bytes;
}

KindsRow generateRow(int32_t id, BlobFill blobs)
{
    KindsRow row;
    row.id = id;
    if (!isNull(id, {7, 3}))
        row.c = textOf(id, (id * 5) % (kCharLength + 1));
    // Id 557 gives -991 and id 558 gives 246, so shorter runs hold only negative days.
    if (!isNull(id, {5, 1}))
        row.d = (id * 1237) % 3600000 - 690000; // both sides of day 0, inside the DATE range
    // The modulus keeps 14 digits, as the column allows; id 1 gives -98245.1653. Id 50 is NULL
    // before the zero case is reached, so id 150 is the first zero.
    if (!isNull(id, {6, 2}))
        row.amount = decimalOf(id % 100 == 50 ? std::string("0")
                                              : fixedText((id * 982451653LL) % 100000000000000LL, 4, id % 3 == 1));
    if (!isNull(id, {9, 4}))
        row.price = decimalOf(fixedText((id * 7919LL) % 100000000LL, 2, id % 4 == 2));
    if (!isNull(id, {8, 5})) {
        char text[40];
        // Days stop at 28 so that each month accepts them. Id 1 gives "0038-02-08 01:13:17.101".
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", 1 + (id * 37) % 9999, 1 + id % 12,
                      1 + (id * 7) % 28, id % 24, (id * 13) % 60, (id * 17) % 60, (id * 101) % 1000);
        dtime_t stamp{};
        // Set before the conversion, which reads the text according to the qualifier.
        stamp.dt_qual = kStampQualifier;
        if (dtcvasc(text, &stamp) != 0)
            ADD_FAILURE() << "generator made a DATETIME that does not parse: " << text;
        row.stamp = stamp;
    }
    if (!isNull(id, {10, 6})) {
        char text[40];
        // Days stay below 1000 to fit day(3); id 4 gives "-212 04:44".
        std::snprintf(text, sizeof text, "%s%d %02d:%02d", id % 4 == 0 ? "-" : "", (id * 53) % 1000, id % 24,
                      (id * 11) % 60);
        intrvl_t span{};
        span.in_qual = kSpanQualifier;
        if (incvasc(text, &span) != 0)
            ADD_FAILURE() << "generator made an INTERVAL that does not parse: " << text;
        row.span = span;
    }
    // The first rows hold the extremes of the integer types (their NULL patterns lie just beyond).
    if (!isNull(id, {13, 7}))
        row.small = id == 1 ? int16_t{32767} : id == 2 ? int16_t{-32767} : static_cast<int16_t>((id * 37) % 65535 - 32767);
    if (!isNull(id, {4, 3})) {
        // Multiplied as unsigned, where overflow wraps instead of being undefined.
        int32_t whole = static_cast<int32_t>(static_cast<uint32_t>(id) * 2654435761u);
        if (whole == INT32_MIN)
            whole = INT32_MIN + 1;
        row.whole = id == 1 ? INT32_MAX : id == 2 ? -INT32_MAX : whole;
    }
    if (blobs == BlobFill::Some) {
        // The size can be 0, as for id 301, which makes an empty value rather than a NULL.
        if (id % 50 == 1)
            row.notes = blobBytes(true, static_cast<size_t>(id % 7) * 150, static_cast<uint32_t>(id));
        if (id % 60 == 2)
            row.picture = blobBytes(false, static_cast<size_t>(id) % 1500, static_cast<uint32_t>(id));
    }
    if (!isNull(id, {3, 0}))
        row.label = textOf(id + 1, (id * 7) % (kVarcharMax + 1));
    return row;
}

std::string differences(const KindsRow &generated, const KindsRow &read)
{
    std::string out;
    const auto same = [](const auto &a, const auto &b) { return a == b; };
    const auto number = [](auto v) { return std::to_string(v); };
    // Compares by numeric value, not by stored digits or text.
    const auto decimals = [](const dec_t &a, const dec_t &b) { return deccmp(&a, &b) == 0; };
    if (generated.id != read.id)
        out += "id: generated " + std::to_string(generated.id) + ", read " + std::to_string(read.id) + "\n";
    // Pads a copy, so "ELSZ6" gains seven blanks, while a NULL stays NULL.
    std::optional<std::string> padded = generated.c;
    if (padded)
        padded->resize(kCharLength, ' ');
    compare(out, "c", padded, read.c, same, shownBytes);
    compare(out, "d", generated.d, read.d, same, number);
    compare(out, "amount", generated.amount, read.amount, decimals, shownDecimal);
    compare(out, "price", generated.price, read.price, decimals, shownDecimal);
    // The qualifier counts as well, since equal digits under another qualifier mean another time.
    compare(
        out, "stamp", generated.stamp, read.stamp,
        [](const dtime_t &a, const dtime_t &b) { return a.dt_qual == b.dt_qual && deccmp(&a.dt_dec, &b.dt_dec) == 0; },
        shownTime);
    compare(
        out, "span", generated.span, read.span,
        [](const intrvl_t &a, const intrvl_t &b) {
            return a.in_qual == b.in_qual && deccmp(&a.in_dec, &b.in_dec) == 0;
        },
        shownSpan);
    compare(out, "small", generated.small, read.small, same, number);
    compare(out, "whole", generated.whole, read.whole, same, number);
    compare(out, "notes", generated.notes, read.notes, same, shownBytes);
    compare(out, "picture", generated.picture, read.picture, same, shownBytes);
    compare(out, "label", generated.label, read.label, same, shownBytes);
    return out;
}

} // namespace e2e
