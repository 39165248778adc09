// Collation of 100,000 mixed-language strings (Latin with accents, Cyrillic, Greek, kana and ideographs,
// digits and punctuation, in UTF-8): sort keys beside glibc's strxfrm and ICU's ucol_getSortKey, and the
// comparison of neighbouring strings beside glibc's strcoll and ICU's ucol_strcollUTF8.
//
// The library's side loads a generated locale object file (TSN_BENCH_LCO under RIRAVAROVIR/rir/lc11, default
// en_us/e01c.lco: en_US in UTF-8); glibc's compiles en_US.UTF-8 with localedef into a scratch LOCPATH; ICU's
// opens its en_US collator. After the table the program prints the ratios library / glibc and library / ICU
// of CPU time, each side's fastest repetition.

#include <benchmark/benchmark.h>

#include <locale.h>
#include <unistd.h>

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "zodado/collation/glcollate.h"
#include "zodado/locale/lcoread.h"
#include "zodado/services/libsvc.h"
#include "zodado/names/registry.h"

namespace {

// Six benchmarks share one corpus of this many strings: strings() builds it on first use and
// utf16Strings() derives a UTF-16 copy for ICU's sort keys. library(), glibc() and icu() open
// their handle once and hand back null on failure, which a benchmark turns into a skip. One
// iteration walks the whole corpus, so this number is also the item count per iteration.
// RatioReporter collects times while the runs finish, and main prints the ratios only after the
// last one.
constexpr size_t kStrings = 100000;

// Cuts the pools into one string per character and lays them end to end, so neighbouring entries
// mostly share a script. strings() depends on that order.
std::vector<std::string> letters()
{
    const char *pools[] = {"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", "éèêëàâäçîïôöûüùñßÉÀÖÜ",
                           "абвгдежзийклмнопрстуфхцчшщыэюяАБВГДЕЖЗ", "αβγδεζηθικλμνξοπρστυφχψωΑΒΓΔ",
                           "あいうえおかきくけこアイウエオカキクケコ日本語漢字東京", "0123456789 -'.,"};
    std::vector<std::string> out;
    for (const char *pool : pools) {
        const std::string s = pool;
        for (size_t i = 0; i < s.size();) {
            const auto c = static_cast<unsigned char>(s[i]);
            // The lead byte gives the length of the sequence: 'a' (0x61) is 1 byte, 'é' (0xC3 ...)
            // 2, 'あ' (0xE3 ...) 3. This holds while the pools are well-formed UTF-8, since i then
            // always stands on a lead byte.
            const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            out.push_back(s.substr(i, n));
            i += n;
        }
    }
    return out;
}

// Strings of 3 to 12 characters; each mostly from one pool, as words of one language are.
const std::vector<std::string> &strings()
{
    static const std::vector<std::string> all = [] {
        const auto pool = letters();
        // The fixed seed repeats the same corpus on each run, so times from separate runs compare.
        // The distributions' algorithm is left to the standard library, so another one may yield
        // other strings.
        std::mt19937 random(2026);
        std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
        std::uniform_int_distribution<int> length(3, 12);
        std::vector<std::string> out;
        out.reserve(kStrings);
        for (size_t i = 0; i < kStrings; ++i) {
            std::string s;
            const size_t base = pick(random);
            // The length is drawn once, in the initializer. Each character then comes from the 12
            // entries starting at base: base 0 gives 'a' to 'l', while base 50 gives 'Y', 'Z' and
            // the first ten accented letters. The outer modulo wraps a window that runs past the
            // last entry.
            for (int n = length(random); n > 0; --n)
                s += pool[(base + pick(random) % 12) % pool.size()];
            out.push_back(s);
        }
        return out;
    }();
    return all;
}

gl_locale_obj *library()
{
    // The result is kept even when it is null, so a failed load is not tried again. A loaded
    // object stays open until the process ends, and callers must not unload it.
    static gl_locale_obj *loc = [] {
        gl_locale_obj *l = nullptr;
        gl_create_null_locale_4(&l);
        // The variable changes the library's side alone; glibc and ICU stay with en_US, so the
        // ratios compare like with like only for a matching locale.
        const char *name = std::getenv("TSN_BENCH_LCO") != nullptr ? std::getenv("TSN_BENCH_LCO") : "en_us/e01c.lco";
        FILE *file = gl_path_search(l, name, "lc", "11");
        if (file == nullptr || read_locale_file(file, l) != 0) {
            if (file != nullptr)
                std::fclose(file);
            gl_lc_unload(l);
            return static_cast<gl_locale_obj *>(nullptr);
        }
        std::fclose(file);
        // Must follow read_locale_file, as the answer depends on the locale just loaded.
        l->single_byte = gl_mb_loc_max(l) == 1;
        return l;
    }();
    return loc;
}

locale_t glibc()
{
    static locale_t loc = [] {
        char pattern[] = "/tmp/tsn_bench_collate_XXXXXX";
        const std::string dir = mkdtemp(pattern);
        const std::string command = "localedef -i en_US -f UTF-8 " + dir + "/en_US.UTF-8 >/dev/null 2>&1";
        // Any non-zero status counts as failure, including the one localedef gives for mere
        // warnings.
        if (std::system(command.c_str()) != 0)
            return static_cast<locale_t>(nullptr);
        // Must precede newlocale, which looks in LOCPATH for a directory of the locale's name; the
        // name below therefore has to match the one given to localedef.
        setenv("LOCPATH", dir.c_str(), 1);
        return newlocale(LC_ALL_MASK, "en_US.UTF-8", nullptr);
    }();
    return loc;
}

UCollator *icu()
{
    static UCollator *coll = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCollator *c = ucol_open("en_US", &status);
        // U_SUCCESS also accepts ICU's warnings, such as a fallback to another locale's data.
        return U_SUCCESS(status) ? c : nullptr;
    }();
    return coll;
}

const std::vector<std::u16string> &utf16Strings()
{
    static const std::vector<std::u16string> all = [] {
        std::vector<std::u16string> out;
        for (const std::string &s : strings()) {
            // UTF-16 never needs more units than UTF-8 needs bytes, so this size is enough with
            // one more for the terminator: "aé" is 3 bytes, gets 4 units and uses 2. The resize
            // below cuts the string to the n units written.
            std::u16string u(s.size() + 1, u'\0');
            int32_t n = 0;
            UErrorCode status = U_ZERO_ERROR;
            u_strFromUTF8(reinterpret_cast<UChar *>(u.data()), static_cast<int32_t>(u.size()), &n, s.c_str(), -1,
                          &status);
            u.resize(static_cast<size_t>(n));
            out.push_back(u);
        }
        return out;
    }();
    return all;
}

void setItems(benchmark::State &state) { state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kStrings)); }

void SortKeysLibrary(benchmark::State &state)
{
    gl_locale_obj *loc = library();
    if (loc == nullptr) {
        state.SkipWithError("no locale object file: set RIRAVAROVIR to the staged tree");
        return;
    }
    char key[1024];
    for (auto _ : state)
        for (const std::string &s : strings())
            benchmark::DoNotOptimize(gl_full_mbsxfrm(loc, key, s.c_str(), sizeof key));
    setItems(state);
}
BENCHMARK(SortKeysLibrary)->Unit(benchmark::kMillisecond);

void SortKeysGlibc(benchmark::State &state)
{
    locale_t loc = glibc();
    if (loc == nullptr) {
        state.SkipWithError("localedef failed");
        return;
    }
    // The longest input is 12 characters of 3 bytes, 36 bytes in all, against 4096 for its key.
    char key[4096];
    for (auto _ : state)
        for (const std::string &s : strings())
            benchmark::DoNotOptimize(strxfrm_l(key, s.c_str(), sizeof key, loc));
    setItems(state);
}
BENCHMARK(SortKeysGlibc)->Unit(benchmark::kMillisecond);

void SortKeysIcu(benchmark::State &state)
{
    UCollator *coll = icu();
    if (coll == nullptr) {
        state.SkipWithError("no ICU collator");
        return;
    }
    uint8_t key[1024];
    for (auto _ : state)
        for (const std::u16string &s : utf16Strings())
            benchmark::DoNotOptimize(ucol_getSortKey(coll, reinterpret_cast<const UChar *>(s.data()),
                                                     static_cast<int32_t>(s.size()), key, sizeof key));
    setItems(state);
}
BENCHMARK(SortKeysIcu)->Unit(benchmark::kMillisecond);

void CompareLibrary(benchmark::State &state)
{
    gl_locale_obj *loc = library();
    if (loc == nullptr) {
        state.SkipWithError("no locale object file: set RIRAVAROVIR to the staged tree");
        return;
    }
    // Each string is compared with its successor and the last with the first, (99999 + 1) % 100000
    // = 0, which makes exactly kStrings comparisons per iteration.
    const auto &all = strings();
    for (auto _ : state)
        for (size_t i = 0; i < kStrings; ++i)
            benchmark::DoNotOptimize(_gl_im_mbscoll(loc, all[i].c_str(), all[(i + 1) % kStrings].c_str()));
    setItems(state);
}
BENCHMARK(CompareLibrary)->Unit(benchmark::kMillisecond);

void CompareGlibc(benchmark::State &state)
{
    locale_t loc = glibc();
    if (loc == nullptr) {
        state.SkipWithError("localedef failed");
        return;
    }
    const auto &all = strings();
    for (auto _ : state)
        for (size_t i = 0; i < kStrings; ++i)
            benchmark::DoNotOptimize(strcoll_l(all[i].c_str(), all[(i + 1) % kStrings].c_str(), loc));
    setItems(state);
}
BENCHMARK(CompareGlibc)->Unit(benchmark::kMillisecond);

void CompareIcu(benchmark::State &state)
{
    UCollator *coll = icu();
    if (coll == nullptr) {
        state.SkipWithError("no ICU collator");
        return;
    }
    const auto &all = strings();
    for (auto _ : state)
        for (size_t i = 0; i < kStrings; ++i) {
            // Reset for each pair, because ICU functions return at once when handed a status that
            // already holds a failure.
            UErrorCode status = U_ZERO_ERROR;
            benchmark::DoNotOptimize(ucol_strcollUTF8(coll, all[i].c_str(), -1, all[(i + 1) % kStrings].c_str(), -1,
                                                      &status));
        }
    setItems(state);
}
BENCHMARK(CompareIcu)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's CPU time per iteration of its fastest repetition (the least disturbed by other
// work) for the ratios printed at the end: the program is one thread, and its CPU time holds on a busy
// machine where wall time does not.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        // Skipped benchmarks and the aggregate rows of repeated runs (mean, median, deviation) are
        // left out, so a side that could not start has no entry and its ratios are not printed.
        for (const Run &run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration) {
                // The time is in the benchmark's own unit; the ratios hold because all six are
                // registered in milliseconds.
                const double time = run.GetAdjustedCPUTime();
                // emplace stores only the first time under a name; later repetitions can just
                // lower it: 12.0, 11.5, 11.8 leaves 11.5.
                const auto [it, inserted] = times_.emplace(run.benchmark_name(), time);
                if (!inserted && time < it->second)
                    it->second = time;
            }
        // Without this call the usual table would not appear.
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios() const
    {
        // These must equal the registered names exactly. An option that extends a benchmark's
        // name, such as MinTime, would make its pair silently disappear. A ratio below 1 means the
        // library is faster: 50 ms against 100 ms prints 0.5.
        const std::pair<const char *, const char *> pairs[] = {
            {"SortKeysLibrary", "SortKeysGlibc"}, {"SortKeysLibrary", "SortKeysIcu"},
            {"CompareLibrary", "CompareGlibc"},   {"CompareLibrary", "CompareIcu"}};
        for (const auto &[ours, theirs] : pairs) {
            const auto a = times_.find(ours);
            const auto b = times_.find(theirs);
            if (a != times_.end() && b != times_.end() && b->second > 0)
                std::cout << ours << " / " << theirs << " = " << a->second / b->second << "\n";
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
