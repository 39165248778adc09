// glibc's locale of the same sources as the benchmark's own (TSN_BENCH_GLIBC_LOCALE, default
// en_US.ISO-8859-1), compiled with localedef into a scratch LOCPATH once per process, so that the C
// library's side runs in the same conventions; the folder goes when the program ends.
#ifndef TSN_BENCH_SUPPORT_GLIBC_LOCALE_H
#define TSN_BENCH_SUPPORT_GLIBC_LOCALE_H

#include <benchmark/benchmark.h>
#include <locale.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tsnbench {

// The locale's name (TSN_BENCH_GLIBC_LOCALE, default en_US.ISO-8859-1).
inline std::string glibcLocaleName()
{
    const char *env = std::getenv("TSN_BENCH_GLIBC_LOCALE");
    return env != nullptr ? env : "en_US.ISO-8859-1";
}

class GlibcLocale {
  public:
    GlibcLocale()
    {
        const std::string name = glibcLocaleName();
        const size_t dot = name.find('.');
        char pattern[] = "/tmp/tsn_bench_glibc_locale_XXXXXX";
        if (dot == std::string::npos || mkdtemp(pattern) == nullptr)
            return;
        dir_ = pattern;
        const std::string command = "localedef -c -i " + name.substr(0, dot) + " -f " + name.substr(dot + 1) + " " +
                                    dir_ + "/" + name + " >/dev/null 2>&1";
        (void)!std::system(command.c_str());
        setenv("LOCPATH", dir_.c_str(), 1);
        loc_ = newlocale(LC_ALL_MASK, name.c_str(), nullptr);
    }
    ~GlibcLocale()
    {
        if (loc_ != nullptr)
            freelocale(loc_);
        if (!dir_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(dir_, ignored);
        }
    }
    GlibcLocale(const GlibcLocale &) = delete;
    GlibcLocale &operator=(const GlibcLocale &) = delete;

    // The compiled locale, or nullptr when localedef could not build it.
    locale_t get() const { return loc_; }

  private:
    std::string dir_;
    locale_t loc_{};
};

// The process's one compiled locale.
inline locale_t glibcLocale()
{
    static const GlibcLocale loc;
    return loc.get();
}

// False, with the benchmark skipped, when localedef could not compile the locale.
inline bool haveGlibcLocale(benchmark::State &state)
{
    if (glibcLocale() != nullptr)
        return true;
    state.SkipWithError("localedef could not compile the C library's locale");
    return false;
}

} // namespace tsnbench

#endif // TSN_BENCH_SUPPORT_GLIBC_LOCALE_H
