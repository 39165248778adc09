// Counting the characters of a multibyte text, beside glibc's mbstowcs(NULL, text, 0) over the same whole
// text in the same locale (compiled by localedef into a scratch LOCPATH). Two texts of about 1 MiB, mixing ASCII with
// Japanese: one in UTF-8 (the library's ja_jp/e01c.lco against glibc's ja_JP.UTF-8), one in EUC-JP
// (ja_jp/e007.lco against ja_JP.EUC-JP). After the table the program prints glibc's time over ours.

#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <iostream>
#include <locale.h>
#include <map>
#include <random>
#include <string>

#include "zodado/multibyte/glmb.h"
#include "zodado/services/libsvc.h"

namespace {

struct Text {
    const char *lco;     // the library's locale file on the search path
    const char *glibc;   // glibc's locale name
    const char *charmap; // glibc's charmap
    bool utf8;
};

const Text kTexts[] = {{"ja_jp/e01c.lco", "ja_JP", "UTF-8", true}, {"ja_jp/e007.lco", "ja_JP", "EUC-JP", false}};

std::string makeText(bool utf8)
{
    std::mt19937 rng(7);
    std::string text;
    while (text.size() < (1u << 20)) {
        if (rng() % 3 == 0) {
            text.push_back(static_cast<char>('a' + rng() % 26));
            continue;
        }
        const unsigned kana = rng() % 83; // hiragana
        if (utf8) {
            const unsigned cp = 0x3041 + kana;
            text.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            text.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            text.push_back(static_cast<char>(0xA4));
            text.push_back(static_cast<char>(0xA1 + kana));
        }
    }
    return text;
}

const std::string &textOf(bool utf8)
{
    static const std::string texts[2] = {makeText(false), makeText(true)};
    return texts[utf8 ? 1 : 0];
}

std::string scratchDir()
{
    static const std::string dir = [] {
        char pattern[] = "/tmp/tsn_bench_chars_XXXXXX";
        return std::string(mkdtemp(pattern) != nullptr ? pattern : "/tmp");
    }();
    return dir;
}

std::map<std::string, double> timeOf;

void ours(benchmark::State &state, const Text &t)
{
    gl_locale_obj *loc = nullptr;
    gl_create_null_locale_4(&loc);
    gl_destroystring(gl_setlocale_4(loc, GL_LC_ALL, t.lco));
    const std::string &text = textOf(t.utf8);
    if (gl_mb_loc_max(loc) < 2) {
        state.SkipWithError("the library's locale file does not load");
        gl_lc_unload(loc);
        return;
    }
    int count = 0;
    for (auto _ : state) {
        count = _tsn_gl_im_mbfslen(loc, text.data(), static_cast<int>(text.size()));
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["chars"] = count;
    gl_lc_unload(loc);
}

void glibc(benchmark::State &state, const Text &t)
{
    const std::string name = std::string(t.glibc) + "." + t.charmap;
    const std::string cmd = std::string("localedef -c -i ") + t.glibc + " -f " + t.charmap + " " + scratchDir() +
                            "/" + name + " >/dev/null 2>&1";
    (void)!std::system(cmd.c_str());
    setenv("LOCPATH", scratchDir().c_str(), 1);
    locale_t loc = newlocale(LC_ALL_MASK, name.c_str(), nullptr);
    if (loc == nullptr) {
        state.SkipWithError("glibc's locale does not compile");
        return;
    }
    locale_t old = uselocale(loc);
    const std::string &text = textOf(t.utf8);
    // mbstowcs with no destination counts the characters of the whole text in one call, as the library's
    // count does; the text holds no NUL, so the call sees all of it.
    size_t count = 0;
    for (auto _ : state) {
        count = std::mbstowcs(nullptr, text.c_str(), 0);
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["chars"] = static_cast<double>(count);
    uselocale(old);
    freelocale(loc);
}

class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const auto &run : runs)
            timeOf[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    for (const Text &t : kTexts) {
        const std::string suffix = t.charmap;
        benchmark::RegisterBenchmark(("count/library/" + suffix).c_str(), [t](benchmark::State &s) { ours(s, t); });
        benchmark::RegisterBenchmark(("count/glibc_mbstowcs/" + suffix).c_str(), [t](benchmark::State &s) { glibc(s, t); });
    }
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const Text &t : kTexts) {
        const std::string suffix = t.charmap;
        const double library = timeOf["count/library/" + suffix];
        const double glibcTime = timeOf["count/glibc_mbstowcs/" + suffix];
        if (library > 0 && glibcTime > 0)
            std::cout << suffix << ": glibc mbstowcs time / library time = " << glibcTime / library << "\n";
    }
    std::error_code ignored;
    std::filesystem::remove_all(scratchDir(), ignored);
    benchmark::Shutdown();
    return 0;
}
