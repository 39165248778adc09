// The locale library's number and money text beside the C library on the same values: a double to text
// (gl_mbsfnum "%.2f" beside snprintf "%.2f"), text to a double (gl_mbspnum "%f" beside strtod_l), and money
// both ways (gl_mbsfmon "%n" beside strfmon_l "%n"; gl_mbspmon "%'n", which reads the grouped amount whole,
// beside the C++ library's std::money_get on the same grouped, signed text with its currency symbol, and
// beside strtod_l on the ungrouped text). Ours runs in a generated locale object (RIRAVAROVIR/rir/lc11/<name>,
// the name from TSN_BENCH_LCO, default en_us/0333.lco), the C library in the same locale (en_US in
// ISO-8859-1, TSN_BENCH_GLIBC_LOCALE names another) compiled with localedef into a scratch LOCPATH, so that
// both sides write the same text ("-1234567.89", "-$1,234,567.89") and read the same doubles; the labels
// say where they differ. After the runs it prints, per operation, the time of each and the ratio ours /
// theirs (below 1: ours is faster).
#include <benchmark/benchmark.h>

#include <monetary.h>

#include <locale.h>

#include <cstdio>
#include <cstdlib>
#include <ios>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "support/bench_locale.h"
#include "support/glibc_locale.h"
#include "support/ratio_reporter.h"
#include "zodado/numbers/glnum.h"
#include "zodado/services/libsvc.h"

namespace {

constexpr size_t ValueCount = 1024;

gl_locale_obj *locale()
{
    static gl_locale_obj *const loc = loadBenchLocale(GL_LC_NUMERIC);
    return loc;
}

using tsnbench::glibcLocale;
using tsnbench::haveGlibcLocale;

// Amounts in cents from -10^9 to 10^9, with their text as each side writes it.
struct Sample {
    double value = 0;
    std::string ours, libc, money, libcMoney;
    double oursRead = 0, libcRead = 0, oursMoneyRead = 0, cxxMoneyRead = 0;
};

// The C++ library's reader of money text in glibc's compiled locale: std::money_get over the text's bytes,
// the currency symbol required (showbase) as the locale writes it, the amount in cents.
class CxxMoneyReader {
  public:
    CxxMoneyReader() : stream_(std::string())
    {
        if (glibcLocale() == nullptr)
            return;
        try {
            stream_.imbue(std::locale(tsnbench::glibcLocaleName()));
            stream_.flags(std::ios_base::showbase);
            ready_ = true;
        } catch (const std::runtime_error &) {
        }
    }
    bool ready() const { return ready_; }
    double read(const std::string &text)
    {
        std::ios_base::iostate state = std::ios_base::goodbit;
        long double cents = 0;
        reader_.get(text.data(), text.data() + text.size(), false, stream_, state, cents);
        return (state & std::ios_base::failbit) != 0 ? -1.0 : static_cast<double>(cents / 100);
    }

  private:
    // The facet's destructor is its locale's to call: one of its own is kept by a class of its own.
    struct Facet : std::money_get<char, const char *> {
        Facet() : std::money_get<char, const char *>(1) {}
        ~Facet() override = default;
    };
    std::istringstream stream_;
    Facet reader_;
    bool ready_ = false;
};

CxxMoneyReader &cxxMoney()
{
    static CxxMoneyReader reader;
    return reader;
}

const std::vector<Sample> &samples()
{
    static const std::vector<Sample> all = [] {
        std::mt19937_64 rng(17);
        std::vector<Sample> out(ValueCount);
        for (Sample &s : out) {
            s.value = static_cast<double>(static_cast<long long>(rng() % 200000000000ULL) - 100000000000LL) / 100.0;
            char text[128];
            if (locale() != nullptr) {
                gl_mbsfnum(locale(), text, sizeof text, "%.2f", s.value);
                s.ours = text;
                gl_mbspnum(locale(), s.ours.c_str(), "%f", &s.oursRead);
                gl_mbsfmon(locale(), text, sizeof text, "%n", s.value);
                s.money = text;
                gl_mbspmon(locale(), s.money.c_str(), "%'n", &s.oursMoneyRead);
            }
            if (glibcLocale() != nullptr) {
                const locale_t old = uselocale(glibcLocale());
                std::snprintf(text, sizeof text, "%.2f", s.value);
                s.libc = text;
                uselocale(old);
                s.libcRead = strtod_l(s.libc.c_str(), nullptr, glibcLocale());
                strfmon_l(text, sizeof text, glibcLocale(), "%n", s.value);
                s.libcMoney = text;
                if (cxxMoney().ready())
                    s.cxxMoneyRead = cxxMoney().read(s.money);
            }
        }
        return out;
    }();
    return all;
}

// Both sides must write (or read) the same thing for the times to compare like with like: the label
// shows the first sample, or how many differ.
template <typename Field>
void labelAgreement(benchmark::State &state, Field Sample::*ours, Field Sample::*libc)
{
    size_t differ = 0;
    for (const Sample &s : samples())
        differ += s.*ours != s.*libc ? 1 : 0;
    const Sample &first = samples()[0];
    std::string example;
    if constexpr (std::is_same_v<Field, std::string>)
        example = first.*ours + " / " + first.*libc;
    else
        example = std::to_string(first.*ours) + " / " + std::to_string(first.*libc);
    state.SetLabel(differ != 0 ? std::to_string(differ) + " samples differ, e.g. " + example : example);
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
    if (!haveGlibcLocale(state))
        return;
    const locale_t old = uselocale(glibcLocale());
    char text[128];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%.2f", samples()[i++ % ValueCount].value));
        benchmark::DoNotOptimize(text);
    }
    uselocale(old);
    labelAgreement(state, &Sample::ours, &Sample::libc);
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
    if (!haveGlibcLocale(state))
        return;
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(strtod_l(samples()[i++ % ValueCount].libc.c_str(), nullptr, glibcLocale()));
    labelAgreement(state, &Sample::oursRead, &Sample::libcRead);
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
    if (!haveGlibcLocale(state))
        return;
    char text[128];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(strfmon_l(text, sizeof text, glibcLocale(), "%n", samples()[i++ % ValueCount].value));
        benchmark::DoNotOptimize(text);
    }
    labelAgreement(state, &Sample::money, &Sample::libcMoney);
}

void Ours_TextToMoney(benchmark::State &state)
{
    if (!haveLocale(state))
        return;
    size_t i = 0;
    for (auto _ : state) {
        double v = 0;
        benchmark::DoNotOptimize(gl_mbspmon(locale(), samples()[i++ % ValueCount].money.c_str(), "%'n", &v));
        benchmark::DoNotOptimize(v);
    }
    labelAgreement(state, &Sample::oursMoneyRead, &Sample::libcRead);
}

void Cxx_TextToMoney(benchmark::State &state)
{
    if (!haveLocale(state) || !haveGlibcLocale(state))
        return;
    if (!cxxMoney().ready()) {
        state.SkipWithError("the C++ library could not open glibc's compiled locale");
        return;
    }
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(cxxMoney().read(samples()[i++ % ValueCount].money));
    labelAgreement(state, &Sample::oursMoneyRead, &Sample::cxxMoneyRead);
}

BENCHMARK(Ours_FloatToText);
BENCHMARK(Libc_FloatToText);
BENCHMARK(Ours_TextToFloat);
BENCHMARK(Libc_TextToFloat);
BENCHMARK(Ours_MoneyToText);
BENCHMARK(Libc_MoneyToText);
BENCHMARK(Ours_TextToMoney);
BENCHMARK(Cxx_TextToMoney);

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
                          {"TextToMoney (money_get)", "Ours_TextToMoney", "Cxx_TextToMoney"},
                          {"TextToMoney (strtod)", "Ours_TextToMoney", "Libc_TextToFloat"}});
    benchmark::Shutdown();
    return 0;
}
