// The locale library's number and money text beside the C library on the same values: a double to text
// ("%.2f" grouped by the locale beside snprintf "%.2f"), text to a double (gl_mbspnum "%f" beside strtod),
// and money both ways (gl_mbsfmon and gl_mbspmon "%n" beside glibc's strfmon_l and strtod). Ours runs in a
// generated locale object (RIRAVAROVIR/rir/lc11/<name>, the name from TSN_BENCH_LCO, default
// en_us/0333.lco), snprintf and strtod in the "C" locale, and strfmon_l in the same locale (en_US in
// ISO-8859-1, TSN_BENCH_GLIBC_LOCALE names another) compiled with localedef into a scratch LOCPATH, so
// that both sides write the same money text ("-$1,234,567.89"). After the runs it prints, per operation,
// the time of each and the ratio ours / theirs (below 1: ours is faster).
#include <benchmark/benchmark.h>

#include <monetary.h>

#include <locale.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/bench_locale.h"
#include "support/ratio_reporter.h"
#include "zodado/glnum.h"
#include "zodado/libsvc.h"

namespace {

constexpr size_t ValueCount = 1024;

gl_locale_obj *locale()
{
    static gl_locale_obj *const loc = loadBenchLocale(GL_LC_NUMERIC);
    return loc;
}

// glibc's locale of the same sources, compiled into a scratch folder that main() removes; nullptr when
// localedef cannot build it.
std::string scratchDir;

locale_t glibcLocale()
{
    static const locale_t loc = [] {
        const char *env = std::getenv("TSN_BENCH_GLIBC_LOCALE");
        const std::string name = env != nullptr ? env : "en_US.ISO-8859-1";
        const size_t dot = name.find('.');
        char pattern[] = "/tmp/tsn_bench_numbers_XXXXXX";
        if (dot == std::string::npos || mkdtemp(pattern) == nullptr)
            return locale_t{};
        scratchDir = pattern;
        const std::string command = "localedef -c -i " + name.substr(0, dot) + " -f " + name.substr(dot + 1) + " " +
                                    scratchDir + "/" + name + " >/dev/null 2>&1";
        (void)!std::system(command.c_str());
        setenv("LOCPATH", scratchDir.c_str(), 1);
        return newlocale(LC_ALL_MASK, name.c_str(), nullptr);
    }();
    return loc;
}

// Amounts in cents from -10^9 to 10^9, with their text as each side writes it.
struct Sample {
    double value = 0;
    std::string ours, libc, money, libcMoney;
};

const std::vector<Sample> &samples()
{
    static const std::vector<Sample> all = [] {
        std::mt19937_64 rng(17);
        std::vector<Sample> out(ValueCount);
        for (Sample &s : out) {
            s.value = static_cast<double>(static_cast<long long>(rng() % 200000000000ULL) - 100000000000LL) / 100.0;
            char text[128];
            std::snprintf(text, sizeof text, "%.2f", s.value);
            s.libc = text;
            if (locale() != nullptr) {
                gl_mbsfnum(locale(), text, sizeof text, "%.2f", s.value);
                s.ours = text;
                gl_mbsfmon(locale(), text, sizeof text, "%n", s.value);
                s.money = text;
            }
            if (glibcLocale() != nullptr) {
                strfmon_l(text, sizeof text, glibcLocale(), "%n", s.value);
                s.libcMoney = text;
            }
        }
        return out;
    }();
    return all;
}

bool haveLocale(benchmark::State &state)
{
    if (locale() != nullptr)
        return true;
    state.SkipWithError("no locale object file: set RIRAVAROVIR to the staged tree");
    return false;
}

void Ours_FloatToText(benchmark::State &state)
{
    if (!haveLocale(state))
        return;
    char text[128];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gl_mbsfnum(locale(), text, sizeof text, "%.2f", samples()[i++ % ValueCount].value));
        benchmark::DoNotOptimize(text);
    }
}

void Libc_FloatToText(benchmark::State &state)
{
    char text[128];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%.2f", samples()[i++ % ValueCount].value));
        benchmark::DoNotOptimize(text);
    }
}

void Ours_TextToFloat(benchmark::State &state)
{
    if (!haveLocale(state))
        return;
    size_t i = 0;
    for (auto _ : state) {
        double v = 0;
        benchmark::DoNotOptimize(gl_mbspnum(locale(), samples()[i++ % ValueCount].ours.c_str(), "%f", &v));
        benchmark::DoNotOptimize(v);
    }
}

void Libc_TextToFloat(benchmark::State &state)
{
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(std::strtod(samples()[i++ % ValueCount].libc.c_str(), nullptr));
}

void Ours_MoneyToText(benchmark::State &state)
{
    if (!haveLocale(state))
        return;
    char text[128];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gl_mbsfmon(locale(), text, sizeof text, "%n", samples()[i++ % ValueCount].value));
        benchmark::DoNotOptimize(text);
    }
}

void Libc_MoneyToText(benchmark::State &state)
{
    if (glibcLocale() == nullptr) {
        state.SkipWithError("localedef could not compile the C library's locale");
        return;
    }
    char text[128];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(strfmon_l(text, sizeof text, glibcLocale(), "%n", samples()[i++ % ValueCount].value));
        benchmark::DoNotOptimize(text);
    }
    // Both sides must write the same text for the times to compare like with like.
    size_t differ = 0;
    for (const Sample &s : samples())
        differ += s.money != s.libcMoney ? 1 : 0;
    if (differ != 0)
        state.SetLabel(std::to_string(differ) + " money texts differ, e.g. " + samples()[0].money + " / " +
                       samples()[0].libcMoney);
    else
        state.SetLabel(samples()[0].libcMoney);
}

void Ours_TextToMoney(benchmark::State &state)
{
    if (!haveLocale(state))
        return;
    size_t i = 0;
    for (auto _ : state) {
        double v = 0;
        benchmark::DoNotOptimize(gl_mbspmon(locale(), samples()[i++ % ValueCount].money.c_str(), "%n", &v));
        benchmark::DoNotOptimize(v);
    }
}

BENCHMARK(Ours_FloatToText);
BENCHMARK(Libc_FloatToText);
BENCHMARK(Ours_TextToFloat);
BENCHMARK(Libc_TextToFloat);
BENCHMARK(Ours_MoneyToText);
BENCHMARK(Libc_MoneyToText);
BENCHMARK(Ours_TextToMoney);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // The values, their texts and glibc's compiled locale are made before any run is timed.
    benchmark::DoNotOptimize(samples().size());
    tsnbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios("ours ns", "libc ns",
                         {{"FloatToText", "Ours_FloatToText", "Libc_FloatToText"},
                          {"TextToFloat", "Ours_TextToFloat", "Libc_TextToFloat"},
                          {"MoneyToText", "Ours_MoneyToText", "Libc_MoneyToText"},
                          {"TextToMoney (strtod)", "Ours_TextToMoney", "Libc_TextToFloat"}});
    if (glibcLocale() != nullptr)
        freelocale(glibcLocale());
    if (!scratchDir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(scratchDir, ignored);
    }
    benchmark::Shutdown();
    return 0;
}
