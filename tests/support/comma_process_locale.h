// comma_process_locale.h: a test fixture whose program runs with a decimal comma (and '.' grouping) in the C
// library's LC_NUMERIC, as an application that called setlocale() does, to show that the library's number
// text does not follow it. The locale is compiled for the suite by the system's localedef from a
// two-line source; the tests are skipped when it cannot be. The program's LC_NUMERIC is "C" again after
// each test.
#ifndef TSN_TESTS_SUPPORT_COMMA_PROCESS_LOCALE_H
#define TSN_TESTS_SUPPORT_COMMA_PROCESS_LOCALE_H

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

class CommaProcessLocale : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        dir() = "/tmp/tsn_comma_" + std::to_string(getpid());
        const std::string source = dir() + "/comma.src";
        const std::string made = dir() + "/" + kName;
        if (std::system(("mkdir -p " + made).c_str()) != 0)
            return;
        if (FILE *f = std::fopen(source.c_str(), "w")) {
            std::fputs("LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n", f);
            std::fclose(f);
        }
        const std::string compile =
            "localedef -c -i " + source + " -f ISO-8859-1 --no-archive " + made + " >/dev/null 2>&1";
        ready() = std::system(compile.c_str()) != -1;
    }
    static void TearDownTestSuite() { std::system(("rm -rf " + dir()).c_str()); }

protected:
    void SetUp() override
    {
        setenv("LOCPATH", dir().c_str(), 1);
        char written[16];
        if (!ready() || std::setlocale(LC_NUMERIC, kName) == nullptr ||
            (std::snprintf(written, sizeof written, "%g", 0.5), std::string(written) != "0,5"))
            GTEST_SKIP() << "no decimal-comma locale could be made with localedef";
    }
    void TearDown() override
    {
        std::setlocale(LC_NUMERIC, "C");
        unsetenv("LOCPATH");
    }

private:
    static constexpr const char *kName = "tsncomma";
    static std::string &dir()
    {
        static std::string d;
        return d;
    }
    static bool &ready()
    {
        static bool r = false;
        return r;
    }
};

#endif
