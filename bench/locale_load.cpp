// Loading a locale object as a client does, beside glibc's newlocale of the same locale.
//
// The library's side sets all six categories of a generated locale object file (RIRAVAROVIR/rir/lc11/<name>,
// the name from TSN_BENCH_LCO, default en_us/e01c.lco, en_US in UTF-8) through gl_setlocale_4, the call a
// connection makes (LC_COLLATE's tables are left to the first collation). glibc's side compiles the same
// locale with localedef into a scratch LOCPATH and calls newlocale for every category.
//
// "First" is what a program pays: each sample runs this program again as a fresh process
// ("--load-once tsn|glibc"), which times one load of a locale it has never loaded (nothing of either
// library is cached: not the registry, the file, its tables or glibc's locale data) and reports that
// call's CPU nanoseconds. "Again" loads and releases in one process over and over, the process's caches
// warm on both sides. After the table the program prints min / median / max of the first loads and the
// ratios ours / glibc. With TSN_BENCH_CALLGRIND set to a file prefix each child runs under callgrind, which
// writes the instruction counts of the load alone to <prefix>.<pid>.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <locale.h>
#include <map>
#include <string>
#include <vector>

#include "support/child_number.h"
#include "zodado/gllocale.h"
#include "zodado/services/libsvc.h"

namespace {

constexpr const char *kChildFlag = "--load-once";
constexpr int kFirstLoads = 21;

std::string g_self;
std::map<std::string, std::vector<double>> g_firstMicros;
std::map<std::string, double> g_againMicros;

const char *lcoName()
{
    const char *name = std::getenv("TSN_BENCH_LCO");
    return name != nullptr ? name : "en_us/e01c.lco";
}

// The glibc locale of the same sources, compiled into a scratch folder that LOCPATH names (children
// inherit it); the folder is removed when the program ends.
class GlibcLocaleFolder {
  public:
    GlibcLocaleFolder()
    {
        char pattern[] = "/tmp/tsn_bench_locpath_XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        dir_ = pattern;
        const std::string command = "localedef -i en_US -f UTF-8 " + dir_ + "/en_US.UTF-8 >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            return;
        setenv("LOCPATH", dir_.c_str(), 1);
        name_ = "en_US.UTF-8";
    }
    ~GlibcLocaleFolder()
    {
        if (!dir_.empty())
            (void)!std::system(("rm -rf " + dir_).c_str());
    }
    GlibcLocaleFolder(const GlibcLocaleFolder &) = delete;
    GlibcLocaleFolder &operator=(const GlibcLocaleFolder &) = delete;

    // The compiled locale's name, or "" when localedef could not build it.
    const std::string &name() const { return name_; }

  private:
    std::string dir_;
    std::string name_;
};

double cpuNanos()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// One client's load: a new object with all six categories set from the file; the object is released.
__attribute__((noinline)) bool loadOnceTsn()
{
    gl_locale_obj *loc = nullptr;
    gl_create_null_locale_4(&loc);
    char *answer = gl_setlocale_4(loc, GL_LC_ALL, lcoName());
    const bool loaded = answer != nullptr;
    gl_destroystring(answer);
    gl_lc_unload(loc);
    return loaded;
}

__attribute__((noinline)) bool loadOnceGlibc()
{
    const char *name = std::getenv("LOCPATH") != nullptr ? "en_US.UTF-8" : "C.UTF-8";
    locale_t loc = newlocale(LC_ALL_MASK, name, nullptr);
    if (loc == nullptr)
        return false;
    freelocale(loc);
    return true;
}

bool loadOnce(const std::string &side) { return side == "glibc" ? loadOnceGlibc() : loadOnceTsn(); }

// The child: one load, its CPU nanoseconds on standard output; exit status 1 when it failed.
int childLoad(const char *side)
{
    const double start = cpuNanos();
    const bool loaded = loadOnce(side);
    const double spent = cpuNanos() - start;
    std::printf("%.0f\n", spent);
    return loaded ? 0 : 1;
}

// Runs the program as a fresh process that loads once; the load's CPU microseconds, or -1.
double firstLoadInChild(const std::string &side)
{
    const double nanos = tsnbench::numberFromChild(g_self, {kChildFlag, side}, "*loadOnce*");
    return nanos < 0 ? -1 : nanos / 1e3;
}

void firstLoad(benchmark::State &state, const std::string &side)
{
    for (auto _ : state) {
        const double micros = firstLoadInChild(side);
        if (micros < 0) {
            state.SkipWithError("the child did not load: set RIRAVAROVIR to the staged tree");
            break;
        }
        g_firstMicros[side].push_back(micros);
        state.SetIterationTime(micros / 1e6);
    }
}

void loadAgain(benchmark::State &state, const std::string &side)
{
    const double start = cpuNanos();
    for (auto _ : state) {
        if (!loadOnce(side)) {
            state.SkipWithError("the locale does not load: set RIRAVAROVIR to the staged tree");
            return;
        }
    }
    if (state.iterations() > 0)
        g_againMicros[side] = (cpuNanos() - start) / 1e3 / static_cast<double>(state.iterations());
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void printSummary()
{
    std::printf("\nfirst load in a fresh process, CPU microseconds (min / median / max)\n");
    for (const auto &[side, values] : g_firstMicros) {
        if (!values.empty())
            std::printf("%-6s %10.1f %10.1f %10.1f\n", side.c_str(), *std::min_element(values.begin(), values.end()),
                        median(values), *std::max_element(values.begin(), values.end()));
    }
    const auto ours = g_firstMicros.find("tsn");
    const auto theirs = g_firstMicros.find("glibc");
    if (ours != g_firstMicros.end() && theirs != g_firstMicros.end() && median(theirs->second) > 0)
        std::printf("first load, gl_setlocale_4 / newlocale (medians): %.2f\n",
                    median(ours->second) / median(theirs->second));
    if (g_againMicros.count("tsn") != 0 && g_againMicros["glibc"] > 0)
        std::printf("load again in the process, gl_setlocale_4 / newlocale: %.2f\n",
                    g_againMicros["tsn"] / g_againMicros["glibc"]);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], kChildFlag) == 0)
        return childLoad(argv[2]);
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return 1;
    g_self.assign(self, static_cast<size_t>(length));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const GlibcLocaleFolder glibc;
    for (const char *side : {"tsn", "glibc"}) {
        const std::string name = side;
        benchmark::RegisterBenchmark(("FirstLoad/" + name).c_str(),
                                     [name](benchmark::State &s) { firstLoad(s, name); })
            ->UseManualTime()
            ->Iterations(kFirstLoads)
            ->Unit(benchmark::kMicrosecond);
    }
    for (const char *side : {"tsn", "glibc"}) {
        const std::string name = side;
        benchmark::RegisterBenchmark(("LoadAgain/" + name).c_str(),
                                     [name](benchmark::State &s) { loadAgain(s, name); })
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    benchmark::Shutdown();
    return 0;
}
