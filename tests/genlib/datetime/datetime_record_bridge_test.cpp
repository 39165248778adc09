// DATETIME values and the locale library's broken-down time record: a value read straight into the
// record, and a parsed record stored straight into a value, give what extending through rdtextend gives,
// for every qualifier and for digits no valid value holds (randomized comparisons against that path).
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/genlib/date_env_fixture.h"
#include "genlib/datetime/dtfields.h"
#include "genlib/datetime/dtfmt.h"
#include "zodado/services/extfunc.h"

namespace {

// Every DATETIME qualifier, and words no DATETIME has.
const std::vector<int> &qualifiers()
{
    static const std::vector<int> all = [] {
        std::vector<int> out;
        for (int start = TU_YEAR; start <= TU_FRAC; start += 2)
            for (int end = start == TU_FRAC ? TU_F1 : start; end <= TU_F5; end += end < TU_SECOND ? 2 : 1)
                out.push_back(TU_DTENCODE(start, end));
        out.push_back(0);
        out.push_back(TU_ENCODE(9, TU_HOUR, TU_DAY));
        out.push_back(TU_ENCODE(7, TU_YEAR, TU_SECOND));
        return out;
    }();
    return all;
}

// A decimal of random base-100 digits: mostly below 100, sometimes not; any count, exponent and sign.
dec_t randomDigits(std::mt19937 &rng)
{
    dec_t d{};
    d.sign = static_cast<int16_t>(rng() % 8 == 0 ? 0 : 1);
    d.ndigits = static_cast<int16_t>(rng() % 12);
    d.exponent = static_cast<int16_t>(static_cast<int>(rng() % 14) - 4);
    for (int k = 0; k < DECSIZE; ++k)
        d.digits[k] = static_cast<uint8_t>(rng() % 16 == 0 ? 100 + rng() % 156 : rng() % 100);
    return d;
}

std::string bytesOf(const dec_t &d)
{
    std::string out = std::to_string(d.sign) + "/" + std::to_string(d.exponent) + "/" + std::to_string(d.ndigits) + ":";
    for (int k = 0; k < d.ndigits && k < DECSIZE; ++k)
        out.append(" ").append(std::to_string(d.digits[k]));
    return out;
}

std::string recordText(const gl_broken_time &tm)
{
    return std::to_string(tm.year) + "-" + std::to_string(tm.month) + "-" + std::to_string(tm.mday) + " " +
           std::to_string(tm.hour) + ":" + std::to_string(tm.minute) + ":" + std::to_string(tm.second) + "." +
           std::to_string(tm.fraction);
}

// Qualifiers of values to read or store beside one of the format's: its own, or one that takes no unit
// from the clock (a unit the format has and the value lacks comes from now, which may move between two
// calls), or an invalid one.
int valueQualifier(std::mt19937 &rng, int formatQual, bool valueStartsLater)
{
    const std::vector<int> &all = qualifiers();
    for (;;) {
        const int q = rng() % 3 == 0 ? all[rng() % all.size()] : formatQual;
        if (!dt::checkQual(q, false) || (valueStartsLater ? TU_START(q) >= TU_START(formatQual)
                                                           : TU_START(q) <= TU_START(formatQual)))
            return q;
    }
}

int pick(std::mt19937 &rng, std::initializer_list<int> choices)
{
    return choices.begin()[rng() % choices.size()];
}

} // namespace

// The record a value's own digits give is the record of the value extended to its own qualifier.
TEST_F(DateEnv, ValueDigitsReadAsTheirExtension)
{
    useSettings({});
    std::mt19937 rng(54);
    for (int q : qualifiers()) {
        for (int i = 0; i < 3000; ++i) {
            dec_t digits = randomDigits(rng);
            if (!dt::checkQual(q, false) || !dt::plainDigits(&digits))
                continue;
            gl_broken_time direct{}, extended{};
            dtdectotm(&direct, &digits, q);
            dec_t through{};
            ASSERT_EQ(rdtextend(&digits, q, &through, q), 0);
            dtdectotm(&extended, &through, q);
            ASSERT_EQ(recordText(direct), recordText(extended)) << q << " " << bytesOf(digits);
        }
    }
}

// Formatted text of any value, odd digits and invalid qualifiers included, is the text of the value
// extended to the format's qualifier first.
TEST_F(DateEnv, FormattedTextOfAValueIsTheTextOfItsExtension)
{
    useSettings({});
    std::mt19937 rng(4);
    for (const char *format :
         {"%Y-%m-%d %H:%M:%S", "%d.%m.%Y %H:%M:%S.%F3", "%H:%M:%S.%F5", "%m/%d", "%a %b %d %Y", "%S.%F"}) {
        const char *translated = nullptr;
        ASSERT_EQ(dt::formatInForce(format, translated, false, true), 0);
        const int qual = dt::qualOfFormat(translated);
        ASSERT_GT(qual, 0) << format;
        for (int i = 0; i < 4000; ++i) {
            dtime_t value{};
            value.dt_dec = randomDigits(rng);
            value.dt_qual = static_cast<int16_t>(valueQualifier(rng, qual, false));
            char text[128] = {};
            const int rc = dttofmtasc(&value, text, sizeof text - 1, format);
            dtime_t extended{};
            extended.dt_qual = static_cast<int16_t>(qual);
            const int extendRc = rdtextend(&value.dt_dec, value.dt_qual, &extended.dt_dec, qual);
            if (extendRc != 0) {
                ASSERT_EQ(rc, extendRc) << format << " " << value.dt_qual << " " << bytesOf(value.dt_dec);
                continue;
            }
            char expected[128] = {};
            ASSERT_EQ(rc, dttofmtasc(&extended, expected, sizeof expected - 1, format));
            ASSERT_STREQ(text, expected) << format << " " << value.dt_qual << " " << bytesOf(value.dt_dec);
        }
    }
}

// A parsed record stored into a value gives the digits (and the error) of packing it in the format's
// qualifier and extending that to the value's: fields out of range, negative, wider than their digits,
// fractions finer than the qualifier keeps, a missing year, a value of another or an invalid qualifier.
TEST_F(DateEnv, ParsedRecordStoresAsItsExtension)
{
    useSettings({});
    std::mt19937 rng(8);
    for (int q : qualifiers()) {
        if (!dt::checkQual(q, false))
            continue;
        for (int i = 0; i < 1500; ++i) {
            gl_broken_time tm{};
            tm.year = pick(rng, {-1900, -1901, -1899, 0, 126, 8099, 8100, 9000, 98100}) + static_cast<int>(rng() % 3);
            tm.month = pick(rng, {-1, 0, 5, 11, 12, 99, 150});
            tm.mday = pick(rng, {-3, 0, 1, 28, 31, 99, 100, 255});
            tm.hour = pick(rng, {-1, 0, 12, 23, 24, 99, 100});
            tm.minute = pick(rng, {-60, 0, 59, 60, 99, 100, 1000});
            tm.second = pick(rng, {-1, 0, 30, 59, 60, 100});
            tm.fraction = pick(rng, {-10, 0, 10, 123450, 999990, 1000000, 5, 120000, 123000});
            const int valueQual = valueQualifier(rng, q, true);
            dtime_t stored{}, expected{};
            stored.dt_qual = expected.dt_qual = static_cast<int16_t>(valueQual);
            const int rc = dt::recordIntoValue(&tm, q, &stored);
            dec_t digits{};
            int expectedRc = errnum::kTimeRange;
            if (tmtodtdec(&tm, &digits, q) == 0)
                expectedRc = rdtextend(&digits, q, &expected.dt_dec, valueQual);
            ASSERT_EQ(rc, expectedRc) << q << " " << valueQual << " " << recordText(tm);
            ASSERT_EQ(bytesOf(stored.dt_dec), bytesOf(expected.dt_dec))
                << q << " " << valueQual << " " << recordText(tm);
        }
    }
}

// Fields stored straight into a value's digits give pack's digits, and come back unpacked; fields that do
// not come back from plain base-100 digits (negative units, a first unit wider than its digits, later units
// of 100 or more, fractions finer than the qualifier keeps) are refused, the value untouched.
TEST_F(DateEnv, FieldsPackedStraightAreThePackOfFieldsThatComeBack)
{
    std::mt19937 rng(12);
    for (int q : qualifiers()) {
        // Words whose first field claims other digits than a DATETIME's keep pack's own layout.
        if (!dt::checkQual(q, false) || q != TU_DTENCODE(TU_START(q), TU_END(q)))
            continue;
        const dt::Qual split = dt::splitQual(q);
        for (int i = 0; i < 3000; ++i) {
            dt::DtFields f;
            for (int unit = 0; unit < dt::kUnits; ++unit)
                f.u[unit] = unit == dt::kFraction ? pick(rng, {0, 10, 12340, 12345, 99990, 100000, -10})
                                                   : pick(rng, {0, 1, 9, 59, 99, 100, 1999, 9999, 10000, -1});
            dec_t straight{};
            straight.ndigits = 77;
            const dec_t untouched = straight;
            dec_t packed{};
            dt::pack(f, split, &packed);
            const dt::DtFields back = dt::unpack(&packed, split);
            bool comesBack = true;
            for (int unit = split.first; unit <= split.last; ++unit)
                comesBack = comesBack && back.u[unit] == f.u[unit];
            if (dt::packExactly(f, split, &straight)) {
                ASSERT_TRUE(comesBack) << q;
                ASSERT_EQ(bytesOf(straight), bytesOf(packed)) << q;
            } else {
                // Refused: the fields do not come back, or only through digits no value holds.
                ASSERT_FALSE(comesBack && dt::plainDigits(&packed)) << q;
                ASSERT_EQ(std::memcmp(&straight, &untouched, sizeof straight), 0) << q;
            }
        }
    }
}

// Parsed text whose fields pack straight is checked on its fields: for DATETIME and INTERVAL words (first
// fields of every width, either sign) the straight pack is the general one and the fields' check answers
// as the packed value's.
TEST_F(DateEnv, FieldsPackedStraightCheckAsTheirPackedValue)
{
    std::mt19937 rng(21);
    std::vector<std::pair<int, bool>> words;
    for (int q : qualifiers())
        words.emplace_back(q, true);
    for (int width : {1, 2, 5, 9})
        for (int start = TU_YEAR; start <= TU_FRAC; start += 2)
            for (int end = start == TU_FRAC ? TU_F1 : start; end <= TU_F5; end += end < TU_SECOND ? 2 : 1)
                words.emplace_back(TU_IENCODE(width, start, end), false);
    for (const auto &[q, isDatetime] : words) {
        const dt::Qual split = dt::splitQual(q);
        // Text never packs into a word whose first field claims no digits: the reader refuses them all.
        if (!dt::checkQual(q, !isDatetime) || (split.first != dt::kFraction && split.firstDigits <= 0))
            continue;
        for (int i = 0; i < 3000; ++i) {
            dt::DtFields f;
            for (int unit = 0; unit < dt::kUnits; ++unit)
                f.u[unit] = unit == dt::kFraction ? pick(rng, {0, 10, 12340, 99990, 99999})
                                                   : pick(rng, {0, 1, 2, 12, 13, 23, 24, 28, 29, 30, 31, 59, 60,
                                                                99, 1900, 2000, 2023, 9999, 123456789});
            f.negative = !isDatetime && rng() % 2 == 0;
            dec_t straight{}, packed{};
            if (!dt::packExactly(f, split, &straight))
                continue;
            dt::pack(f, split, &packed);
            ASSERT_EQ(bytesOf(straight), bytesOf(packed)) << q;
            std::string fields;
            for (int unit = split.first; unit <= split.last; ++unit)
                fields.append(" ").append(std::to_string(f.u[unit]));
            ASSERT_EQ(dt::checkFields(f, split, isDatetime), chk_dtinv(&packed, q, isDatetime ? 1 : 0))
                << q << fields << (f.negative ? " negative" : "");
        }
    }
}
