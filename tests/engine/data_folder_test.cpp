/*
 * Where the engine keeps its databases when its caller names no folder: TSN_ENGINE_DATA, else the data
 * folder of the installation tree, so that every client of one tree reaches the same databases.
 */
#include <gtest/gtest.h>

#include "engine/sqlcore.h"
#include "tests/oslib/scratchdir.h"

namespace tsn::engine::testing {
namespace {

TEST(EngineDataFolder, IsTheSettingElseTheInstallationTreesDataFolder)
{
    const struct {
        const char *engineData; // nullptr: unset
        const char *installDir;
        std::string expected;
    } cases[] = {
        {"/srv/tsn", "/opt/tsn", "/srv/tsn"},
        {nullptr, "/opt/tsn", "/opt/tsn/data"},
        {"", "/opt/tsn", "/opt/tsn/data"},
        {nullptr, nullptr, TSN_TEST_INSTALL_PREFIX "/data"},
        {"", "", TSN_TEST_INSTALL_PREFIX "/data"},
    };
    for (const auto &c : cases) {
        tsn::test::EnvGuard env;
        for (const auto &[name, value] : {std::pair{"TSN_ENGINE_DATA", c.engineData}, {"RIRAVAROVIR", c.installDir}}) {
            if (value != nullptr)
                env.set(name, value);
            else
                env.unset(name);
        }
        EXPECT_EQ(defaultDataDir(), c.expected)
            << (c.engineData ? c.engineData : "(unset)") << " " << (c.installDir ? c.installDir : "(unset)");
    }
}

} // namespace
} // namespace tsn::engine::testing
