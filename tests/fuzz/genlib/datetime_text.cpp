// Fuzz target for the standard DATETIME and INTERVAL text and the DATE text: any bytes must parse or be
// refused, a parsed value must write the text it reads back to the same value, and sums and
// conversions of parsed values must succeed or fail cleanly.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "datetime.h"

namespace {

// Aborting makes a broken rule show up as a crash the fuzzer reports, and unlike assert it stays
// active under NDEBUG.
void require(bool condition)
{
    if (!condition)
        std::abort();
}

constexpr int kQualifiers[] = {
    TU_DTENCODE(TU_YEAR, TU_SECOND), TU_DTENCODE(TU_YEAR, TU_F5),   TU_DTENCODE(TU_YEAR, TU_DAY),
    TU_DTENCODE(TU_MONTH, TU_DAY),   TU_DTENCODE(TU_HOUR, TU_F3),   TU_ENCODE(3, TU_FRAC, TU_F3),
    TU_DTENCODE(TU_DAY, TU_DAY),     TU_DTENCODE(TU_YEAR, TU_YEAR),
};
constexpr int kIntervals[] = {
    TU_IENCODE(9, TU_DAY, TU_F5), TU_IENCODE(5, TU_DAY, TU_HOUR), TU_IENCODE(9, TU_YEAR, TU_MONTH),
    TU_IENCODE(2, TU_MONTH, TU_MONTH), TU_IENCODE(9, TU_SECOND, TU_F2), TU_ENCODE(3, TU_FRAC, TU_F3),
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 256)
        return 0;
    // The readers take a C string, so they see the text only up to its first zero byte.
    const std::string text(reinterpret_cast<const char *>(data), size);

    // One slot for each entry of kQualifiers, kept after this loop because the interval loop below
    // adds to and subtracts from these values.
    dtime_t parsed[sizeof kQualifiers / sizeof kQualifiers[0]] = {};
    for (size_t i = 0; i < sizeof kQualifiers / sizeof kQualifiers[0]; ++i) {
        dtime_t &dt = parsed[i];
        dt.dt_qual = static_cast<int16_t>(kQualifiers[i]);
        // Null values are skipped along with refused text, so the round trip below runs on real
        // values only.
        if (dtcvasc(text.c_str(), &dt) != 0 || dt.dt_dec.sign == DECPOSNULL)
            continue;
        char out[64];
        require(dttoasc(&dt, out) == 0);
        dtime_t back{};
        back.dt_qual = dt.dt_qual;
        require(dtcvasc(out, &back) == 0);
        // Compares the numbers and not the text, since the input may be spelled differently from
        // what dttoasc writes.
        require(deccmp(&dt.dt_dec, &back.dt_dec) == 0);
        int32_t date;
        rdttodate(&dt.dt_dec, dt.dt_qual, &date);
    }
    for (int qual : kIntervals) {
        intrvl_t iv{};
        iv.in_qual = static_cast<int16_t>(qual);
        if (incvasc(text.c_str(), &iv) != 0 || iv.in_dec.sign == DECPOSNULL)
            continue;
        char out[64];
        require(intoasc(&iv, out) == 0);
        intrvl_t back{};
        back.in_qual = iv.in_qual;
        require(incvasc(out, &back) == 0);
        // A zero interval has no digits, so two of them count as equal whatever deccmp says of
        // them.
        require(deccmp(&iv.in_dec, &back.in_dec) == 0 || (iv.in_dec.ndigits == 0 && back.in_dec.ndigits == 0));
        for (dtime_t &dt : parsed) {
            if (dt.dt_qual == 0 || dt.dt_dec.sign == DECPOSNULL)
                continue;
            dtime_t sum{};
            // A sum may fall outside the range of its qualifier, so the status is ignored and only
            // a crash or hang counts.
            dtaddinv(&dt, &iv, &sum);
            dtsubinv(&dt, &iv, &sum);
        }
        // Pairs every interval with every qualifier, including year-month with day-time, which do
        // not convert. Zero-filling converted gives invdivinv defined contents to read even when
        // invextend refuses.
        for (int other : kIntervals) {
            intrvl_t converted{};
            converted.in_qual = static_cast<int16_t>(other);
            invextend(&iv, &converted);
            double ratio;
            invdivinv(&iv, &converted, &ratio);
            invmuldbl(&iv, 2.5, &converted);
        }
    }

    int32_t date;
    if (rstrdate(text.c_str(), &date) == 0 && date != TSN_DATE_NULL) {
        char out[1024];
        require(rdatestr(date, out) == 0);
        int32_t back;
        // back has no initial value; the && reads it only once rstrdate has succeeded.
        require(rstrdate(out, &back) == 0 && back == date);
    }
    return 0;
}
