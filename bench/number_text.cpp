// Number text in the client's conventions beside the C library and <charconv> on the same values:
// DECIMAL to text (dectoasc) and back (deccvasc), doubles to their display text (_gnftoasc, 17
// significant digits) and back (rstod). The peers are snprintf/strtod and std::to_chars/from_chars
// (fixed places for the decimals, %.17g and the shortest form for the doubles). After the runs it prints
// the ratios ours / snprintf-strtod and ours / charconv (below 1: ours is faster).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "decimal.h"
#include "genlib/numbers/numtext.h"
#include "genlib/locale/rirenv.h"
#include "support/ratio_reporter.h"

namespace {

// Times eight conversions, each against two peers, over two tables of 1,024 values that are shared
// by all the benchmarks. The tables are built on first use from fixed seeds, so every competitor
// converts the same inputs, and main touches both before the first run to keep their construction
// out of the timings. One benchmark iteration is a full pass over a table, and the item count
// turns that into a rate per value. The reporter collects the runs, and main then prints two sets
// of ratios from it, pairing benchmarks by function name.
constexpr size_t ValueCount = 1024;
constexpr int FieldWidth = 40;

// One number in the forms the competitors need: the dec_t for dectoasc, the double for snprintf
// and to_chars, and the text that all three parsers read. The scale goes to each formatter so that
// all write the same number of places.
struct DecimalValue {
    dec_t d;
    double x;
    int scale;
    std::string text;
};

// Decimals of 1 to 18 significant digits with 0 to 6 places, as a DECIMAL column holds them.
const std::vector<DecimalValue> &decimals()
{
    // Built once, on the first call, and returned by reference afterwards, so later passes pay
    // only for the check that it exists. The fixed seed gives the same digits on each run.
    static const std::vector<DecimalValue> values = [] {
        std::mt19937_64 rng(1);
        std::vector<DecimalValue> out;
        for (size_t i = 0; i < ValueCount; ++i) {
            // The digits are drawn one by one and may begin with zeros, so a value can have fewer
            // significant digits than this count.
            const int digits = 1 + static_cast<int>(rng() % 18);
            const int scale = static_cast<int>(rng() % 7);
            std::string text = (rng() & 1) != 0 ? "-" : "";
            std::string all;
            for (int k = 0; k < digits; ++k)
                all.push_back(static_cast<char>('0' + rng() % 10));
            // Pads until one digit stands before the point. With the digits 47 and scale 5, four
            // zeros go in front, giving 000047 and then 0.00047. Without this the unsigned
            // subtraction below would wrap whenever the scale exceeds the digit count.
            if (scale >= digits)
                all.insert(0, static_cast<size_t>(scale - digits + 1), '0');
            // Digits before the point: 12345 with scale 2 gives 3, hence 123.45.
            const size_t whole = all.size() - static_cast<size_t>(scale);
            text.append(all, 0, whole);
            if (scale > 0) {
                text.push_back('.');
                text.append(all, whole, std::string::npos);
            }
            DecimalValue v{};
            deccvasc(text.c_str(), static_cast<int>(text.size()), &v.d);
            // The nearest double, which cannot hold every 18-digit decimal exactly, so the peers'
            // output may differ from dectoasc's in the last digits.
            v.x = std::strtod(text.c_str(), nullptr);
            v.scale = scale;
            v.text = text;
            out.push_back(v);
        }
        return out;
    }();
    return values;
}

struct DoubleValue {
    double x;
    std::string text; // %.17g
};

// Doubles of random mantissas between 1e-20 and 1e20.
const std::vector<DoubleValue> &doubles()
{
    static const std::vector<DoubleValue> values = [] {
        std::mt19937_64 rng(2);
        std::vector<DoubleValue> out;
        for (size_t i = 0; i < ValueCount; ++i) {
            // The shift keeps 53 random bits, as many as a double's significand holds, and ldexp
            // scales them exactly into [0, 1). The power of ten runs from -20 to 20.
            double x = std::ldexp(static_cast<double>(rng() >> 11), -53) * std::pow(10.0, static_cast<int>(rng() % 41) - 20);
            if ((rng() & 1) != 0)
                x = -x;
            // The longest text here is 24 characters: sign, 17 digits, point and a four-character
            // exponent such as e-20.
            char text[40];
            std::snprintf(text, sizeof text, "%.17g", x);
            // Seventeen significant digits are enough to identify a double, so a correctly
            // rounding parser gets x back from this text.
            out.push_back({x, text});
        }
        return out;
    }();
    return values;
}

void Ours_DecimalToText(benchmark::State &state)
{
    char field[FieldWidth];
    for (auto _ : state)
        for (const DecimalValue &v : decimals()) {
            dectoasc(&v.d, field, FieldWidth, v.scale);
            benchmark::DoNotOptimize(field);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ValueCount));
}

void Libc_DecimalToText(benchmark::State &state)
{
    // One more than FieldWidth, for the terminating null that snprintf writes.
    char field[FieldWidth + 1];
    for (auto _ : state)
        for (const DecimalValue &v : decimals()) {
            std::snprintf(field, sizeof field, "%.*f", v.scale, v.x);
            benchmark::DoNotOptimize(field);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ValueCount));
}

void Charconv_DecimalToText(benchmark::State &state)
{
    char field[FieldWidth];
    for (auto _ : state)
        for (const DecimalValue &v : decimals()) {
            // to_chars writes no terminator and reports the end in its result, so the field needs
            // no extra byte. The result and the field are both kept alive for the optimizer.
            benchmark::DoNotOptimize(std::to_chars(field, field + FieldWidth, v.x, std::chars_format::fixed, v.scale));
            benchmark::DoNotOptimize(field);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ValueCount));
}

void Ours_DecimalFromText(benchmark::State &state)
{
    dec_t d;
    for (auto _ : state)
        for (const DecimalValue &v : decimals()) {
            deccvasc(v.text.c_str(), static_cast<int>(v.text.size()), &d);
            benchmark::DoNotOptimize(d);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ValueCount));
}

void Libc_DecimalFromText(benchmark::State &state)
{
    for (auto _ : state)
        for (const DecimalValue &v : decimals())
            benchmark::DoNotOptimize(std::strtod(v.text.c_str(), nullptr));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ValueCount));
}

void Charconv_DecimalFromText(benchmark::State &state)
{
    double x = 0;
    for (auto _ : state)
        for (const DecimalValue &v : decimals()) {
            // Steps over a minus sign, so this run parses the magnitude: -12.5 is read as 12.5.
            // The text holds at least one digit, so its first character can be tested.
            const char *first = v.text.c_str() + (v.text[0] == '-' ? 1 : 0);
            std::from_chars(first, v.text.c_str() + v.text.size(), x);
            benchmark::DoNotOptimize(x);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ValueCount));
}

void Ours_FloatToText(benchmark::State &state)
{
    char field[FieldWidth + 1];
    for (auto _ : state)
        for (const DoubleValue &v : doubles())
            benchmark::DoNotOptimize(_gnftoasc(v.x, field, FieldWidth + 1, 1));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ValueCount));
}

void Libc_FloatToText(benchmark::State &state)
{
    char field[FieldWidth + 1];
    for (auto _ : state)
        for (const DoubleValue &v : doubles()) {
            std::snprintf(field, sizeof field, "%.17g", v.x);
            benchmark::DoNotOptimize(field);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ValueCount));
}

void Charconv_FloatToText(benchmark::State &state)
{
    char field[FieldWidth];
    for (auto _ : state)
        for (const DoubleValue &v : doubles()) {
            // With no format or precision given, to_chars writes the shortest text that reads back
            // to the same double, often fewer digits than the 17 of the snprintf run.
            benchmark::DoNotOptimize(std::to_chars(field, field + FieldWidth, v.x));
            benchmark::DoNotOptimize(field);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ValueCount));
}

void Ours_FloatFromText(benchmark::State &state)
{
    double x = 0;
    for (auto _ : state)
        for (const DoubleValue &v : doubles()) {
            rstod(v.text.c_str(), &x);
            benchmark::DoNotOptimize(x);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ValueCount));
}

void Libc_FloatFromText(benchmark::State &state)
{
    for (auto _ : state)
        for (const DoubleValue &v : doubles())
            benchmark::DoNotOptimize(std::strtod(v.text.c_str(), nullptr));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ValueCount));
}

void Charconv_FloatFromText(benchmark::State &state)
{
    double x = 0;
    for (auto _ : state)
        for (const DoubleValue &v : doubles()) {
            const char *first = v.text.c_str() + (v.text[0] == '-' ? 1 : 0);
            // The default format accepts both fixed and exponent notation, and %.17g produces
            // either depending on the value's size.
            std::from_chars(first, v.text.c_str() + v.text.size(), x);
            benchmark::DoNotOptimize(x);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ValueCount));
}

// Benchmarks are registered under their function names, and main passes those names to printRatios
// as strings, so a rename has to be made in both places.
BENCHMARK(Ours_DecimalToText);
BENCHMARK(Libc_DecimalToText);
BENCHMARK(Charconv_DecimalToText);
BENCHMARK(Ours_DecimalFromText);
BENCHMARK(Libc_DecimalFromText);
BENCHMARK(Charconv_DecimalFromText);
BENCHMARK(Ours_FloatToText);
BENCHMARK(Libc_FloatToText);
BENCHMARK(Charconv_FloatToText);
BENCHMARK(Ours_FloatFromText);
BENCHMARK(Libc_FloatFromText);
BENCHMARK(Charconv_FloatFromText);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // The locale files of the build's staged tree unless the caller names an installation.
    setenv("RIRAVAROVIR", TSN_BENCH_STAGE_DIR, 0);
    // Comes after setenv, so the variable is set by the time the locale loads, and before the
    // tables, whose construction already calls deccvasc. A failure ends the program with status 1
    // before anything is timed.
    if (chkglsinit() != 0) {
        std::fprintf(stderr, "the client locale does not load from %s\n", std::getenv("RIRAVAROVIR"));
        return 1;
    }
    // The values and their texts are made before any run is timed.
    benchmark::DoNotOptimize(decimals().size() + doubles().size());
    // The same reporter must receive the runs and print the ratios, so it outlives
    // RunSpecifiedBenchmarks and is asked for them only afterwards.
    tsnbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios("ours ns", "snprintf/strtod",
                         {{"DECIMAL to text", "Ours_DecimalToText", "Libc_DecimalToText"},
                          {"DECIMAL from text", "Ours_DecimalFromText", "Libc_DecimalFromText"},
                          {"FLOAT to text", "Ours_FloatToText", "Libc_FloatToText"},
                          {"FLOAT from text", "Ours_FloatFromText", "Libc_FloatFromText"}});
    reporter.printRatios("ours ns", "charconv",
                         {{"DECIMAL to text", "Ours_DecimalToText", "Charconv_DecimalToText"},
                          {"DECIMAL from text", "Ours_DecimalFromText", "Charconv_DecimalFromText"},
                          {"FLOAT to text", "Ours_FloatToText", "Charconv_FloatToText"},
                          {"FLOAT from text", "Ours_FloatFromText", "Charconv_FloatFromText"}});
    benchmark::Shutdown();
    return 0;
}
