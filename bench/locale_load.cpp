// Loading a locale object from its file, beside glibc's newlocale for the same locale.
//
// The library's side reads a generated locale object file (RIRAVAROVIR/rir/lc11/<name>, the name from
// TSN_BENCH_LCO, default en_us/e01c.lco, en_US in UTF-8): "cold" opens and reads the file each time,
// "cached" parses the file's bytes held in memory, and "as client" sets all six categories as a client
// does (gl_setlocale_4, the collation tables left to their first use). glibc's side compiles the same
// locale with localedef into a scratch LOCPATH and times newlocale and freelocale; glibc keeps a locale's
// data once loaded, so its figure is the cached one. After the table the program prints the ratios.

#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <locale.h>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

#include "zodado/gllocale.h"
#include "zodado/lcoread.h"
#include "zodado/libsvc.h"
#include "zodado/registry.h"

namespace {

const char *lcoName()
{
    const char *name = std::getenv("TSN_BENCH_LCO");
    return name != nullptr ? name : "en_us/e01c.lco";
}

std::string fileBytes()
{
    static const std::string bytes = [] {
        int error = 0;
        FILE *file = gl_path_search(reinterpret_cast<gl_locale_obj *>(&error), lcoName(), "lc", "11");
        std::string text;
        if (file == nullptr)
            return text;
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, n);
        std::fclose(file);
        return text;
    }();
    return bytes;
}

void loadFrom(benchmark::State &state, FILE *file)
{
    gl_locale_obj *loc = nullptr;
    gl_create_null_locale_4(&loc);
    if (read_locale_file(file, loc) != 0)
        state.SkipWithError("the locale object file does not read");
    gl_lc_unload(loc);
}

void LoadLocaleObjectCold(benchmark::State &state)
{
    for (auto _ : state) {
        int error = 0;
        FILE *file = gl_path_search(reinterpret_cast<gl_locale_obj *>(&error), lcoName(), "lc", "11");
        if (file == nullptr) {
            state.SkipWithError("no locale object file: set RIRAVAROVIR to the staged tree");
            break;
        }
        loadFrom(state, file);
        std::fclose(file);
    }
}
BENCHMARK(LoadLocaleObjectCold)->Unit(benchmark::kMicrosecond);

void LoadLocaleObjectCached(benchmark::State &state)
{
    std::string bytes = fileBytes();
    if (bytes.empty()) {
        state.SkipWithError("no locale object file: set RIRAVAROVIR to the staged tree");
        return;
    }
    for (auto _ : state) {
        FILE *file = fmemopen(bytes.data(), bytes.size(), "r");
        loadFrom(state, file);
        std::fclose(file);
    }
}
BENCHMARK(LoadLocaleObjectCached)->Unit(benchmark::kMicrosecond);

// The locale as a client sets it: gl_setlocale_4 of all six categories, each from the file found on the
// search path (LC_COLLATE's tables are left to the first collation, which a connection may never make).
void SetLocaleAsClient(benchmark::State &state)
{
    for (auto _ : state) {
        gl_locale_obj *loc = nullptr;
        gl_create_null_locale_4(&loc);
        char *answer = gl_setlocale_4(loc, GL_LC_ALL, lcoName());
        if (answer == nullptr)
            state.SkipWithError("the locale does not set: set RIRAVAROVIR to the staged tree");
        gl_destroystring(answer);
        gl_lc_unload(loc);
        if (answer == nullptr)
            break;
    }
}
BENCHMARK(SetLocaleAsClient)->Unit(benchmark::kMicrosecond);

// The glibc locale of the same sources, compiled into a scratch folder.
const char *glibcLocale()
{
    static const std::string name = [] {
        char pattern[] = "/tmp/tsn_bench_locpath_XXXXXX";
        const std::string dir = mkdtemp(pattern);
        const std::string command = "localedef -i en_US -f UTF-8 " + dir + "/en_US.UTF-8 >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            return std::string("C.UTF-8");
        setenv("LOCPATH", dir.c_str(), 1);
        return std::string("en_US.UTF-8");
    }();
    return name.c_str();
}

void GlibcNewlocale(benchmark::State &state)
{
    const char *name = glibcLocale();
    for (auto _ : state) {
        locale_t loc = newlocale(LC_ALL_MASK, name, nullptr);
        if (loc == nullptr) {
            state.SkipWithError("newlocale failed");
            break;
        }
        freelocale(loc);
    }
    state.SetLabel(name);
}
BENCHMARK(GlibcNewlocale)->Unit(benchmark::kMicrosecond);

// Keeps each run's time per iteration for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (!run.error_occurred)
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios() const
    {
        const auto glibc = times_.find("GlibcNewlocale");
        if (glibc == times_.end() || glibc->second <= 0)
            return;
        for (const char *name : {"LoadLocaleObjectCold", "LoadLocaleObjectCached", "SetLocaleAsClient"}) {
            const auto ours = times_.find(name);
            if (ours != times_.end())
                std::cout << name << " / GlibcNewlocale = " << ours->second / glibc->second << "\n";
        }
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char **argv)
{
    int error = 0;
    gl_cache_registry(reinterpret_cast<gl_locale_obj *>(&error), nullptr);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    gl_free_registry_cache();
    return 0;
}
