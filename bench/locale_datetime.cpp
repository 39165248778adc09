// The locale library's date-time text beside glibc's strftime and strptime on the same values: numbers
// only ("%Y-%m-%d %H:%M:%S") and names ("%a %d %B %Y"), both ways. Ours runs in a generated locale
// object (RIRAVAROVIR/rir/lc11/<name>, the name from TSN_BENCH_LCO, default en_us/0333.lco, en_US in
// ISO-8859-1; en_us/e01c.lco is the same in UTF-8), glibc in the same locale (en_US.ISO-8859-1,
// TSN_BENCH_GLIBC_LOCALE names another) compiled with localedef into a scratch LOCPATH. Before the runs
// both sides write and read every sample, and each C library run's label says whether they agree. After
// the runs it prints, per operation, the time of each and the ratio ours / theirs (below 1: ours is
// faster).
#include <benchmark/benchmark.h>

#include <locale.h>

#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "support/bench_locale.h"
#include "support/glibc_locale.h"
#include "support/ratio_reporter.h"
#include "zodado/datetime/dttime.h"
#include "zodado/services/libsvc.h"

namespace {

constexpr size_t ValueCount = 1024;
constexpr const char *NumbersFormat = "%Y-%m-%d %H:%M:%S";
constexpr const char *NamesFormat = "%a %d %B %Y";

gl_locale_obj *locale()
{
    static gl_locale_obj *const loc = loadBenchLocale(GL_LC_TIME);
    return loc;
}

struct Sample {
    std::tm tm{};
    gl_broken_time time{};
    std::string numbers, names;         // the C library's text
    std::string oursNumbers, oursNames; // ours
    bool numbersRead = false, namesRead = false; // ours reads the C library's text back to the value
};

bool sameFields(const gl_broken_time &t, const std::tm &tm, bool clock)
{
    return t.year == tm.tm_year && t.month == tm.tm_mon && t.mday == tm.tm_mday &&
           (!clock || (t.hour == tm.tm_hour && t.minute == tm.tm_min && t.second == tm.tm_sec));
}

std::vector<Sample> makeSamples()
{
    std::mt19937_64 rng(16);
    std::vector<Sample> out(ValueCount);
    for (Sample &s : out) {
        s.tm.tm_year = static_cast<int>(rng() % 200);
        s.tm.tm_mon = static_cast<int>(rng() % 12);
        s.tm.tm_mday = 1 + static_cast<int>(rng() % 28);
        s.tm.tm_hour = static_cast<int>(rng() % 24);
        s.tm.tm_min = static_cast<int>(rng() % 60);
        s.tm.tm_sec = static_cast<int>(rng() % 60);
        std::tm normal = s.tm;
        timegm(&normal); // weekday and day of year
        s.tm = normal;
        s.time.year = s.tm.tm_year, s.time.month = s.tm.tm_mon, s.time.mday = s.tm.tm_mday;
        s.time.hour = s.tm.tm_hour, s.time.minute = s.tm.tm_min, s.time.second = s.tm.tm_sec;
        s.time.wday = s.tm.tm_wday, s.time.yday = s.tm.tm_yday;
        char text[128];
        const locale_t old = uselocale(tsnbench::glibcLocale()); // nullptr leaves the locale as it is
        std::strftime(text, sizeof text, NumbersFormat, &s.tm);
        s.numbers = text;
        std::strftime(text, sizeof text, NamesFormat, &s.tm);
        s.names = text;
        uselocale(old);
        if (locale() != nullptr) {
            gl_broken_time t = s.time;
            gl_mbsftime(locale(), text, sizeof text, NumbersFormat, &t);
            s.oursNumbers = text;
            gl_mbsftime(locale(), text, sizeof text, NamesFormat, &t);
            s.oursNames = text;
            gl_broken_time back{};
            s.numbersRead = gl_mbsptime(locale(), s.numbers.c_str(), NumbersFormat, &back, 'R') != nullptr &&
                            sameFields(back, s.tm, true);
            back = gl_broken_time{};
            s.namesRead = gl_mbsptime(locale(), s.names.c_str(), NamesFormat, &back, 'R') != nullptr &&
                          sameFields(back, s.tm, false);
        }
    }
    return out;
}

const std::vector<Sample> &samples()
{
    static const std::vector<Sample> all = makeSamples();
    return all;
}

void ours_format(benchmark::State &state, const char *format)
{
    if (locale() == nullptr) {
        state.SkipWithError("no locale object file: set RIRAVAROVIR to the staged tree");
        return;
    }
    char text[128];
    size_t i = 0;
    for (auto _ : state) {
        gl_broken_time t = samples()[i++ % ValueCount].time;
        benchmark::DoNotOptimize(gl_mbsftime(locale(), text, sizeof text, format, &t));
        benchmark::DoNotOptimize(text);
    }
}

// The C library's runs: in its compiled locale, labelled with whether both sides agree on every sample.
void labelAgreement(benchmark::State &state, bool names, bool parse)
{
    size_t differ = 0;
    for (const Sample &s : samples()) {
        const bool agree = parse ? (names ? s.namesRead : s.numbersRead)
                                 : (names ? s.oursNames == s.names : s.oursNumbers == s.numbers);
        differ += agree ? 0 : 1;
    }
    const Sample &first = samples()[0];
    state.SetLabel(differ == 0 ? (names ? first.names : first.numbers)
                               : std::to_string(differ) + " samples differ, e.g. " +
                                     (names ? first.oursNames + " / " + first.names
                                            : first.oursNumbers + " / " + first.numbers));
}

void libc_format(benchmark::State &state, const char *format)
{
    if (!tsnbench::haveGlibcLocale(state))
        return;
    const locale_t old = uselocale(tsnbench::glibcLocale());
    char text[128];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::strftime(text, sizeof text, format, &samples()[i++ % ValueCount].tm));
        benchmark::DoNotOptimize(text);
    }
    uselocale(old);
    labelAgreement(state, format == NamesFormat, false);
}

void ours_parse(benchmark::State &state, const char *format, std::string Sample::*text)
{
    if (locale() == nullptr) {
        state.SkipWithError("no locale object file: set RIRAVAROVIR to the staged tree");
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        gl_broken_time t{};
        benchmark::DoNotOptimize(gl_mbsptime(locale(), (samples()[i++ % ValueCount].*text).c_str(), format, &t, 'R'));
        benchmark::DoNotOptimize(t);
    }
}

void libc_parse(benchmark::State &state, const char *format, std::string Sample::*text)
{
    if (!tsnbench::haveGlibcLocale(state))
        return;
    const locale_t old = uselocale(tsnbench::glibcLocale());
    size_t i = 0;
    for (auto _ : state) {
        std::tm tm{};
        benchmark::DoNotOptimize(strptime((samples()[i++ % ValueCount].*text).c_str(), format, &tm));
        benchmark::DoNotOptimize(tm);
    }
    uselocale(old);
    labelAgreement(state, format == NamesFormat, true);
}

void Ours_FormatNumbers(benchmark::State &state) { ours_format(state, NumbersFormat); }
void Libc_FormatNumbers(benchmark::State &state) { libc_format(state, NumbersFormat); }
void Ours_FormatNames(benchmark::State &state) { ours_format(state, NamesFormat); }
void Libc_FormatNames(benchmark::State &state) { libc_format(state, NamesFormat); }
void Ours_ParseNumbers(benchmark::State &state) { ours_parse(state, NumbersFormat, &Sample::numbers); }
void Libc_ParseNumbers(benchmark::State &state) { libc_parse(state, NumbersFormat, &Sample::numbers); }
void Ours_ParseNames(benchmark::State &state) { ours_parse(state, NamesFormat, &Sample::names); }
void Libc_ParseNames(benchmark::State &state) { libc_parse(state, NamesFormat, &Sample::names); }

BENCHMARK(Ours_FormatNumbers);
BENCHMARK(Libc_FormatNumbers);
BENCHMARK(Ours_FormatNames);
BENCHMARK(Libc_FormatNames);
BENCHMARK(Ours_ParseNumbers);
BENCHMARK(Libc_ParseNumbers);
BENCHMARK(Ours_ParseNames);
BENCHMARK(Libc_ParseNames);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // The values, their texts and glibc's compiled locale are made before any run is timed.
    benchmark::DoNotOptimize(samples().size());
    tsnbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios("ours ns", "glibc ns",
                         {{"FormatNumbers", "Ours_FormatNumbers", "Libc_FormatNumbers"},
                          {"FormatNames", "Ours_FormatNames", "Libc_FormatNames"},
                          {"ParseNumbers", "Ours_ParseNumbers", "Libc_ParseNumbers"},
                          {"ParseNames", "Ours_ParseNames", "Libc_ParseNames"}});
    benchmark::Shutdown();
    return 0;
}
