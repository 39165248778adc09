// Result values into C types. Each column value is first put into one canonical form (text, binary,
// integer, real, decimal, date and time, interval text or boolean); each C type then takes what it can
// from the canonical forms, so that a rule of one C type lives in one place.
#include "odbc/types/convert.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "datetime.h"
#include "decimal.h"
#include "odbc/diagnostics/diag.h"
#include "odbc/handles/handles.h"
#include "odbc/types/digits.h"
#include "odbc/types/interval_c.h"
#include "odbc/types/plain_decimal.h"
#include "oslib/storedforms/byteorder.h"
#include "sqli/rows/fetch.h"

namespace odbc {

namespace {

enum class Form { Text, Binary, Integer, Real, Decimal, Stamp, Interval, Bool };

struct Stamp {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    uint32_t fraction = 0;  // nanoseconds
    bool has_date = false, has_time = false;
};

struct Canon {
    Form form = Form::Text;
    std::wstring text;      // Text and Interval; numbers also keep their text here
    std::string binary;
    int64_t integer = 0;
    double real = 0;
    dec_t dec{};
    Stamp stamp;
    bool boolean = false;
    int32_t qualifier = 0;  // Interval
    // Text whose database bytes are already its client bytes: they go to a narrow target as they came.
    bool client_bytes_known = false;
    std::string_view client_bytes;
};

// Empties a canonical form for the next value, keeping the room of its strings.
void clearCanon(Canon &c)
{
    c.form = Form::Text;
    c.text.clear();
    c.binary.clear();
    c.integer = 0;
    c.real = 0;
    c.dec = dec_t{};
    c.stamp = Stamp{};
    c.boolean = false;
    c.qualifier = 0;
    c.client_bytes_known = false;
    c.client_bytes = {};
}

int64_t int8Value(const tsn_int8_t &v)
{
    uint64_t magnitude = (static_cast<uint64_t>(v.words[1]) << 32) | v.words[0];
    return v.sign < 0 ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
}

// ASCII text as the driver's string, written over out (whose room is kept).
void setWide(std::wstring &out, std::string_view ascii)
{
    out.resize(ascii.size());
    for (size_t i = 0; i < ascii.size(); ++i)
        out[i] = static_cast<wchar_t>(static_cast<unsigned char>(ascii[i]));
}

std::string narrowAscii(std::wstring_view text)
{
    std::string out;
    for (wchar_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// The shortest of the usual precisions that reads back as the same value.
std::string realText(double x, bool single)
{
    std::string text = generalText(x, single ? 7 : 15);
    const char *end = text.data() + text.size();
    double back = std::numeric_limits<double>::quiet_NaN();
    if (single) {
        float f = std::numeric_limits<float>::quiet_NaN();
        if (std::from_chars(text.data(), end, f).ec == std::errc())
            back = f;
    } else {
        std::from_chars(text.data(), end, back);
    }
    return back == x ? text : generalText(x, single ? 9 : 17);
}

// The numbers of a DATETIME text, from the qualifier's start field on.
Stamp stampOfText(const char *text, int startUnit)
{
    Stamp s;
    int unit = startUnit;
    const char *p = text;
    while (*p != '\0' && unit <= TU_SECOND + 1) {
        while (*p != '\0' && (*p < '0' || *p > '9'))
            ++p;
        if (*p == '\0')
            break;
        const char *begin = p;
        long n = 0;
        while (*p >= '0' && *p <= '9')
            n = n * 10 + (*p++ - '0');
        switch (unit) {
        case TU_YEAR: s.year = static_cast<int>(n); s.has_date = true; break;
        case TU_MONTH: s.month = static_cast<int>(n); s.has_date = true; break;
        case TU_DAY: s.day = static_cast<int>(n); s.has_date = true; break;
        case TU_HOUR: s.hour = static_cast<int>(n); s.has_time = true; break;
        case TU_MINUTE: s.minute = static_cast<int>(n); s.has_time = true; break;
        case TU_SECOND: s.second = static_cast<int>(n); s.has_time = true; break;
        default: {  // the fraction's digits, scaled to nanoseconds
            uint32_t ns = 0;
            int digits = 0;
            for (const char *d = begin; d < p && digits < 9; ++d, ++digits)
                ns = ns * 10 + static_cast<uint32_t>(*d - '0');
            for (; digits < 9; ++digits)
                ns *= 10;
            s.fraction = ns;
            break;
        }
        }
        unit = unit >= TU_SECOND ? unit + 1 : unit + 2;
    }
    return s;
}

// Reads "YYYY-MM-DD", "HH:MM:SS" or "YYYY-MM-DD HH:MM:SS[.fff]" (blanks around allowed); false otherwise.
bool stampOfAppText(std::string_view in, Stamp &s)
{
    std::string text(in);
    size_t first = text.find_first_not_of(' ');
    size_t last = text.find_last_not_of(' ');
    if (first == std::string::npos)
        return false;
    text = text.substr(first, last - first + 1);
    int y, mo, d, h, mi, sec, used = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &sec, &used) == 6) {
        s = stampOfText(text.c_str(), TU_YEAR);
        s.has_date = s.has_time = true;
        return used == static_cast<int>(text.size()) || text[static_cast<size_t>(used)] == '.';
    }
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &used) == 3 && used == static_cast<int>(text.size())) {
        s = Stamp{y, mo, d, 0, 0, 0, 0, true, false};
        return true;
    }
    if (std::sscanf(text.c_str(), "%2d:%2d:%2d%n", &h, &mi, &sec, &used) == 3 && used == static_cast<int>(text.size())) {
        s = Stamp{0, 0, 0, h, mi, sec, 0, false, true};
        return true;
    }
    return false;
}

bool validStamp(const Stamp &s)
{
    if (s.has_date) {
        int16_t mdy[3] = {static_cast<int16_t>(s.month), static_cast<int16_t>(s.day), static_cast<int16_t>(s.year)};
        int32_t julian = 0;
        if (s.year < 1 || s.year > 9999 || rmdyjul(mdy, &julian) != 0)
            return false;
    }
    return !s.has_time || (s.hour < 24 && s.minute < 60 && s.second < 62);
}

// The text of a date and time (as stampText below) for the usual values, without the formatter: fields
// in their widths and a fraction below a second. 0 when a value needs the general way.
size_t plainStampText(const Stamp &s, char (&buffer)[48])
{
    const auto within = [](int n, unsigned limit) { return n >= 0 && static_cast<unsigned>(n) < limit; };
    if (!within(s.year, 10000) || !within(s.month, 100) || !within(s.day, 100) || !within(s.hour, 100) ||
        !within(s.minute, 100) || !within(s.second, 100) || s.fraction >= 1000000000u)
        return 0;
    char *p = buffer;
    if (s.has_date) {
        p = putDigits(p, static_cast<unsigned>(s.year), 4);
        *p++ = '-';
        p = putDigits(p, static_cast<unsigned>(s.month), 2);
        *p++ = '-';
        p = putDigits(p, static_cast<unsigned>(s.day), 2);
        if (!s.has_time)
            return static_cast<size_t>(p - buffer);
        *p++ = ' ';
    }
    p = putDigits(p, static_cast<unsigned>(s.hour), 2);
    *p++ = ':';
    p = putDigits(p, static_cast<unsigned>(s.minute), 2);
    *p++ = ':';
    p = putDigits(p, static_cast<unsigned>(s.second), 2);
    if (s.has_date && s.fraction != 0) {
        *p++ = '.';
        char *digits = p;
        p = putDigits(p, s.fraction, 9);
        while (p - digits > 3 && p[-1] == '0')
            --p;
    }
    return static_cast<size_t>(p - buffer);
}

std::string stampText(const Stamp &s)
{
    char buffer[48];
    if (s.has_date && !s.has_time) {
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", s.year, s.month, s.day);
    } else if (!s.has_date) {
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", s.hour, s.minute, s.second);
    } else {
        int n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", s.year, s.month, s.day, s.hour,
                              s.minute, s.second);
        if (s.fraction != 0) {
            char fraction[16];
            std::snprintf(fraction, sizeof fraction, ".%09u", s.fraction);
            std::string f(fraction);
            while (f.size() > 4 && f.back() == '0')
                f.pop_back();
            std::snprintf(buffer + n, sizeof buffer - static_cast<size_t>(n), "%s", f.c_str());
        }
    }
    return buffer;
}

// What a C type reads of a value's text: none (numbers, dates and times into their own types take their
// numbers), the driver's text (wide characters), or bytes of the client code set (character and binary),
// which text the database sends in client bytes already gives as it is.
enum class TextUse { None, ClientBytes, DriverText };

TextUse textUse(int16_t cType)
{
    switch (cType) {
    case SQL_C_CHAR:
    case SQL_C_BINARY: return TextUse::ClientBytes;
    case SQL_C_WCHAR: return TextUse::DriverText;
    default: return TextUse::None;
    }
}

// The canonical form of a column value, with the text its target reads. False when its text cannot be read
// in the database code set.
bool canonical(const codeset::CodeSets &sets, const ColumnValue &v, TextUse use, Canon &c, std::string &utf8)
{
    const bool wantText = use != TextUse::None;
    const val_t &val = v.value;
    switch (v.type) {
    case SQLT_CHAR:
    case SQLT_NCHAR:
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR:
    case SQLT_LVARCHAR:
    case SQLT_TEXT:
        c.form = Form::Text;
        if (use == TextUse::ClientBytes && codeset::databaseTextIsClientText(sets, v.bytes)) {
            c.client_bytes_known = true;
            c.client_bytes = v.bytes;
            return true;
        }
        return codeset::fromDatabase(sets, v.bytes, c.text, utf8) == 0;
    case SQLT_BYTE:
    case SQLT_UDTVAR:
    case SQLT_UDTFIXED:
        c.form = Form::Binary;
        c.binary.assign(v.bytes);
        return true;
    case SQLT_SMALLINT:
    case SQLT_INTEGER:
    case SQLT_SERIAL:
        c.form = Form::Integer;
        c.integer = val.v_int;
        break;
    case SQLT_INT8:
    case SQLT_SERIAL8:
        c.form = Form::Integer;
        c.integer = int8Value(val.v_int8);
        break;
    case SQLT_FLOAT:
        c.form = Form::Real;
        c.real = val.v_double;
        if (wantText)
            setWide(c.text, realText(c.real, false));
        return true;
    case SQLT_SMALLFLOAT:
        c.form = Form::Real;
        c.real = val.v_float;
        if (wantText)
            setWide(c.text, realText(val.v_float, true));
        return true;
    case SQLT_DECIMAL:
    case SQLT_MONEY: {
        c.form = Form::Decimal;
        c.dec = val.v_dec;
        int scale = v.length_word & 0xFF;
        if (wantText)
            setWide(c.text, plainTextOfDecimal(c.dec, scale == 0xFF ? -1 : scale));
        return true;
    }
    case SQLT_DATE: {
        c.form = Form::Stamp;
        int16_t mdy[3] = {};
        rjulmdy(val.v_int, mdy);
        c.stamp = Stamp{mdy[2], mdy[0], mdy[1], 0, 0, 0, 0, true, false};
        if (!wantText)
            return true;
        char buffer[48];
        const size_t n = plainStampText(c.stamp, buffer);
        if (n != 0)
            setWide(c.text, std::string_view(buffer, n));
        else
            setWide(c.text, stampText(c.stamp));
        return true;
    }
    case SQLT_DATETIME: {
        c.form = Form::Stamp;
        dtime_t dt{};
        dt.dt_qual = val.v_prec != 0 ? val.v_prec : static_cast<int16_t>(v.length_word);
        dt.dt_dec = val.v_dec;
        char text[64] = {};
        if (dttoasc(&dt, text) != 0)
            return false;
        c.stamp = stampOfText(text, TU_START(dt.dt_qual));
        if (wantText)
            setWide(c.text, text);
        return true;
    }
    case SQLT_INTERVAL: {
        c.form = Form::Interval;
        intrvl_t in{};
        in.in_qual = val.v_prec != 0 ? val.v_prec : static_cast<int16_t>(v.length_word);
        c.qualifier = in.in_qual;
        in.in_dec = val.v_dec;
        char text[64] = {};
        if (intoasc(&in, text) != 0)
            return false;
        std::string_view t(text);
        while (!t.empty() && t.back() == ' ')
            t.remove_suffix(1);
        setWide(c.text, t);
        return true;
    }
    case SQLT_BOOLEAN:
        c.form = Form::Bool;
        c.boolean = !v.bytes.empty() && (v.bytes[0] == 1 || v.bytes[0] == 't' || v.bytes[0] == 'T' || v.bytes[0] == '1');
        c.integer = c.boolean ? 1 : 0;
        c.text = c.boolean ? L"1" : L"0";
        return true;
    default:
        c.form = Form::Binary;
        c.binary.assign(v.bytes);
        return true;
    }
    if (!wantText)
        return true;
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, c.integer);
    setWide(c.text, std::string_view(digits, static_cast<size_t>(written.ptr - digits)));
    return true;
}

// The exact value of a numeric canonical form, or of text that is ODBC's numeric literal ('.' for the
// point whatever the client's conventions), as a decimal: 0, or the error for a numeric C type: 22018
// for text that is no number, 22003 for a number beyond the decimal range (which no numeric C type but
// the reals holds either), 07006 for a form that is no number.
int32_t decimalOf(const Canon &c, dec_t &out)
{
    switch (c.form) {
    case Form::Integer:
    case Form::Bool: {
        std::string text = std::to_string(c.integer);
        return deccvasc(text.c_str(), static_cast<int>(text.size()), &out) == 0 ? 0 : kErrOutOfRange;
    }
    case Form::Real: return std::isfinite(c.real) && deccvdbl(c.real, &out) == 0 ? 0 : kErrOutOfRange;
    case Form::Decimal: out = c.dec; return 0;
    case Form::Text: {
        PlainNumber number;
        switch (numberOfLiteral(narrowAscii(c.text), number)) {
        case PlainNumberRead::NotANumber: return kErrCastText;
        case PlainNumberRead::OutOfRange: return kErrOutOfRange;
        default: break;
        }
        if (number.form != PlainNumber::Form::Decimal)
            return kErrOutOfRange;
        out = number.decimal;
        return 0;
    }
    default: return kErrNoConversion;
    }
}

// The thread's reused room of a conversion, found once a call: a thread_local of a library loaded at run
// time costs a look-up at each use. Its strings keep their room from one value to the next; a number
// into binary converts once more inside a call, hence two canonical forms.
struct Scratch {
    Canon reused[2];
    int depth = 0;
    std::string bound_bytes;
    std::wstring hex_text;
    std::string utf8;
};

// Not inlined: inlined, each use of the reference would look the thread's object up again.
[[gnu::noinline]] Scratch &threadScratch()
{
    thread_local Scratch scratch;
    return scratch;
}

struct Outcome {
    HandleHeader *h;
    int32_t &word;
    Scratch &scratch;
    int16_t warn(int32_t number) { return recordDriverError(h, number, word) > 0 ? 1 : -1; }
    int16_t fail(int32_t number) { return recordDriverError(h, number, word); }
};

// A whole number for an integer C type in [low, high]; fractions are cut with 01S07.
int16_t integerOf(const Canon &c, Outcome &out, int64_t low, uint64_t high, int64_t &result, bool &cut)
{
    cut = false;
    dec_t dec{};
    if (c.form == Form::Integer || c.form == Form::Bool) {
        if (c.integer < low || (c.integer > 0 && static_cast<uint64_t>(c.integer) > high))
            return out.fail(kErrOutOfRange);
        result = c.integer;
        return 0;
    }
    // A real beyond the decimal range (or not finite) is a number all the same, too large for any integer.
    if (int32_t error = decimalOf(c, dec); error != 0)
        return out.fail(error);
    dec_t truncated = dec;
    dectrunc(&truncated, 0);
    cut = deccmp(&truncated, &dec) != 0;
    // The range is checked on the exact whole digits: through a double, 2^63 and INT64_MAX compare equal,
    // and the parse must never stand in a saturated value for one it cannot hold.
    std::string text = plainTextOfDecimal(truncated, 0);
    char *end = nullptr;
    errno = 0;
    if (text.front() == '-') {
        long long v = std::strtoll(text.c_str(), &end, 10);
        if (errno == ERANGE || *end != '\0' || v < low)
            return out.fail(kErrOutOfRange);
        result = v;
    } else {
        unsigned long long v = std::strtoull(text.c_str(), &end, 10);
        if (errno == ERANGE || *end != '\0' || v > high)
            return out.fail(kErrOutOfRange);
        result = static_cast<int64_t>(v);
    }
    return 0;
}

void setLength(const CTarget &t, SQLLEN n)
{
    if (t.length != nullptr)
        *t.length = n;
    if (t.indicator != nullptr && t.indicator != t.length)
        *t.indicator = 0;
}

// A fixed-size value into the target's buffer (a caller may bind none) and its size into the length.
template <typename T>
void deliverFixed(const CTarget &t, const T &value)
{
    if (t.data != nullptr)
        std::memcpy(t.data, &value, sizeof value);
    setLength(t, sizeof value);
}

// Delivers bytes (the value in the target's form) into a character, wide or binary buffer, piece by piece
// when piece is given; unit is the size of the terminator (0 for binary).
int16_t deliver(const CTarget &t, std::string_view bytes, size_t unit, PieceState *piece, Outcome &out)
{
    size_t from = 0;
    if (piece != nullptr) {
        if (piece->finished)
            return 100;
        from = static_cast<size_t>(piece->offset);
    }
    const size_t left = bytes.size() - from;
    setLength(t, static_cast<SQLLEN>(left));
    if (t.data == nullptr) {
        return 0;
    }
    size_t room = t.room > 0 ? static_cast<size_t>(t.room) : 0;
    size_t fits = room >= unit ? room - unit : 0;
    if (unit > 1)
        fits -= fits % unit;
    size_t n = left < fits ? left : fits;
    if (n > 0)
        std::memcpy(t.data, bytes.data() + from, n);
    if (room >= unit && unit > 0)
        std::memset(static_cast<char *>(t.data) + n, 0, unit);
    if (piece != nullptr) {
        piece->offset += static_cast<int64_t>(n);
        piece->finished = n == left;
    }
    if (n < left)
        return out.warn(kErrTruncated);
    return 0;
}

// The characters at the start of a number's, a date's or an interval's text that no buffer may cut: a
// number's whole digits (all of it in exponent form), a date and time or an interval up to its fraction
// of a second. 0 for other values.
size_t uncuttable(const Canon &c)
{
    switch (c.form) {
    case Form::Integer:
    case Form::Decimal:
    case Form::Real:
        if (c.text.find_first_of(L"eE") != std::wstring::npos)
            return c.text.size();
        [[fallthrough]];
    case Form::Stamp:
    case Form::Interval: return std::min(c.text.find(L'.'), c.text.size());
    default: return 0;
    }
}

int16_t toCharacter(const codeset::CodeSets &sets, int32_t wideForm, const Canon &c, const CTarget &t,
                    PieceState *piece, Outcome &out)
{
    const bool wide = t.c_type == SQL_C_WCHAR;
    const size_t unit = wide ? (wideForm == kFormUcs4 ? 4 : wideForm == kFormUcs2 ? 2 : 1) : 1;
    // A number whose whole digits, or a date whose fields, do not fit with the terminator is out of range:
    // only fractional digits may be cut (01004). The text is ASCII, one unit a character.
    if (t.data != nullptr && (piece == nullptr || !piece->started)) {
        const size_t need = (uncuttable(c) + 1) * unit;
        if (need > unit && (t.room < 0 || need > static_cast<size_t>(t.room)))
            return out.fail(kErrOutOfRange);
    }
    // The value in the target's form goes straight into the kept value of SQLGetData's pieces, or into
    // the thread's buffer for a bound column; both keep their room for the next value.
    std::string &bytes = piece != nullptr ? piece->whole : out.scratch.bound_bytes;
    if (piece == nullptr || !piece->started) {
        bytes.clear();
        std::wstring &hexText = out.scratch.hex_text;
        std::wstring_view text = c.text;
        if (c.form == Form::Binary) {
            // Binary as text: two hexadecimal digits a byte.
            static const char hex[] = "0123456789ABCDEF";
            hexText.clear();
            for (unsigned char b : c.binary) {
                hexText += static_cast<wchar_t>(hex[b >> 4]);
                hexText += static_cast<wchar_t>(hex[b & 0xF]);
            }
            text = hexText;
        } else if (c.form == Form::Bool) {
            text = c.boolean ? L"1" : L"0";
        }
        if (wide) {
            if (codeset::appendApp(wideForm, text, bytes) != 0)
                bytes.clear();
        } else if (c.client_bytes_known) {
            bytes.assign(c.client_bytes);
        } else if (codeset::toClient(sets, text, bytes, out.scratch.utf8) != 0) {
            bytes.clear();
            std::string one;
            for (const wchar_t &ch : text)
                bytes += codeset::toClient(sets, std::wstring_view(&ch, 1), one) == 0 ? one : std::string("?");
        }
        if (piece != nullptr)
            piece->started = true;
    }
    return deliver(t, bytes, unit, piece, out);
}

int16_t toBinary(const codeset::CodeSets &sets, const Canon &c, const CTarget &t, PieceState *piece, Outcome &out)
{
    std::string &bytes = piece != nullptr ? piece->whole : out.scratch.bound_bytes;
    if (piece != nullptr && piece->started) {
        // Delivered from the kept value below.
    } else if (c.form == Form::Binary) {
        bytes.assign(c.binary);
    } else if (c.client_bytes_known) {
        bytes.assign(c.client_bytes);
    } else if (c.form == Form::Text) {
        if (codeset::toClient(sets, c.text, bytes, out.scratch.utf8) != 0)
            return out.fail(kErrCastText);
    } else {
        return out.fail(kErrNoConversion);
    }
    if (piece != nullptr)
        piece->started = true;
    return deliver(t, bytes, 0, piece, out);
}

struct IntegerTarget {
    int16_t c_type;
    int64_t low;
    uint64_t high;
    int size;
    bool is_signed;
};

constexpr IntegerTarget kIntegerTargets[] = {
    {SQL_C_SHORT, INT16_MIN, INT16_MAX, 2, true},         {SQL_C_SSHORT, INT16_MIN, INT16_MAX, 2, true},
    {SQL_C_USHORT, 0, UINT16_MAX, 2, false},              {SQL_C_LONG, INT32_MIN, INT32_MAX, 4, true},
    {SQL_C_SLONG, INT32_MIN, INT32_MAX, 4, true},         {SQL_C_ULONG, 0, UINT32_MAX, 4, false},
    {SQL_C_TINYINT, INT8_MIN, INT8_MAX, 1, true},         {SQL_C_STINYINT, INT8_MIN, INT8_MAX, 1, true},
    {SQL_C_UTINYINT, 0, UINT8_MAX, 1, false},             {SQL_C_SBIGINT, INT64_MIN, INT64_MAX, 8, true},
    {SQL_C_UBIGINT, 0, UINT64_MAX, 8, false},
};

int16_t toInteger(const IntegerTarget &it, const Canon &c, const CTarget &t, Outcome &out)
{
    if (c.form == Form::Stamp || c.form == Form::Interval || c.form == Form::Binary)
        return out.fail(kErrNoConversion);
    int64_t value = 0;
    bool cut = false;
    if (int16_t rc = integerOf(c, out, it.low, it.high, value, cut); rc != 0)
        return rc;
    switch (it.size) {
    case 1: deliverFixed(t, static_cast<int8_t>(value)); break;
    case 2: deliverFixed(t, static_cast<int16_t>(value)); break;
    case 4: deliverFixed(t, static_cast<int32_t>(value)); break;
    default: deliverFixed(t, value); break;
    }
    return cut ? out.warn(kErrFractionCut) : 0;
}

int16_t toReal(const Canon &c, const CTarget &t, Outcome &out)
{
    double x = 0;
    switch (c.form) {
    case Form::Integer:
    case Form::Bool: x = static_cast<double>(c.integer); break;
    case Form::Real: x = c.real; break;
    case Form::Decimal: dectodbl(&c.dec, &x); break;
    case Form::Text: {
        PlainNumber number;
        switch (numberOfLiteral(narrowAscii(c.text), number)) {
        case PlainNumberRead::NotANumber: return out.fail(kErrCastText);
        case PlainNumberRead::OutOfRange: return out.fail(kErrOutOfRange);
        default: break;
        }
        if (number.form == PlainNumber::Form::Float)
            x = number.real;
        else
            dectodbl(&number.decimal, &x);
        break;
    }
    default: return out.fail(kErrNoConversion);
    }
    if (t.c_type == SQL_C_FLOAT) {
        if (std::isfinite(x) && std::fabs(x) > std::numeric_limits<float>::max())
            return out.fail(kErrOutOfRange);
        deliverFixed(t, static_cast<float>(x));
        return 0;
    }
    deliverFixed(t, x);
    return 0;
}

int16_t toBit(const Canon &c, const CTarget &t, Outcome &out)
{
    if (c.form == Form::Stamp || c.form == Form::Interval || c.form == Form::Binary)
        return out.fail(kErrNoConversion);
    double x = 0;
    if (c.form == Form::Integer || c.form == Form::Bool) {
        x = static_cast<double>(c.integer);
    } else {
        dec_t dec{};
        if (int32_t error = decimalOf(c, dec); error != 0)
            return out.fail(error);
        dectodbl(&dec, &x);
    }
    if (x < 0 || x >= 2)
        return out.fail(kErrOutOfRange);
    deliverFixed(t, static_cast<unsigned char>(x >= 1 ? 1 : 0));
    return x != 0 && x != 1 ? out.warn(kErrFractionCut) : 0;
}

// Into SQL_NUMERIC_STRUCT of the target's precision and scale: fractional digits beyond the scale are cut
// (01S07), whole digits beyond precision - scale are out of range (22003).
int16_t toNumeric(const Canon &c, const CTarget &t, Outcome &out)
{
    dec_t dec{};
    if (int32_t error = decimalOf(c, dec); error != 0)
        return out.fail(error);
    const int scale = t.scale < 0 ? 0 : t.scale;
    dec_t rounded = dec;
    dectrunc(&rounded, scale);
    bool cut = deccmp(&rounded, &dec) != 0;
    std::string text = plainTextOfDecimal(rounded, scale);
    if (t.precision > 0) {
        const size_t point = std::min(text.find('.'), text.size());
        const size_t sign = text.front() == '-' ? 1 : 0;
        const std::string_view whole(text.data() + sign, point - sign);
        const size_t wholeDigits = whole == "0" ? 0 : whole.size();
        if (static_cast<int>(wholeDigits) > t.precision - scale)
            return out.fail(kErrOutOfRange);
    }
    SQL_NUMERIC_STRUCT n{};
    n.precision = static_cast<SQLCHAR>(t.precision);
    n.scale = static_cast<SQLSCHAR>(scale);
    n.sign = 1;
    unsigned __int128 magnitude = 0;
    const unsigned __int128 limit = ~static_cast<unsigned __int128>(0) / 10 - 10;
    for (char ch : text) {
        if (ch == '-') {
            n.sign = 0;
        } else if (ch >= '0' && ch <= '9') {
            if (magnitude > limit)
                return out.fail(kErrOutOfRange);
            magnitude = magnitude * 10 + static_cast<unsigned>(ch - '0');
        }
    }
    for (int i = 0; i < SQL_MAX_NUMERIC_LEN; ++i) {
        n.val[i] = static_cast<SQLCHAR>(magnitude & 0xFF);
        magnitude >>= 8;
    }
    deliverFixed(t, n);
    return cut ? out.warn(kErrFractionCut) : 0;
}

// An INTERVAL value into an interval C type of its kind (year-month or day-to-second); lower fields the
// type lacks are cut with 01S07.
int16_t toInterval(const Canon &c, const CTarget &t, Outcome &out)
{
    IntervalCount count;
    SQL_INTERVAL_STRUCT value{};
    if (c.form != Form::Interval)
        return out.fail(kErrNoConversion);
    if (!intervalCountOfText(narrowAscii(c.text), c.qualifier, count))
        return out.fail(kErrCastText);
    const int spread = intervalStructOfCount(count, t.c_type, value);
    if (spread < 0)
        return out.fail(kErrNoConversion);
    deliverFixed(t, value);
    return spread > 0 ? out.warn(kErrFractionCut) : int16_t{0};
}

int16_t toDatetime(const Canon &c, const CTarget &t, Outcome &out)
{
    Stamp s;
    if (c.form == Form::Stamp) {
        s = c.stamp;
    } else if (c.form == Form::Text) {
        std::string ascii = narrowAscii(c.text);
        if (!stampOfAppText(ascii, s))
            return out.fail(kErrDatetimeFormat);
    } else {
        return out.fail(kErrNoConversion);
    }
    if (!validStamp(s))
        return out.fail(kErrDatetimeFormat);
    switch (t.c_type) {
    case SQL_C_TYPE_DATE:
    case SQL_C_DATE: {
        if (!s.has_date)
            return out.fail(kErrNoConversion);
        SQL_DATE_STRUCT d{static_cast<SQLSMALLINT>(s.year), static_cast<SQLUSMALLINT>(s.month),
                          static_cast<SQLUSMALLINT>(s.day)};
        deliverFixed(t, d);
        bool cut = s.hour != 0 || s.minute != 0 || s.second != 0 || s.fraction != 0;
        return cut ? out.warn(kErrFractionCut) : 0;
    }
    case SQL_C_TYPE_TIME:
    case SQL_C_TIME: {
        if (!s.has_time)
            return out.fail(kErrNoConversion);
        SQL_TIME_STRUCT tm{static_cast<SQLUSMALLINT>(s.hour), static_cast<SQLUSMALLINT>(s.minute),
                           static_cast<SQLUSMALLINT>(s.second)};
        deliverFixed(t, tm);
        return s.fraction != 0 ? out.warn(kErrFractionCut) : 0;
    }
    default: {
        SQL_TIMESTAMP_STRUCT ts{};
        if (s.has_date) {
            ts.year = static_cast<SQLSMALLINT>(s.year);
            ts.month = static_cast<SQLUSMALLINT>(s.month);
            ts.day = static_cast<SQLUSMALLINT>(s.day);
        } else {
            // A time alone takes today's date, as ODBC says.
            int32_t today = 0;
            rtoday(&today);
            int16_t mdy[3] = {};
            rjulmdy(today, mdy);
            ts.year = mdy[2];
            ts.month = static_cast<SQLUSMALLINT>(mdy[0]);
            ts.day = static_cast<SQLUSMALLINT>(mdy[1]);
        }
        ts.hour = static_cast<SQLUSMALLINT>(s.hour);
        ts.minute = static_cast<SQLUSMALLINT>(s.minute);
        ts.second = static_cast<SQLUSMALLINT>(s.second);
        ts.fraction = s.fraction;
        deliverFixed(t, ts);
        return 0;
    }
    }
}

// Whether a field of size bytes holds what its type and length word say it does.
bool fieldHolds(const unsigned char *field, size_t size, int16_t type, int32_t length_word)
{
    switch (type) {
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR: return size >= 1 && static_cast<size_t>(field[0]) + 1 <= size;
    case SQLT_LVARCHAR:
    case SQLT_BOOLEAN:
    case SQLT_UDTVAR:
    case SQLT_UDTFIXED: return size >= 5;
    case SQLT_BYTE:
    case SQLT_TEXT: return size >= sizeof(tblob);
    default: {
        const int need = gettupsize(type, length_word);
        return need > 0 && static_cast<size_t>(need) <= size;
    }
    }
}

// A canonical value into the target's C type (resolved from SQL_C_DEFAULT).
int16_t intoCType(const codeset::CodeSets &sets, int32_t wideForm, const Canon &c, const CTarget &target,
                  PieceState *piece, Outcome &out)
{
    const int16_t type = target.c_type;
    switch (type) {
    case SQL_C_CHAR:
    case SQL_C_WCHAR: return toCharacter(sets, wideForm, c, target, piece, out);
    case SQL_C_BINARY: return toBinary(sets, c, target, piece, out);
    case SQL_C_FLOAT:
    case SQL_C_DOUBLE: return toReal(c, target, out);
    case SQL_C_BIT: return toBit(c, target, out);
    case SQL_C_NUMERIC: return toNumeric(c, target, out);
    case SQL_C_TYPE_DATE:
    case SQL_C_DATE:
    case SQL_C_TYPE_TIME:
    case SQL_C_TIME:
    case SQL_C_TYPE_TIMESTAMP:
    case SQL_C_TIMESTAMP: return toDatetime(c, target, out);
    default: break;
    }
    if (isIntervalCType(type))
        return toInterval(c, target, out);
    for (const IntegerTarget &it : kIntegerTargets) {
        if (it.c_type == type)
            return toInteger(it, c, target, out);
    }
    return out.fail(kErrNoConversion);
}

}  // namespace

namespace {

// The bytes the value reader reads of a field of the types it reads in place (a CHAR's first byte tells
// NULL, a VARCHAR's second only when its length byte says one, which fieldHolds finds in the field), 0
// for the types read from a copy.
size_t readerReach(int16_t type, int32_t length_word)
{
    switch (type) {
    case SQLT_CHAR:
    case SQLT_NCHAR:
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR: return 1;
    case SQLT_SMALLINT: return 2;
    case SQLT_INTEGER:
    case SQLT_SERIAL:
    case SQLT_DATE: return 4;
    case SQLT_INT8:
    case SQLT_SERIAL8: return 10;
    case SQLT_DECIMAL:
    case SQLT_MONEY:
    case SQLT_DATETIME:
    case SQLT_INTERVAL: return static_cast<size_t>(DECPACKLEN(length_word));
    default: return 0;
    }
}

}  // namespace

bool readField(const unsigned char *field, size_t size, int16_t type, int32_t length_word, bool networkFloats,
               ColumnValue &out, std::string &scratch)
{
    out = ColumnValue{};
    out.type = type;
    out.length_word = length_word;
    if (!fieldHolds(field, size, type, length_word))
        return false;
    // A field that holds all its reader reads is read where it lies. Otherwise the reader may look a few
    // bytes past the field: it reads a copy with zeros behind it.
    const char *data = reinterpret_cast<const char *>(field);
    if (const size_t reach = readerReach(type, length_word); reach == 0 || reach > size) {
        constexpr size_t kSlack = 64;
        scratch.assign(data, size);
        scratch.append(kSlack, '\0');
        data = scratch.data();
    }
    if (rdataval(const_cast<char *>(data), type, length_word, &out.value) != 0)
        return false;
    out.null = out.value.v_ind < 0;
    switch (type) {
    case SQLT_CHAR:
    case SQLT_NCHAR:
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR:
    case SQLT_LVARCHAR:
    case SQLT_BOOLEAN:
    case SQLT_UDTVAR:
    case SQLT_UDTFIXED: {
        const char *value = out.value.v_data;
        int32_t length = out.value.v_len;
        if (out.null)
            break;
        if (value == nullptr || length < 0 || value < data || value + length > data + static_cast<std::ptrdiff_t>(size))
            return false;
        out.bytes = std::string_view(value, static_cast<size_t>(length));
        break;
    }
    case SQLT_BYTE:
    case SQLT_TEXT: out.null = out.null || (out.value.v_blob.tb_flags & TBLOB_NULL) != 0; break;
    case SQLT_FLOAT:
    case SQLT_SMALLFLOAT: {
        // In the form the server sends, whatever the library's current setting.
        int16_t null = 0;
        if (type == SQLT_FLOAT)
            out.value.v_double = network_lddblnull(data, &null, networkFloats ? 1 : 0);
        else
            out.value.v_float = network_ldfltnull(data, &null, networkFloats ? 1 : 0);
        out.null = null != 0;
        break;
    }
    default: break;
    }
    return true;
}

// The size of a fixed-size C type; 0 for the variable ones (character, binary).
SQLLEN cTypeSize(int16_t c_type)
{
    switch (c_type) {
    case SQL_C_BIT:
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT: return 1;
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT: return 2;
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG:
    case SQL_C_FLOAT: return 4;
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
    case SQL_C_DOUBLE: return 8;
    case SQL_C_NUMERIC: return sizeof(SQL_NUMERIC_STRUCT);
    case SQL_C_TYPE_DATE:
    case SQL_C_DATE: return sizeof(SQL_DATE_STRUCT);
    case SQL_C_TYPE_TIME:
    case SQL_C_TIME: return sizeof(SQL_TIME_STRUCT);
    case SQL_C_TYPE_TIMESTAMP:
    case SQL_C_TIMESTAMP: return sizeof(SQL_TIMESTAMP_STRUCT);
    case SQL_C_INTERVAL_YEAR: case SQL_C_INTERVAL_MONTH: case SQL_C_INTERVAL_DAY: case SQL_C_INTERVAL_HOUR:
    case SQL_C_INTERVAL_MINUTE: case SQL_C_INTERVAL_SECOND: case SQL_C_INTERVAL_YEAR_TO_MONTH:
    case SQL_C_INTERVAL_DAY_TO_HOUR: case SQL_C_INTERVAL_DAY_TO_MINUTE: case SQL_C_INTERVAL_DAY_TO_SECOND:
    case SQL_C_INTERVAL_HOUR_TO_MINUTE: case SQL_C_INTERVAL_HOUR_TO_SECOND: case SQL_C_INTERVAL_MINUTE_TO_SECOND:
        return sizeof(SQL_INTERVAL_STRUCT);
    default: return 0;
    }
}

int16_t defaultCType(int16_t serverType, int32_t lengthWord)
{
    switch (serverType) {
    case SQLT_SMALLINT: return SQL_C_SSHORT;
    case SQLT_INTEGER:
    case SQLT_SERIAL: return SQL_C_SLONG;
    case SQLT_INT8:
    case SQLT_SERIAL8: return SQL_C_SBIGINT;
    case SQLT_FLOAT: return SQL_C_DOUBLE;
    case SQLT_SMALLFLOAT: return SQL_C_FLOAT;
    case SQLT_DATE: return SQL_C_TYPE_DATE;
    case SQLT_DATETIME: {
        const int start = TU_START(lengthWord);
        return start >= TU_HOUR ? SQL_C_TYPE_TIME : TU_END(lengthWord) <= TU_DAY ? SQL_C_TYPE_DATE
                                                                                 : SQL_C_TYPE_TIMESTAMP;
    }
    case SQLT_BYTE:
    case SQLT_UDTVAR:
    case SQLT_UDTFIXED: return SQL_C_BINARY;
    case SQLT_BOOLEAN: return SQL_C_BIT;
    default: return SQL_C_CHAR;
    }
}

namespace {

// The C type whose bytes are a number column's binary form: its own fixed-size type, SQL_C_NUMERIC for
// the decimal types; 0 for a column that is no number.
struct BinaryForm {
    int16_t column_type;
    int16_t c_type;
};
constexpr BinaryForm kNumberBinaryForms[] = {
    {SQLT_SMALLINT, SQL_C_SSHORT},  {SQLT_INTEGER, SQL_C_SLONG}, {SQLT_SERIAL, SQL_C_SLONG},
    {SQLT_INT8, SQL_C_SBIGINT},     {SQLT_SERIAL8, SQL_C_SBIGINT}, {SQLT_FLOAT, SQL_C_DOUBLE},
    {SQLT_SMALLFLOAT, SQL_C_FLOAT}, {SQLT_DECIMAL, SQL_C_NUMERIC}, {SQLT_MONEY, SQL_C_NUMERIC},
};

int16_t numberBinaryForm(int16_t columnType)
{
    for (const BinaryForm &form : kNumberBinaryForms)
        if (form.column_type == (columnType & SQLT_TYPEMASK))
            return form.c_type;
    return 0;
}

// A number into SQL_C_BINARY, as ODBC's conversions allow: the bytes of the value in its column's binary
// form, or 22003 when the buffer cannot hold them all.
int16_t numberToBinary(const codeset::CodeSets &sets, int32_t wideForm, const ColumnValue &v, int16_t form,
                       const CTarget &t, PieceState *piece, Outcome &out)
{
    if (piece != nullptr && piece->finished)
        return 100;
    unsigned char scratch[sizeof(SQL_NUMERIC_STRUCT) + sizeof(double)] = {};
    SQLLEN length = 0;
    CTarget own;
    own.c_type = form;
    own.data = scratch;
    own.room = sizeof scratch;
    own.length = &length;
    if (form == SQL_C_NUMERIC) {
        const int scale = v.length_word & 0xFF;
        own.precision = static_cast<int16_t>(std::clamp((v.length_word >> 8) & 0xFF, 1, 38));
        own.scale = static_cast<int16_t>(scale == 0xFF ? 0 : scale);
    }
    const int16_t rc = convertToC(out.h, sets, wideForm, v, own, nullptr, out.word);
    if (rc < 0)
        return rc;
    length = cTypeSize(form);
    if (t.data != nullptr && length > t.room)
        return out.fail(kErrOutOfRange);
    const int16_t delivered =
        deliver(t, std::string_view(reinterpret_cast<const char *>(scratch), static_cast<size_t>(length)), 0, piece, out);
    return delivered == 0 ? rc : delivered;
}

}  // namespace

int16_t convertToC(HandleHeader *h, const codeset::CodeSets &sets, int32_t wideForm, const ColumnValue &v,
                   const CTarget &t, PieceState *piece, int32_t &word)
{
    Scratch &scratch = threadScratch();
    Outcome out{h, word, scratch};
    if (piece != nullptr && piece->finished)
        return 100;
    if (v.null) {
        if (t.indicator == nullptr)
            return out.fail(kErrIndicatorNeeded);
        *t.indicator = SQL_NULL_DATA;
        if (piece != nullptr)
            piece->finished = true;
        return 0;
    }
    int &depth = scratch.depth;
    Canon local;
    Canon &c = depth < 2 ? scratch.reused[depth] : local;
    clearCanon(c);
    struct Nesting {
        int &depth;
        explicit Nesting(int &d) : depth(d) { ++depth; }
        ~Nesting() { --depth; }
        Nesting(const Nesting &) = delete;
        Nesting &operator=(const Nesting &) = delete;
    } nesting(depth);
    const int16_t type = t.c_type == SQL_C_DEFAULT ? defaultCType(v.type, v.length_word) : t.c_type;
    if (!(piece != nullptr && piece->started) && !canonical(sets, v, textUse(type), c, scratch.utf8))
        return out.fail(kErrCastText);
    if (int16_t form = numberBinaryForm(v.type); type == SQL_C_BINARY && form != 0)
        return numberToBinary(sets, wideForm, v, form, t, piece, out);
    CTarget target = t;
    target.c_type = type;
    const int16_t rc = intoCType(sets, wideForm, c, target, piece, out);
    // One call delivers a fixed-length value whole: a later SQLGetData of the column has no data left.
    if (piece != nullptr && rc >= 0 && cTypeSize(type) != 0)
        piece->finished = true;
    return rc;
}

}  // namespace odbc
