// ratio_reporter.h: a Google Benchmark reporter that prints the usual console table and keeps, per
// benchmark, the CPU time per iteration of its fastest repetition (the least disturbed by other work on
// the machine), so that a program can print the ratios of its pairs after the runs, with the instructions
// per iteration of each beside them where the program has counted them (setInstructions).
#ifndef TSN_BENCH_RATIO_REPORTER_H
#define TSN_BENCH_RATIO_REPORTER_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tsnbench {

// One row of the ratio table: the operation's label and the names of the two benchmarks compared.
struct RatioPair {
    const char *label;
    std::string ours;
    std::string theirs;
};

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.iterations <= 0 || run.run_type != Run::RT_Iteration)
                continue;
            const double ns = run.GetAdjustedCPUTime();
            // A benchmark's own minimum time is part of its name: keyed without it.
            std::string name = run.benchmark_name();
            if (const auto at = name.find("/min_time:"); at != std::string::npos)
                name.erase(at, name.find('/', at + 1) - at);
            auto [it, inserted] = nanos_.emplace(name, ns);
            if (!inserted && ns < it->second)
                it->second = ns;
        }
    }

    // The instructions per iteration of benchmarks by name, printed beside their times.
    void setInstructions(std::map<std::string, double> instructions) { instructions_ = std::move(instructions); }

    // Prints label, both times and ours / theirs (below 1: ours is faster), and the same of the instruction
    // counts where both sides have one; a pair without its second benchmark shows ours alone, a pair
    // without ours is left out.
    void printRatios(const char *oursTitle, const char *theirsTitle, std::initializer_list<RatioPair> pairs) const
    {
        printRatios(oursTitle, theirsTitle, std::vector<RatioPair>(pairs));
    }

    void printRatios(const char *oursTitle, const char *theirsTitle, const std::vector<RatioPair> &pairs) const
    {
        const bool counted = !instructions_.empty();
        std::printf("\n%-22s %14s %14s %8s", "operation", oursTitle, theirsTitle, "ratio");
        if (counted)
            std::printf(" %12s %12s %8s", "ours instr", "theirs instr", "ratio");
        std::printf("\n");
        for (const RatioPair &pair : pairs) {
            const auto ours = nanos_.find(pair.ours);
            const auto theirs = nanos_.find(pair.theirs);
            if (ours == nanos_.end())
                continue;
            if (theirs == nanos_.end())
                std::printf("%-22s %14.1f %14s %8s", pair.label, ours->second, "-", "-");
            else
                std::printf("%-22s %14.1f %14.1f %8.2f", pair.label, ours->second, theirs->second,
                            ours->second / theirs->second);
            const auto oursCount = instructions_.find(pair.ours);
            const auto theirsCount = instructions_.find(pair.theirs);
            if (counted && oursCount != instructions_.end() && theirsCount != instructions_.end())
                std::printf(" %12.1f %12.1f %8.2f", oursCount->second, theirsCount->second,
                            oursCount->second / theirsCount->second);
            std::printf("\n");
        }
    }

  private:
    std::map<std::string, double> nanos_;
    std::map<std::string, double> instructions_;
};

} // namespace tsnbench

#endif // TSN_BENCH_RATIO_REPORTER_H
