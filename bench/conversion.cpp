// Code-set conversion throughput on about 4 MB of realistic text: UTF-8 to ISO 8859-1 and back (French and
// German prose, mostly ASCII with accented letters) and EUC-JP to UTF-8 (Japanese prose: kana and
// ideographs with ASCII digits and punctuation), with the library's generated conversion files (run it
// with RIRAVAROVIR=build/bench/stage) beside glibc's iconv on the same bytes. After the table the program
// prints the ratios library / glibc of CPU time (below 1: the library is faster).

#include <benchmark/benchmark.h>

#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "zodado/conversion/glcv.h"

namespace {

constexpr size_t kTextBytes = 4 << 20;

std::string words(const std::vector<std::string> &pool, const char *separator, size_t bytes, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
    std::string out;
    size_t sentence = 0;
    while (out.size() < bytes) {
        out += pool[pick(random)];
        out += ++sentence % 12 == 0 ? ".\n" : separator;
    }
    return out;
}

// French and German words in UTF-8, about one accented letter in twenty.
const std::string &latinUtf8()
{
    static const std::string text = words({"le", "la", "les", "de", "des", "et", "une", "été", "très", "déjà",
                                           "français", "château", "naïve", "où", "forêt", "à", "der", "die",
                                           "das", "und", "über", "Straße", "schön", "Mädchen", "größer",
                                           "für", "ist", "nicht", "mit", "Hôtel", "Köln", "garçon", "voilà",
                                           "maison", "rue", "année", "2026", "Paris", "Zürich", "café"},
                                          " ", kTextBytes, 2026);
    return text;
}

// Japanese in UTF-8: words of hiragana, katakana and ideographs, with the ideographic comma and digits.
const std::string &japaneseUtf8()
{
    static const std::string text =
        words({"日本語", "の", "文章", "を", "東京", "で", "書き", "ました", "データベース", "は", "検索",
               "カタカナ", "ひらがな", "漢字", "と", "が", "あります", "2026年", "12月", "情報", "処理",
               "システム", "です", "これ", "それ", "会社", "社員", "名前", "住所", "電話"},
              "、", kTextBytes, 1214);
    return text;
}

std::string viaIconv(const std::string &text, const char *to, const char *from)
{
    iconv_t cd = iconv_open(to, from);
    std::string out(text.size() * 4, '\0');
    char *in = const_cast<char *>(text.data());
    size_t inleft = text.size();
    char *op = out.data();
    size_t outleft = out.size();
    iconv(cd, &in, &inleft, &op, &outleft);
    iconv_close(cd);
    out.resize(out.size() - outleft);
    return out;
}

const std::string &latin1() { static const std::string text = viaIconv(latinUtf8(), "ISO-8859-1", "UTF-8"); return text; }
const std::string &eucJp() { static const std::string text = viaIconv(japaneseUtf8(), "EUC-JP", "UTF-8"); return text; }

struct Case {
    const std::string &(*text)();
    const char *target_codeset, *source_codeset; // the library's names
    const char *target_charmap, *source_charmap; // glibc's
};

const Case kUtf8ToLatin1{latinUtf8, "8859-1", "utf8", "ISO-8859-1", "UTF-8"};
const Case kLatin1ToUtf8{latin1, "utf8", "8859-1", "UTF-8", "ISO-8859-1"};
const Case kEucJpToUtf8{eucJp, "utf8", "ujis", "UTF-8", "EUC-JP"};

void library(benchmark::State &state, const Case &c)
{
    const std::string &text = c.text();
    gl_cv_desc *cv = nullptr;
    if (gl_cv_load(&cv, c.target_codeset, c.source_codeset, nullptr, nullptr) != 1) {
        state.SkipWithError("conversion file not found: run with RIRAVAROVIR=build/bench/stage");
        return;
    }
    std::string out(static_cast<size_t>(gl_cv_outbuflen(cv, static_cast<int>(text.size()))), '\0');
    for (auto _ : state) {
        char *in = const_cast<char *>(text.data());
        int inleft = static_cast<int>(text.size());
        char *op = out.data();
        int outleft = static_cast<int>(out.size());
        if (gl_miconv(cv, &in, &inleft, &op, &outleft, nullptr) != 0)
            state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(op);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    gl_cv_unload(cv);
}

void glibc(benchmark::State &state, const Case &c)
{
    const std::string &text = c.text();
    iconv_t cd = iconv_open(c.target_charmap, c.source_charmap);
    std::string out(text.size() * 4, '\0');
    for (auto _ : state) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char *in = const_cast<char *>(text.data());
        size_t inleft = text.size();
        char *op = out.data();
        size_t outleft = out.size();
        if (iconv(cd, &in, &inleft, &op, &outleft) == static_cast<size_t>(-1))
            state.SkipWithError("iconv failed");
        benchmark::DoNotOptimize(op);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    iconv_close(cd);
}

BENCHMARK_CAPTURE(library, Utf8ToLatin1, kUtf8ToLatin1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(glibc, Utf8ToLatin1, kUtf8ToLatin1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(library, Latin1ToUtf8, kLatin1ToUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(glibc, Latin1ToUtf8, kLatin1ToUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(library, EucJpToUtf8, kEucJpToUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(glibc, EucJpToUtf8, kEucJpToUtf8)->Unit(benchmark::kMillisecond);

// Keeps each run's CPU time and bytes per second to print the ratios after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (!run.error_occurred)
                times_[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios() const
    {
        for (const char *name : {"Utf8ToLatin1", "Latin1ToUtf8", "EucJpToUtf8"}) {
            const auto a = times_.find(std::string("library/") + name);
            const auto b = times_.find(std::string("glibc/") + name);
            if (a != times_.end() && b != times_.end() && a->second > 0)
                std::cout << name << ": library / glibc time = " << a->second / b->second
                          << " (library " << b->second / a->second << "x glibc's speed)\n";
        }
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    return 0;
}
