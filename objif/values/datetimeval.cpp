// DATE, DATETIME and INTERVAL values: each in the runtime's own form, with text written and read by the
// runtime's functions (so DBDATE, GL_DATE and GL_DATETIME apply) and fields read and set through
// one-field formats.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "objif/values/numbertext.h"
#include "objif/values/scalarvalues.h"
#include "sqltypes.h"

namespace {

// rdatestr writes up to 1024 bytes and its terminator; the datetime and interval texts are shorter.
constexpr int kTextBytes = 1025;
constexpr int kFieldBytes = 128;

// The fixed-size datum of a date-like value, copied into its place: false when its length differs.
template <class T>
bool takeFixed(ITMVDesc *desc, T &into)
{
    if (desc->vf_datalen != static_cast<long>(sizeof into))
        return refuseDatumLength(desc);
    std::memcpy(&into, desc->vf_datum, sizeof into);
    return true;
}

// Seconds as the setters write them: the whole seconds, '.', and five digits of the fraction. They are
// counted in hundred-thousandths first, so that a fraction rounding up to a whole second carries into the
// whole seconds instead of vanishing (30.999999 is "31.00000"). Seconds that are no number, or too many
// for any field, give "" and the setter refuses them.
std::string secondsText(float seconds)
{
    if (!(std::fabs(seconds) < 1e12f))
        return "";
    const double magnitude = std::fabs(static_cast<double>(seconds));
    long long units = std::llround(magnitude * 1e5);
    // A carry never starts a new minute: no seconds field takes 60, so just below a minute stays there.
    const long long whole = static_cast<long long>(magnitude);
    if (units / 100000 > whole && (units / 100000) % 60 == 0)
        units = whole * 100000 + 99999;
    std::string fraction = std::to_string(units % 100000);
    fraction.insert(0, 5 - fraction.size(), '0');
    std::string text = units != 0 && seconds < 0.0f ? "-" : "";
    text += std::to_string(units / 100000);
    text += '.';
    text += fraction;
    return text;
}

std::string fields(std::initializer_list<long> numbers)
{
    std::string text;
    for (long n : numbers) {
        if (!text.empty())
            text += ' ';
        text += std::to_string(n);
    }
    return text;
}

// Fields followed by seconds; "" when the seconds cannot be written.
std::string fieldsAndSeconds(std::initializer_list<long> numbers, float seconds)
{
    const std::string written = secondsText(seconds);
    return written.empty() ? written : fields(numbers) + " " + written;
}

// The runtime's reader of interval text takes no sign (a '-' before the first field is skipped, one
// before a later field ends the text), so an interval is written as the magnitudes of its fields and
// negated afterwards. Fields of both signs, such as a positive day count with a negative time, make no
// interval, nor do seconds that cannot be written. The reader takes every field after the first as exactly
// two characters, a blank counting as one, so those fields are written as two digits after a ':'
// ("1:05:06:07.00000" by "%d:%H:%M:%S%F5"); a field of more digits is refused by the reader.
void appendField(std::string &text, const std::string &digits)
{
    if (!text.empty()) {
        text += ':';
        if (digits.size() == 1 || digits.find('.') == 1)
            text += '0';
    }
    text += digits;
}

struct IntervalText {
    std::string text;
    bool negative = false;
    bool valid = true;
};

IntervalText intervalText(std::initializer_list<long> numbers, const float *seconds)
{
    IntervalText out;
    bool positive = false;
    for (long n : numbers) {
        out.negative = out.negative || n < 0;
        positive = positive || n > 0;
        appendField(out.text, std::to_string(n < 0 ? -static_cast<long long>(n) : static_cast<long long>(n)));
    }
    if (seconds != nullptr) {
        out.negative = out.negative || *seconds < 0.0f;
        positive = positive || *seconds > 0.0f;
        const std::string written = secondsText(std::fabs(*seconds));
        out.valid = !written.empty();
        appendField(out.text, written);
    }
    out.valid = out.valid && !(out.negative && positive);
    return out;
}

} // namespace

// ---- DATE ----

ITDateValImpl::ITDateValImpl(ITMVDesc *desc, int *status) : ITDateTimeImpl(desc)
{
    TakesFixed(&date, sizeof date);
    if (!ITDateValImpl::TakeDatum(desc))
        *status = -1;
}

bool ITDateValImpl::TakeDatum(ITMVDesc *desc)
{
    date = 0;
    return null || takeFixed(desc, date);
}

ITValue *ITDateValImpl::MakeValue(ITMVDesc *desc) { return MakeValueOf<ITDateValImpl>(desc); }

const ITString &ITDateValImpl::Printable()
{
    if (null)
        return scalarNullText();
    char text[kTextBytes] = {};
    if (rdatestr(date, text) >= 0)
        printable = text;
    return printable;
}

int ITDateValImpl::FromPrintable(const ITString &text)
{
    if (text.Data() == nullptr)
        return SetNull();
    int32_t parsed;
    if (const int error = rstrdate(text.Data(), &parsed); error < 0)
        return RefuseValue(error);
    date = parsed;
    null = 0;
    updated = 1;
    return 1;
}

int ITDateValImpl::SetData(void *data, long length, ITPreserveData *)
{
    if (length == 0) {
        rsetnull(CTYPE_DATE, reinterpret_cast<char *>(&date));
        null = 1;
    } else if (length == static_cast<long>(sizeof date) && data != nullptr) {
        std::memcpy(&date, data, sizeof date);
        null = risnull(CTYPE_DATE, reinterpret_cast<const char *>(&date)) ? 1 : 0;
    } else {
        return 0;
    }
    updated = 1;
    return 1;
}

int ITDateValImpl::Part(int index)
{
    int16_t mdy[3];
    if (null || rjulmdy(date, mdy) < 0)
        return -1;
    return mdy[index];
}

int ITDateValImpl::FromDate(int year, int month, int day)
{
    // The runtime's fields are 16-bit: a number beyond them is refused rather than cut into another.
    if (year < INT16_MIN || year > INT16_MAX || month < INT16_MIN || month > INT16_MAX || day < INT16_MIN || day > INT16_MAX)
        return 0;
    int16_t mdy[3] = {static_cast<int16_t>(month), static_cast<int16_t>(day), static_cast<int16_t>(year)};
    int32_t made;
    if (rmdyjul(mdy, &made) < 0)
        return 0;
    date = made;
    updated = 1;
    null = 0;
    return 1;
}

// ---- DATETIME ----

ITDateTimeValImpl::ITDateTimeValImpl(ITMVDesc *desc, int *status) : ITDateTimeImpl(desc)
{
    if (!ITDateTimeValImpl::TakeDatum(desc))
        *status = -1;
}

bool ITDateTimeValImpl::TakeDatum(ITMVDesc *desc)
{
    if (!null)
        return takeFixed(desc, value);
    value = dtime_t{};
    value.dt_qual = static_cast<int16_t>(TypeOf().Qualifier());
    return true;
}

ITValue *ITDateTimeValImpl::MakeValue(ITMVDesc *desc) { return MakeValueOf<ITDateTimeValImpl>(desc); }

const ITString &ITDateTimeValImpl::Printable()
{
    if (null)
        return scalarNullText();
    char text[kTextBytes] = {};
    if (dttoasc(&value, text) < 0)
        return ITString::Null;
    printable = text;
    return printable;
}

int ITDateTimeValImpl::FromPrintable(const ITString &text)
{
    if (text.Data() == nullptr)
        return SetNull();
    dtime_t copy = value;
    if (const int error = dtcvasc(text.Data(), &copy); error < 0)
        return RefuseValue(error);
    value = copy;
    null = 0;
    updated = 1;
    return 1;
}

int ITDateTimeValImpl::SetData(void *data, long length, ITPreserveData *)
{
    if (length == 0) {
        rsetnull(CTYPE_DTIME, reinterpret_cast<char *>(&value));
        null = 1;
    } else if (length == static_cast<long>(sizeof value) && data != nullptr) {
        std::memcpy(&value, data, sizeof value);
        null = risnull(CTYPE_DTIME, reinterpret_cast<const char *>(&value)) ? 1 : 0;
    } else {
        return 0;
    }
    updated = 1;
    return 1;
}

std::string ITDateTimeValImpl::Field(const char *format, int width)
{
    char text[kFieldBytes] = {};
    if (null || dttofmtasc(&value, text, width + 1, format) < 0)
        return "";
    return text;
}

int ITDateTimeValImpl::Year() { return std::atoi(Field("%Y", 4).c_str()); }
int ITDateTimeValImpl::Month() { return std::atoi(Field("%m", 2).c_str()); }
int ITDateTimeValImpl::Day() { return std::atoi(Field("%d", 2).c_str()); }
int ITDateTimeValImpl::Hour() { return std::atoi(Field("%H", 2).c_str()); }
int ITDateTimeValImpl::Minute() { return std::atoi(Field("%M", 2).c_str()); }
float ITDateTimeValImpl::Second() { return static_cast<float>(leadingNumber(Field("%S%F5", 9))); }

int ITDateTimeValImpl::Convert(const std::string &text, const char *format)
{
    if (text.empty())
        return 0;
    dtime_t copy = value;
    if (dtcvfmtasc(text.c_str(), format, &copy) < 0)
        return 0;
    value = copy;
    updated = 1;
    null = 0;
    return 1;
}

int ITDateTimeValImpl::FromDate(int year, int month, int day)
{
    if (null)
        return Convert(fields({year, month, day}), "%Y %m %d");
    return Convert(fieldsAndSeconds({year, month, day, Hour(), Minute()}, Second()), "%Y %m %d %H %M %S %F5");
}

int ITDateTimeValImpl::FromTime(int hour, int minute, float second)
{
    if (null)
        return Convert(fieldsAndSeconds({hour, minute}, second), "%H %M %S %F5");
    return Convert(fieldsAndSeconds({Year(), Month(), Day(), hour, minute}, second), "%Y %m %d %H %M %S %F5");
}

// ---- INTERVAL ----

ITIntervalValImpl::ITIntervalValImpl(ITMVDesc *desc, int *status) : ITDateTimeImpl(desc)
{
    if (!ITIntervalValImpl::TakeDatum(desc))
        *status = -1;
}

bool ITIntervalValImpl::TakeDatum(ITMVDesc *desc)
{
    if (!null)
        return takeFixed(desc, value);
    value = intrvl_t{};
    value.in_qual = static_cast<int16_t>(TypeOf().Qualifier());
    return true;
}

ITValue *ITIntervalValImpl::MakeValue(ITMVDesc *desc) { return MakeValueOf<ITIntervalValImpl>(desc); }

const ITString &ITIntervalValImpl::Printable()
{
    if (null)
        return scalarNullText();
    char text[kTextBytes] = {};
    if (intoasc(&value, text) < 0)
        return ITString::Null;
    printable = text;
    return printable;
}

int ITIntervalValImpl::FromPrintable(const ITString &text)
{
    if (text.Data() == nullptr)
        return SetNull();
    intrvl_t copy = value;
    if (const int error = incvasc(text.Data(), &copy); error < 0)
        return RefuseValue(error);
    value = copy;
    null = 0;
    updated = 1;
    return 1;
}

int ITIntervalValImpl::SetData(void *data, long length, ITPreserveData *)
{
    if (length == 0) {
        rsetnull(CTYPE_INTERVAL, reinterpret_cast<char *>(&value));
        printable = ITString::Null;
        null = 1;
    } else if (length == static_cast<long>(sizeof value) && data != nullptr) {
        std::memcpy(&value, data, sizeof value);
        null = risnull(CTYPE_INTERVAL, reinterpret_cast<const char *>(&value)) ? 1 : 0;
    } else {
        return 0;
    }
    updated = 1;
    return 1;
}

std::string ITIntervalValImpl::Total(const char *format)
{
    char text[kFieldBytes] = {};
    if (null || intofmtasc(&value, text, kFieldBytes - 1, format) < 0)
        return "";
    return text;
}

int ITIntervalValImpl::Year()
{
    // The runtime writes no years for an interval that starts at MONTH: its months tell them.
    const std::string years = Total("%Y");
    return years.empty() ? std::atoi(Total("%m").c_str()) / 12 : std::atoi(years.c_str());
}
int ITIntervalValImpl::Month() { return std::atoi(Total("%m").c_str()) % 12; }
// The runtime writes no days for an interval that starts below DAY (no hours for one that starts below
// HOUR, and so on): its whole seconds tell them, which it writes for every day-time interval. Taking such a
// field as 0 would move the lost days into the minutes.
long long ITIntervalValImpl::WholeSeconds() { return static_cast<long long>(leadingNumber(Total("%S%F5"))); }

int ITIntervalValImpl::Day()
{
    const std::string days = Total("%d");
    return days.empty() ? static_cast<int>(WholeSeconds() / 86400) : std::atoi(days.c_str());
}

int ITIntervalValImpl::Hour()
{
    const std::string hours = Total("%H");
    return hours.empty() ? static_cast<int>(WholeSeconds() / 3600 % 24) : std::atoi(hours.c_str()) % 24;
}

int ITIntervalValImpl::Minute()
{
    const std::string total = Total("%M");
    if (total.empty())
        return static_cast<int>(WholeSeconds() / 60 % 60);
    return std::atoi(total.c_str()) - 60 * (24 * Day() + Hour());
}

float ITIntervalValImpl::Second()
{
    const std::string total = Total("%S%F5");
    if (total.empty())
        return 0.0f;
    const float seconds =
        static_cast<float>(leadingNumber(total) - 60.0 * (60.0 * (24.0 * Day() + Hour()) + Minute()));
    // The runtime writes a negative interval's first unit as its magnitude, so under one whole second the
    // text "00.50000" has lost the sign: the value's own sign gives it back.
    return value.in_dec.sign == 0 && seconds > 0.0f ? -seconds : seconds;
}

int ITIntervalValImpl::Convert(std::initializer_list<long> numbers, const float *seconds, const char *format)
{
    const IntervalText written = intervalText(numbers, seconds);
    if (!written.valid)
        return 0;
    intrvl_t copy = value;
    if (incvfmtasc(written.text.c_str(), format, &copy) < 0)
        return 0;
    if (written.negative) {
        dec_t minusOne;
        intrvl_t negated{};
        negated.in_qual = copy.in_qual;
        if (deccvint(-1, &minusOne) < 0 || invmuldec(&copy, &minusOne, &negated) < 0)
            return 0;
        copy = negated;
    }
    value = copy;
    updated = 1;
    null = 0;
    return 1;
}

int ITIntervalValImpl::FromDate(int year, int month, int day)
{
    if (TU_START(value.in_qual) == TU_YEAR)
        return Convert({year, month}, nullptr, "%Y:%m");
    if (null)
        return Convert({day}, nullptr, "%d");
    const float seconds = Second();
    return Convert({day, Hour(), Minute()}, &seconds, "%d:%H:%M:%S%F5");
}

int ITIntervalValImpl::FromTime(int hour, int minute, float second)
{
    if (TU_START(value.in_qual) == TU_YEAR)
        return 0;
    return Convert({Day(), hour, minute}, &second, "%d:%H:%M:%S%F5");
}
