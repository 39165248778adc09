// A fixture for tests of date and DATETIME text: every test starts from the default locale environment
// with none of the date settings set, and may set them before the environment is initialised.
#ifndef TSN_TESTS_GENLIB_DATE_ENV_FIXTURE_H
#define TSN_TESTS_GENLIB_DATE_ENV_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "datetime.h"
#include "envtable.h"
#include "genlib/control/gentcb.h"
#include "genlib/locale/rirenv.h"

class DateEnv : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override
    {
        rsettoday(nullptr);
        reset();
    }

    // Sets the variables (nullptr: unset) and initialises the environment they choose.
    static void useSettings(std::initializer_list<std::pair<const char *, const char *>> settings)
    {
        for (const auto &[name, value] : settings) {
            if (value != nullptr)
                ::setenv(name, value, 1);
            else
                ::unsetenv(name);
        }
        ASSERT_EQ(chkglsinit(), 0);
    }

    // Fixes today's date for the century rules.
    void fixToday(int month, int day, int year)
    {
        int16_t mdy[3] = {static_cast<int16_t>(month), static_cast<int16_t>(day), static_cast<int16_t>(year)};
        ASSERT_EQ(rmdyjul(mdy, &today_), 0);
        rsettoday(&today_);
    }

    static int32_t date(int month, int day, int year)
    {
        int16_t mdy[3] = {static_cast<int16_t>(month), static_cast<int16_t>(day), static_cast<int16_t>(year)};
        int32_t d = 0;
        EXPECT_EQ(rmdyjul(mdy, &d), 0);
        return d;
    }

private:
    static void reset()
    {
        for (const char *name : {"CLIENT_LOCALE", "DB_LOCALE", "DBDATE", "GL_DATE", "DBTIME", "GL_DATETIME",
                                 "USE_DTENV", "DBCENTURY", "KWZ_RDEFMTDATE"})
            ::unsetenv(name);
        gFreeEVars();
        FreeAllRirEnv();
        // The default environment keeps its copies of the date settings across a release: drop them, so
        // that each test reads its own.
        RirEnvSettings &s = *rir_env.settings;
        for (int index : {RIRENV_DBDATE, RIRENV_GL_DATE, RIRENV_DBTIME, RIRENV_GL_DATETIME}) {
            std::free(s.setting[index]);
            s.setting[index] = nullptr;
        }
        s.defaulted = 0;
        if (gentcb *tcb = CheckGenInit(); tcb != nullptr)
            tcb->flags &= ~(GEN_USEDTENV_READ | GEN_USEDTENV_ON);
    }

    int32_t today_ = 0;
};

#endif // TSN_TESTS_GENLIB_DATE_ENV_FIXTURE_H
