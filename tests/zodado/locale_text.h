// locale_text.h: the generated locale files of the build's staged tree and glibc's own compilation of the
// same locales, for tests that compare this library's text functions with glibc's.
#ifndef TSN_TESTS_ZODADO_LOCALE_TEXT_H
#define TSN_TESTS_ZODADO_LOCALE_TEXT_H

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "generated_fixture.h"
#include "zodado/gllocale.h"

namespace loctext {

struct Generated {
    const char *locale;  // ll_TT
    const char *charmap; // glibc's charmap name
    unsigned number;     // the registry number of its code set
};

// The multibyte code sets the build generates, and a single-byte one.
inline constexpr Generated kCodeSets[] = {
    {"ja_JP", "EUC-JP", 57351}, {"ja_JP", "SHIFT_JIS", 57350}, {"zh_CN", "GB2312", 57357},
    {"ja_JP", "UTF-8", 57372},  {"th_TH", "TIS-620", 57373},
};

// Single-byte and multibyte code sets with their own separators and signs, where number text is compared.
inline constexpr Generated kNumberLocales[] = {
    {"en_US", "ISO-8859-1", 819}, {"de_DE", "ISO-8859-1", 819}, {"fr_FR", "UTF-8", 57372},
    {"de_DE", "UTF-8", 57372},    {"ja_JP", "EUC-JP", 57351},   {"ja_JP", "SHIFT_JIS", 57350},
};

// Code sets and calendars where the plain and fixed-shape date-time readers are compared with the general one.
inline constexpr Generated kDateLocales[] = {
    {"en_US", "ISO-8859-1", 819}, {"de_DE", "UTF-8", 57372},      {"ja_JP", "EUC-JP", 57351},
    {"ja_JP", "SHIFT_JIS", 57350}, {"he_IL", "ISO-8859-8", 916},
};

// A test's name for its generated locale: ll_TT_<charmap>, '-' written as '_'.
inline std::string parameterName(const ::testing::TestParamInfo<Generated> &param)
{
    std::string name = std::string(param.param.locale) + "_" + param.param.charmap;
    for (char &c : name)
        if (c == '-')
            c = '_';
    return name;
}

inline std::string lcoPath(const Generated &g) { return genfix::lco_file(g.locale, g.number); }

// A scratch folder removed with its content at the end of the test.
struct ScratchDir {
    std::string path;
    ScratchDir()
    {
        char pattern[] = "/tmp/tsn_loctext_XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            path = pattern;
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
};

// The generated file loaded as a whole locale through gl_createlocale2_4 (copied as "default.lco" into
// a scratch folder); nullptr when it cannot be.
struct Loaded {
    ScratchDir dir;
    gl_locale_obj *loc = nullptr;
    explicit Loaded(const Generated &g)
    {
        std::error_code ec;
        std::filesystem::copy_file(lcoPath(g), dir.path + "/default.lco", ec);
        if (ec || gl_createlocale2_4(&loc, (dir.path + "/").c_str()) != 0) {
            if (loc != nullptr && loc != &loc_filer && loc != &loc_nomem)
                gl_lc_unload(loc);
            loc = nullptr;
        }
    }
    ~Loaded()
    {
        if (loc != nullptr)
            gl_lc_unload(loc);
    }
};

inline bool haveLocaledef() { return std::system("command -v localedef >/dev/null 2>&1") == 0; }

// Compiles glibc's own locale ll_TT.charmap into dir; false when localedef failed to write it.
inline bool compileGlibc(const std::string &dir, const Generated &g)
{
    const std::string name = std::string(g.locale) + "." + g.charmap;
    const std::string cmd = std::string("localedef -c -i ") + g.locale + " -f " + g.charmap + " " + dir + "/" +
                            name + " >/dev/null 2>&1";
    (void)!std::system(cmd.c_str());
    return std::filesystem::exists(dir + "/" + name);
}

// Runs ask in a child process, whose changes to the environment and to the library's state stay there,
// and returns the bytes it answers (none if the child could not be started or ended before answering).
inline std::string outputOfChild(const std::function<std::string()> &ask)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const std::string out = ask();
        for (size_t at = 0; at < out.size();) {
            const ssize_t n = write(fds[1], out.data() + at, out.size() - at);
            if (n <= 0)
                break;
            at += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string all;
    char buf[65536];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        all.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    waitpid(child, nullptr, 0);
    return all;
}

// Runs ask in a child process whose glibc finds its compiled locales in LOCPATH dir (glibc keeps a locale
// loaded from LOCPATH for good), and returns the bytes it writes.
inline std::string inGlibcChild(const std::string &dir, const std::function<std::string()> &ask)
{
    return outputOfChild([&] {
        setenv("LOCPATH", dir.c_str(), 1);
        return ask();
    });
}

// The same with the child's glibc locale set to ll_TT.charmap.
inline std::string askGlibc(const std::string &dir, const Generated &g, const std::function<std::string()> &ask)
{
    return inGlibcChild(dir, [&] {
        const std::string name = std::string(g.locale) + "." + g.charmap;
        return setlocale(LC_ALL, name.c_str()) != nullptr ? ask() : std::string();
    });
}

} // namespace loctext

#endif // TSN_TESTS_ZODADO_LOCALE_TEXT_H
