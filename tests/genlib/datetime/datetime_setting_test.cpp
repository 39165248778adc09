// The standard text of a DATETIME follows GL_DATETIME however it is set or unset between two calls: through
// the library's setters (the process environment, the table), the locale environment's copy, and the
// process environment changed directly, including changes that leave its array where it was.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "tests/genlib/date_env_fixture.h"
#include "sqltypes.h"

namespace {

// kStandard is the text expected with no format set, and kFormatted is the same moment written by
// kFormat, so a change that is missed shows up as the other text.
constexpr const char *kFormat = "%d.%m.%Y %H:%M:%S";
constexpr const char *kStandard = "2024-05-06 07:08:09";
constexpr const char *kFormatted = "06.05.2024 07:08:09";

// putenv places this very array in the environment instead of a copy, so it needs static storage
// and must stay unchanged while the entry is in use.
char putText[] = "GL_DATETIME=%d.%m.%Y %H:%M:%S";

// The slot owns its string: the old one is freed before a strdup copy takes its place, so the
// argument must not be the slot's own pointer. Null leaves the slot empty, and freeing an empty
// slot does nothing.
void setCopy(const char *value)
{
    RirEnvSettings &s = *CheckRirEnv()->settings;
    std::free(s.setting[RIRENV_GL_DATETIME]);
    s.setting[RIRENV_GL_DATETIME] = value != nullptr ? strdup(value) : nullptr;
}

} // namespace

TEST_F(DateEnv, DatetimeTextFollowsEveryChangeOfTheFormatSetting)
{
    useSettings({});
    dtime_t dt{};
    dt.dt_qual = static_cast<int16_t>(TU_DTENCODE(TU_YEAR, TU_SECOND));
    ASSERT_EQ(dtcvasc(kStandard, &dt), 0);

    struct Step {
        const char *what;
        std::function<void()> change;
        const char *text;
    };
    // The steps build on each other in one process: "unsetenv" expects the standard text because
    // the step before it set the format. Moving or dropping one changes what the later ones start
    // from. Where one variable goes as another comes, the number of entries stays the same, so a
    // remembered count alone would not reveal the change.
    const Step steps[] = {
        {"nothing set", [] {}, kStandard},
        {"setenv", [] { ::setenv("GL_DATETIME", kFormat, 1); }, kFormatted},
        {"unsetenv", [] { ::unsetenv("GL_DATETIME"); }, kStandard},
        {"other variables added",
         [] {
             for (int i = 0; i < 40; ++i)
                 ::setenv(("TSN_KEPT_" + std::to_string(i)).c_str(), "x", 1);
         },
         kStandard},
        {"setenv after the others", [] { ::setenv("GL_DATETIME", kFormat, 1); }, kFormatted},
        {"another value", [] { ::setenv("GL_DATETIME", "%Y", 1); }, "2024"},
        {"unset, another added: the same length",
         [] {
             ::unsetenv("GL_DATETIME");
             ::setenv("TSN_KEPT_LAST", "x", 1);
         },
         kStandard},
        {"another removed, set: the same length",
         [] {
             ::unsetenv("TSN_KEPT_3");
             ::setenv("GL_DATETIME", kFormat, 1);
         },
         kFormatted},
        {"unsetenv again", [] { ::unsetenv("GL_DATETIME"); }, kStandard},
        {"putenv", [] { ::putenv(putText); }, kFormatted},
        {"unsetenv of the putenv text", [] { ::unsetenv("GL_DATETIME"); }, kStandard},
        {"gputenv", [] { ASSERT_EQ(gputenv("GL_DATETIME", kFormat), 0); }, kFormatted},
        {"unsetenv of the gputenv text", [] { ::unsetenv("GL_DATETIME"); }, kStandard},
        {"the table's row", [] { ASSERT_EQ(ginsenv("GL_DATETIME", kFormat, nullptr), 0); }, kFormatted},
        {"the table's row unset", [] { ASSERT_EQ(ginsenv("GL_DATETIME", nullptr, nullptr), 0); }, kStandard},
        {"the locale environment's copy", [] { setCopy(kFormat); }, kFormatted},
        {"the copy dropped", [] { setCopy(nullptr); }, kStandard},
        {"the table's row set again, then the table released",
         [] {
             // The row is set first so that the return to the standard text can be put down to
             // gFreeEVars.
             ASSERT_EQ(ginsenv("GL_DATETIME", kFormat, nullptr), 0);
             gFreeEVars();
         },
         kStandard},
    };
    for (const Step &step : steps) {
        step.change();
        // Twice: the second call answers from what the first one found.
        for (int call = 0; call < 2; ++call) {
            char out[81];
            ASSERT_EQ(dttoasc(&dt, out), 0) << step.what;
            EXPECT_STREQ(out, step.text) << step.what << ", call " << call;
        }
    }
    // TSN_KEPT_3 is already gone here; unsetenv succeeds on a missing name, so the loop needs no
    // exception.
    for (int i = 0; i < 40; ++i)
        ::unsetenv(("TSN_KEPT_" + std::to_string(i)).c_str());
    ::unsetenv("TSN_KEPT_LAST");
}
