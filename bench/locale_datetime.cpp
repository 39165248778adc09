// The locale library's date-time text beside glibc's strftime and strptime on the same values: numbers
// only ("%Y-%m-%d %H:%M:%S") and names ("%a %d %B %Y"), both ways. Ours runs in a generated locale
// object (RIRAVAROVIR/rir/lc11/<name>, the name from TSN_BENCH_LCO, default en_us/0333.lco, en_US in
// ISO-8859-1; en_us/e01c.lco is the same in UTF-8), glibc in the same locale (en_US.ISO-8859-1,
// TSN_BENCH_GLIBC_LOCALE names another) compiled with localedef into a scratch LOCPATH. Before the runs
// both sides write and read every sample, and each C library run's label says whether they agree. After
// the runs it prints, per operation, the time of each and the ratio ours / theirs (below 1: ours is
// faster); with --instructions (given last) also each side's instructions per call, counted by callgrind
// in a child run of this program (--count-passes) over one pass of the 1024 samples for each.
#include <benchmark/benchmark.h>

#include <locale.h>

#include <cstring>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/bench_locale.h"
#include "support/glibc_locale.h"
#include "support/pass_instructions.h"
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

// The counted passes: each benchmark's work once over the samples, in a call of countedPass that the
// child's counts are dumped before (the C library's in its locale, set around the pass).
[[gnu::noinline]] void countedPass(void (*pass)(const char *, std::string Sample::*), const char *format,
                                   std::string Sample::*text)
{
    pass(format, text);
}

void oursFormatPass(const char *format, std::string Sample::*)
{
    char text[128];
    for (const Sample &s : samples()) {
        gl_broken_time t = s.time;
        benchmark::DoNotOptimize(gl_mbsftime(locale(), text, sizeof text, format, &t));
        benchmark::DoNotOptimize(text);
    }
}

void libcFormatPass(const char *format, std::string Sample::*)
{
    char text[128];
    for (const Sample &s : samples()) {
        benchmark::DoNotOptimize(std::strftime(text, sizeof text, format, &s.tm));
        benchmark::DoNotOptimize(text);
    }
}

void oursParsePass(const char *format, std::string Sample::*text)
{
    for (const Sample &s : samples()) {
        gl_broken_time t{};
        benchmark::DoNotOptimize(gl_mbsptime(locale(), (s.*text).c_str(), format, &t, 'R'));
        benchmark::DoNotOptimize(t);
    }
}

void libcParsePass(const char *format, std::string Sample::*text)
{
    for (const Sample &s : samples()) {
        std::tm tm{};
        benchmark::DoNotOptimize(strptime((s.*text).c_str(), format, &tm));
        benchmark::DoNotOptimize(tm);
    }
}

void noPass(const char *, std::string Sample::*) {}

struct CountedRun {
    const char *name; // the benchmark's
    void (*pass)(const char *, std::string Sample::*);
    const char *format;
    std::string Sample::*text;
    bool libc;
};

const CountedRun CountedRuns[] = {
    {"Ours_FormatNumbers", oursFormatPass, NumbersFormat, nullptr, false},
    {"Libc_FormatNumbers", libcFormatPass, NumbersFormat, nullptr, true},
    {"Ours_FormatNames", oursFormatPass, NamesFormat, nullptr, false},
    {"Libc_FormatNames", libcFormatPass, NamesFormat, nullptr, true},
    {"Ours_ParseNumbers", oursParsePass, NumbersFormat, &Sample::numbers, false},
    {"Libc_ParseNumbers", libcParsePass, NumbersFormat, &Sample::numbers, true},
    {"Ours_ParseNames", oursParsePass, NamesFormat, &Sample::names, false},
    {"Libc_ParseNames", libcParsePass, NamesFormat, &Sample::names, true},
};

// The child's work: each pass once uncounted (first calls bind library functions and touch the
// locale's tables), then each counted, then the empty pass that closes the last count.
void runCountedPasses()
{
    for (int counted = 0; counted <= 1; ++counted)
        for (const CountedRun &run : CountedRuns) {
            const locale_t old = run.libc ? uselocale(tsnbench::glibcLocale()) : nullptr;
            if (counted)
                countedPass(run.pass, run.format, run.text);
            else
                run.pass(run.format, run.text);
            if (run.libc)
                uselocale(old);
        }
    countedPass(noPass, nullptr, nullptr);
}

std::map<std::string, double> instructionsPerCall(const char *self)
{
    const std::vector<double> counts = tsnbench::instructionsOfCalls(self, {"--count-passes"}, "*countedPass*");
    std::map<std::string, double> out;
    if (counts.size() < std::size(CountedRuns))
        return out;
    for (size_t i = 0; i < std::size(CountedRuns); ++i)
        out[CountedRuns[i].name] = counts[i] / ValueCount;
    return out;
}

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
    const bool countPasses = argc > 1 && std::strcmp(argv[argc - 1], "--count-passes") == 0;
    const bool countInstructions = argc > 1 && std::strcmp(argv[argc - 1], "--instructions") == 0;
    if (countPasses || countInstructions)
        --argc;
    benchmark::Initialize(&argc, argv);
    // The values, their texts and glibc's compiled locale are made before any run is timed.
    benchmark::DoNotOptimize(samples().size());
    if (countPasses) {
        if (locale() == nullptr || tsnbench::glibcLocale() == nullptr)
            return 1;
        runCountedPasses();
        return 0;
    }
    tsnbench::RatioReporter reporter;
    if (countInstructions) {
        std::map<std::string, double> counts = instructionsPerCall(argv[0]);
        if (counts.empty())
            std::fprintf(stderr, "the instructions could not be counted (is valgrind on the PATH?)\n");
        reporter.setInstructions(std::move(counts));
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios("ours ns", "glibc ns",
                         {{"FormatNumbers", "Ours_FormatNumbers", "Libc_FormatNumbers"},
                          {"FormatNames", "Ours_FormatNames", "Libc_FormatNames"},
                          {"ParseNumbers", "Ours_ParseNumbers", "Libc_ParseNumbers"},
                          {"ParseNames", "Ours_ParseNames", "Libc_ParseNames"}});
    benchmark::Shutdown();
    return 0;
}
