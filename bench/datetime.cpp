// DATE and DATETIME text and DATETIME arithmetic beside glibc's strftime/strptime and std::chrono on the
// same values. After the runs it prints, per operation, the time of each (the fastest repetition with
// --benchmark_repetitions) and the ratio ours / theirs (below 1: ours is faster).
//
// The pairs: DATE to and from "mm/dd/yyyy" text against strftime/strptime "%m/%d/%Y"; DATETIME YEAR TO
// SECOND to and from its standard text against strftime/strptime "%Y-%m-%d %H:%M:%S", and by the format
// "%d.%m.%Y %H:%M:%S" against strftime/strptime with the same format; a DATETIME plus an
// INTERVAL DAY TO SECOND against std::chrono (sys_seconds plus seconds, split back into a calendar date
// and a time of day, which is what the DATETIME sum delivers). Both sides run in the "C" conventions
// (DBDATE unset: mdy4/); before the runs both write every sample, and each C library run's label says
// whether the texts agree.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "datetime.h"
#include "support/ratio_reporter.h"

namespace {

// Each loop walks the samples by i++ % ValueCount, so both sides of a pair meet the same values in
// the same order. As a power of two it keeps the index cheap, and the cycle stays unbroken even if
// size_t wraps.
constexpr size_t ValueCount = 1024;
constexpr int YearToSecond = TU_DTENCODE(TU_YEAR, TU_SECOND);
// The leading day field gets 5 digits; the spans built below reach 999 days, so they fit.
constexpr int DayToSecond = TU_IENCODE(5, TU_DAY, TU_SECOND);

// One value in every form the benchmarks need. The forms must describe the same instant, or a pair
// would be timed on different work; makeSamples fills them all from one set of random numbers.
struct Sample {
    // Only the six calendar and clock fields are filled. The weekday and day of the year stay
    // zero, which is enough because none of the formats used here prints them.
    std::tm tm{};            // the value as the C library's record
    std::string dateText;    // mm/dd/yyyy
    std::string stampText;   // yyyy-mm-dd hh:mm:ss
    int32_t date = 0;
    dtime_t stamp{};
    std::chrono::sys_seconds seconds{};
    intrvl_t span{};
    std::chrono::seconds spanSeconds{};
};

// The seed is fixed, so every run of the program times the same values. The draws are made in a
// fixed order; adding, dropping or moving one changes all the values after it.
std::vector<Sample> makeSamples()
{
    std::mt19937_64 rng(16);
    std::vector<Sample> out(ValueCount);
    for (Sample &s : out) {
        // Years run from 1900 to 2099, so samples fall on both sides of the 1970 epoch of
        // sys_seconds.
        const int year = 1900 + static_cast<int>(rng() % 200), month = 1 + static_cast<int>(rng() % 12);
        // Days stop at 28, which makes every combination a real date, February included, without a
        // look at the month's length.
        const int day = 1 + static_cast<int>(rng() % 28);
        const int hour = static_cast<int>(rng() % 24), minute = static_cast<int>(rng() % 60);
        const int second = static_cast<int>(rng() % 60);
        char text[64];
        std::snprintf(text, sizeof text, "%02d/%02d/%04d", month, day, year);
        s.dateText = text;
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
        s.stampText = text;
        // The C record counts years from 1900 and months from 0: March 2024 is stored as 124 and
        // 2.
        s.tm.tm_year = year - 1900;
        s.tm.tm_mon = month - 1;
        s.tm.tm_mday = day;
        s.tm.tm_hour = hour;
        s.tm.tm_min = minute;
        s.tm.tm_sec = second;
        rstrdate(s.dateText.c_str(), &s.date);
        // The qualifier is an input to dtcvasc, naming the fields the text holds, so it is set
        // before the call.
        s.stamp.dt_qual = YearToSecond;
        dtcvasc(s.stampText.c_str(), &s.stamp);
        using namespace std::chrono;
        // The year type needs its full name here because the local int year hides the one the
        // using directive brings in.
        s.seconds = sys_days{std::chrono::year{year} / month / day} + hours{hour} + minutes{minute} +
                    std::chrono::seconds{second};
        // Up to 999 days and 23 hours, with minutes and seconds fixed at 17:42. Many sums
        // therefore carry through every field: 23:50:30 plus 0 05:17:42 gives 05:08:12 on the next
        // day.
        const int spanDays = static_cast<int>(rng() % 1000), spanHours = static_cast<int>(rng() % 24);
        std::snprintf(text, sizeof text, "%d %02d:17:42", spanDays, spanHours);
        s.span.in_qual = DayToSecond;
        incvasc(text, &s.span);
        // The same span as one count of seconds, the form in which std::chrono adds it.
        s.spanSeconds = days{spanDays} + hours{spanHours} + minutes{17} + std::chrono::seconds{42};
    }
    return out;
}

// Built on the first call and shared read-only from then on. The call inside the timed loops costs
// only the check that the static exists, and both sides of a pair pay it.
const std::vector<Sample> &samples()
{
    static const std::vector<Sample> all = makeSamples();
    return all;
}

// How many samples ours writes differently from the C library, by the two writers given; the label of
// the C library's run.
template <typename Ours, typename Libc>
void labelAgreement(benchmark::State &state, Ours ours, Libc libc)
{
    size_t differ = 0;
    std::string example;
    for (const Sample &s : samples()) {
        // Cleared for every sample, so a writer that leaves its buffer untouched is compared as
        // empty text and not as the previous sample's.
        char a[128] = {}, b[128] = {};
        ours(s, a);
        libc(s, b);
        // The count rises only when the texts differ, and its old value is tested, so the example
        // kept is the first mismatch.
        if (std::strcmp(a, b) != 0 && differ++ == 0)
            example = std::string(a) + " / " + b;
    }
    state.SetLabel(differ == 0 ? "same text" : std::to_string(differ) + " samples differ, e.g. " + example);
}

void Ours_DateToText(benchmark::State &state)
{
    char text[1024];
    size_t i = 0;
    for (auto _ : state) {
        rdatestr(samples()[i++ % ValueCount].date, text);
        // Makes the buffer count as used, so the compiler cannot drop the writing as dead work.
        benchmark::DoNotOptimize(text);
    }
}

void Libc_DateToText(benchmark::State &state)
{
    char text[64];
    size_t i = 0;
    for (auto _ : state) {
        std::strftime(text, sizeof text, "%m/%d/%Y", &samples()[i++ % ValueCount].tm);
        benchmark::DoNotOptimize(text);
    }
    // This runs after the timed loop has ended, so the check adds nothing to the measured time.
    // Ours writes s.date, which rstrdate read from text, so a difference can come from either the
    // reading or the writing.
    labelAgreement(state, [](const Sample &s, char *out) { rdatestr(s.date, out); },
                   [](const Sample &s, char *out) { std::strftime(out, 64, "%m/%d/%Y", &s.tm); });
}

void Ours_DateFromText(benchmark::State &state)
{
    int32_t date;
    size_t i = 0;
    for (auto _ : state) {
        rstrdate(samples()[i++ % ValueCount].dateText.c_str(), &date);
        benchmark::DoNotOptimize(date);
    }
}

void Libc_DateFromText(benchmark::State &state)
{
    std::tm tm{};
    size_t i = 0;
    for (auto _ : state) {
        strptime(samples()[i++ % ValueCount].dateText.c_str(), "%m/%d/%Y", &tm);
        benchmark::DoNotOptimize(tm);
    }
    // An int32_t and a tm cannot be compared directly, so each side reads the text and writes its
    // result back with its own writer.
    labelAgreement(state,
                   [](const Sample &s, char *out) {
                       int32_t date = 0;
                       rstrdate(s.dateText.c_str(), &date);
                       rdatestr(date, out);
                   },
                   [](const Sample &s, char *out) {
                       std::tm back{};
                       strptime(s.dateText.c_str(), "%m/%d/%Y", &back);
                       std::strftime(out, 64, "%m/%d/%Y", &back);
                   });
}

void Ours_DatetimeToText(benchmark::State &state)
{
    char text[64];
    size_t i = 0;
    for (auto _ : state) {
        // The cast only satisfies the non-const parameter. The samples are shared by all runs, so
        // a callee that changed the stamp would change the input of later ones.
        dttoasc(const_cast<dtime_t *>(&samples()[i++ % ValueCount].stamp), text);
        benchmark::DoNotOptimize(text);
    }
}

void Libc_DatetimeToText(benchmark::State &state)
{
    char text[64];
    size_t i = 0;
    for (auto _ : state) {
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &samples()[i++ % ValueCount].tm);
        benchmark::DoNotOptimize(text);
    }
    labelAgreement(state, [](const Sample &s, char *out) { dttoasc(const_cast<dtime_t *>(&s.stamp), out); },
                   [](const Sample &s, char *out) { std::strftime(out, 64, "%Y-%m-%d %H:%M:%S", &s.tm); });
}

void Ours_DatetimeFromText(benchmark::State &state)
{
    dtime_t dt{};
    // Set once for the whole loop: every text has the same fields, and dt is reused as the target
    // of each conversion.
    dt.dt_qual = YearToSecond;
    size_t i = 0;
    for (auto _ : state) {
        dtcvasc(samples()[i++ % ValueCount].stampText.c_str(), &dt);
        benchmark::DoNotOptimize(dt);
    }
}

void Libc_DatetimeFromText(benchmark::State &state)
{
    std::tm tm{};
    size_t i = 0;
    for (auto _ : state) {
        strptime(samples()[i++ % ValueCount].stampText.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
        benchmark::DoNotOptimize(tm);
    }
    // A round trip on both sides, as for DATE: read the standard text, then write it again.
    labelAgreement(state,
                   [](const Sample &s, char *out) {
                       dtime_t dt{};
                       dt.dt_qual = YearToSecond;
                       dtcvasc(s.stampText.c_str(), &dt);
                       dttoasc(&dt, out);
                   },
                   [](const Sample &s, char *out) {
                       std::tm back{};
                       strptime(s.stampText.c_str(), "%Y-%m-%d %H:%M:%S", &back);
                       std::strftime(out, 64, "%Y-%m-%d %H:%M:%S", &back);
                   });
}

// Formatted text: the DATETIME by a %-format of the caller against strftime/strptime with the same one.
constexpr char kFormatted[] = "%d.%m.%Y %H:%M:%S";

void Ours_FormattedDatetimeToText(benchmark::State &state)
{
    char text[64];
    size_t i = 0;
    for (auto _ : state) {
        dttofmtasc(const_cast<dtime_t *>(&samples()[i++ % ValueCount].stamp), text, sizeof text - 1, kFormatted);
        benchmark::DoNotOptimize(text);
    }
}

void Libc_FormattedDatetimeToText(benchmark::State &state)
{
    char text[64];
    size_t i = 0;
    for (auto _ : state) {
        std::strftime(text, sizeof text, kFormatted, &samples()[i++ % ValueCount].tm);
        benchmark::DoNotOptimize(text);
    }
    // The size is spelled out as 63 because out is a pointer here and sizeof would give the
    // pointer's size; it matches the sizeof text - 1 of the timed loop.
    labelAgreement(state, [](const Sample &s, char *out) { dttofmtasc(const_cast<dtime_t *>(&s.stamp), out, 63, kFormatted); },
                   [](const Sample &s, char *out) { std::strftime(out, 64, kFormatted, &s.tm); });
}

// The input of both readers of formatted text, in the order of samples(). strftime writes it once,
// so both sides parse identical strings.
const std::vector<std::string> &formattedTexts()
{
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        for (const Sample &s : samples()) {
            char text[64];
            std::strftime(text, sizeof text, kFormatted, &s.tm);
            out.emplace_back(text);
        }
        return out;
    }();
    return texts;
}

void Ours_FormattedDatetimeFromText(benchmark::State &state)
{
    dtime_t dt{};
    dt.dt_qual = YearToSecond;
    size_t i = 0;
    for (auto _ : state) {
        dtcvfmtasc(formattedTexts()[i++ % ValueCount].c_str(), kFormatted, &dt);
        benchmark::DoNotOptimize(dt);
    }
}

void Libc_FormattedDatetimeFromText(benchmark::State &state)
{
    std::tm tm{};
    size_t i = 0;
    for (auto _ : state) {
        strptime(formattedTexts()[i++ % ValueCount].c_str(), kFormatted, &tm);
        benchmark::DoNotOptimize(tm);
    }
    // Ours reads the formatted text but writes the standard one, so the formatted writer plays no
    // part in the check. The reference is the sample's own record, not one read back by strptime.
    labelAgreement(state,
                   [](const Sample &s, char *out) {
                       dtime_t dt{};
                       dt.dt_qual = YearToSecond;
                       char text[64];
                       // The writer is handed a sample without its index, so the text is made
                       // again instead of being looked up in formattedTexts().
                       std::strftime(text, sizeof text, kFormatted, &s.tm);
                       dtcvfmtasc(text, kFormatted, &dt);
                       dttoasc(&dt, out);
                   },
                   [](const Sample &s, char *out) { std::strftime(out, 64, "%Y-%m-%d %H:%M:%S", &s.tm); });
}

void Ours_DatetimePlusInterval(benchmark::State &state)
{
    dtime_t out{};
    size_t i = 0;
    for (auto _ : state) {
        const Sample &s = samples()[i++ % ValueCount];
        dtaddinv(const_cast<dtime_t *>(&s.stamp), const_cast<intrvl_t *>(&s.span), &out);
        benchmark::DoNotOptimize(out);
    }
}

// The addition itself is a single integer sum; most of the work is splitting the result into the
// calendar date and time of day that a DATETIME sum holds. This pair compares no texts and sets no
// label.
void Chrono_DatetimePlusInterval(benchmark::State &state)
{
    using namespace std::chrono;
    size_t i = 0;
    for (auto _ : state) {
        const Sample &s = samples()[i++ % ValueCount];
        const sys_seconds sum = s.seconds + s.spanSeconds;
        // floor rounds down also before 1970, which keeps the time of day from going negative.
        // 1969-12-31 18:00:00 is -21600 seconds: floor gives day -1 and leaves 64800 seconds, 18
        // hours, where truncation would give day 0 and minus 6 hours.
        const sys_days day = floor<days>(sum);
        const year_month_day ymd{day};
        const hh_mm_ss<seconds> time{sum - day};
        // Both parts are marked as used; otherwise the compiler could remove the split and leave
        // only the addition.
        benchmark::DoNotOptimize(ymd);
        benchmark::DoNotOptimize(time);
    }
}

// The two sides of a pair are registered next to each other. The function names become the run
// names by which main pairs the results, so a rename here must be repeated there.
BENCHMARK(Ours_DateToText);
BENCHMARK(Libc_DateToText);
BENCHMARK(Ours_DateFromText);
BENCHMARK(Libc_DateFromText);
BENCHMARK(Ours_DatetimeToText);
BENCHMARK(Libc_DatetimeToText);
BENCHMARK(Ours_DatetimeFromText);
BENCHMARK(Libc_DatetimeFromText);
BENCHMARK(Ours_FormattedDatetimeToText);
BENCHMARK(Libc_FormattedDatetimeToText);
BENCHMARK(Ours_FormattedDatetimeFromText);
BENCHMARK(Libc_FormattedDatetimeFromText);
BENCHMARK(Ours_DatetimePlusInterval);
BENCHMARK(Chrono_DatetimePlusInterval);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // The values and their texts are made before any run is timed.
    benchmark::DoNotOptimize(samples().size() + formattedTexts().size());
    // The reporter collects the times while the benchmarks run, so the ratios can be printed only
    // after RunSpecifiedBenchmarks returns.
    tsnbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios("ours ns", "theirs ns",
                         {{"DateToText", "Ours_DateToText", "Libc_DateToText"},
                          {"DateFromText", "Ours_DateFromText", "Libc_DateFromText"},
                          {"DatetimeToText", "Ours_DatetimeToText", "Libc_DatetimeToText"},
                          {"DatetimeFromText", "Ours_DatetimeFromText", "Libc_DatetimeFromText"},
                          {"FormattedDatetimeToText", "Ours_FormattedDatetimeToText", "Libc_FormattedDatetimeToText"},
                          {"FormattedDatetimeFromText", "Ours_FormattedDatetimeFromText",
                           "Libc_FormattedDatetimeFromText"},
                          {"DatetimePlusInterval", "Ours_DatetimePlusInterval", "Chrono_DatetimePlusInterval"}});
    benchmark::Shutdown();
    return 0;
}
