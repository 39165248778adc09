// LIKE and MATCHES on 1,000,000 strings: a compiled LIKE pattern and a compiled MATCHES pattern (the
// engine the expression evaluator uses on CHAR data) beside glibc's fnmatch and std::regex (ECMAScript,
// compiled once) on the same strings with the same meaning, in one run. The client locale is en_US in
// 8859-1 from the build's staged tree unless RIRAVAROVIR names another installation. After the table the
// program prints the ratios ours / fnmatch and ours / std::regex of CPU time (below 1: ours is faster).

#include <benchmark/benchmark.h>

#include <fnmatch.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "genlib/locale/rirenv.h"
#include "genlib/expressions/wildmatch.h"
#include "support/ratio_reporter.h"

namespace {

constexpr size_t kStrings = 1000000;

// Words of 4 to 24 lower-case letters and digits, as names and codes in a column are. main() builds
// them before the first run so that no run's time includes making a million strings.
const std::vector<std::string> &strings()
{
    static const std::vector<std::string> all = [] {
        std::mt19937 random(2026);
        const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::uniform_int_distribution<size_t> pick(0, letters.size() - 1), length(4, 24);
        std::vector<std::string> out(kStrings);
        for (std::string &s : out)
            for (size_t n = length(random); n > 0; --n)
                s += letters[pick(random)];
        return out;
    }();
    return all;
}

// One pattern in each notation: LIKE, MATCHES, fnmatch's glob and ECMAScript.
struct Pattern {
    const char *like;
    const char *matches;
    const char *glob;
    const char *regex;
};
constexpr Pattern kPattern = {"%a_b%", "*a?b*", "*a?b*", "^.*a.b.*$"};
constexpr Pattern kSetPattern = {nullptr, "*[a-f][0-9]x*", "*[a-f][0-9]x*", "^.*[a-f][0-9]x.*$"};

relist *compile(const char *pattern, gl_wchar many, gl_wchar one)
{
    std::vector<gl_wchar> wide;
    for (const char *p = pattern; *p != '\0'; ++p)
        wide.push_back(static_cast<unsigned char>(*p));
    wide.push_back(0);
    return rcnvtorelist(wide.data(), many, one, '\\', 0);
}

void runCompiled(benchmark::State &state, const char *pattern, gl_wchar many, gl_wchar one)
{
    relist *list = compile(pattern, many, one);
    if (list == nullptr) {
        state.SkipWithError("the pattern does not compile");
        return;
    }
    size_t hits = 0;
    for (auto _ : state)
        for (const std::string &s : strings())
            hits += static_cast<size_t>(rrewildmatch(s.data(), static_cast<int>(s.size()), list, 0));
    benchmark::DoNotOptimize(hits);
    rfreerelist(list);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kStrings));
}

void runFnmatch(benchmark::State &state, const char *glob)
{
    size_t hits = 0;
    for (auto _ : state)
        for (const std::string &s : strings())
            hits += fnmatch(glob, s.c_str(), 0) == 0 ? 1 : 0;
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kStrings));
}

void runRegex(benchmark::State &state, const char *expression)
{
    const std::regex re(expression, std::regex::ECMAScript | std::regex::optimize);
    size_t hits = 0;
    for (auto _ : state)
        for (const std::string &s : strings())
            hits += std::regex_match(s, re) ? 1 : 0;
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kStrings));
}

void Ours_Like(benchmark::State &state) { runCompiled(state, kPattern.like, '%', '_'); }
void Ours_Matches(benchmark::State &state) { runCompiled(state, kPattern.matches, '*', '?'); }
void Ours_MatchesSet(benchmark::State &state) { runCompiled(state, kSetPattern.matches, '*', '?'); }
void Fnmatch_Like(benchmark::State &state) { runFnmatch(state, kPattern.glob); }
void Fnmatch_MatchesSet(benchmark::State &state) { runFnmatch(state, kSetPattern.glob); }
void Regex_Like(benchmark::State &state) { runRegex(state, kPattern.regex); }
void Regex_MatchesSet(benchmark::State &state) { runRegex(state, kSetPattern.regex); }

BENCHMARK(Ours_Like)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_Matches)->Unit(benchmark::kMillisecond);
BENCHMARK(Fnmatch_Like)->Unit(benchmark::kMillisecond);
BENCHMARK(Regex_Like)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_MatchesSet)->Unit(benchmark::kMillisecond);
BENCHMARK(Fnmatch_MatchesSet)->Unit(benchmark::kMillisecond);
BENCHMARK(Regex_MatchesSet)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    setenv("RIRAVAROVIR", TSN_BENCH_STAGE_DIR, 0);
    if (chkglsinit() != 0) {
        std::fprintf(stderr, "the client locale does not load from %s\n", std::getenv("RIRAVAROVIR"));
        return 1;
    }
    benchmark::DoNotOptimize(strings().size());
    tsnbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios("ours ms", "fnmatch",
                         {{"LIKE %a_b%", "Ours_Like", "Fnmatch_Like"},
                          {"MATCHES *a?b*", "Ours_Matches", "Fnmatch_Like"},
                          {"MATCHES with sets", "Ours_MatchesSet", "Fnmatch_MatchesSet"}});
    reporter.printRatios("ours ms", "std::regex",
                         {{"LIKE %a_b%", "Ours_Like", "Regex_Like"},
                          {"MATCHES *a?b*", "Ours_Matches", "Regex_Like"},
                          {"MATCHES with sets", "Ours_MatchesSet", "Regex_MatchesSet"}});
    benchmark::Shutdown();
    return 0;
}
