// What the session makes of the connect reply and the environment: server version, retry count,
// time-out, DBPATH, the capability bits of servers below the capability exchange, and SIGCHLD around the
// association layer's start.
#include <gtest/gtest.h>

#include <signal.h>

#include <climits>
#include <cstring>

#include "genlib/locale/rirenv.h"
#include "odbc/connection/session.h"
#include "odbc/connection/sigchld.h"
#include "odbc/handles/handles.h"
#include "tests/odbc/odbc_fixture.h"

namespace {

TEST(SessionSettings, ServerVersionText)
{
    struct Case {
        const char *text;
        int16_t version;
    };
    const Case cases[] = {
        {"Tessaran Version 9.21.UC1", 921}, {"9.20", 920}, {"7.31", 731}, {"Version none", 500}, {"", 500},
    };
    for (const Case &c : cases)
        EXPECT_EQ(odbc::serverVersionOf(c.text), c.version) << c.text;
}

TEST(SessionSettings, RetriesAndTimeOut)
{
    EXPECT_EQ(odbc::connectRetries(nullptr), 1);
    EXPECT_EQ(odbc::connectRetries("0"), 0);
    EXPECT_EQ(odbc::connectRetries("word"), 1);
    EXPECT_EQ(odbc::connectRetries("-3"), 1);
    EXPECT_EQ(odbc::connectRetries("4"), 4);
    EXPECT_EQ(odbc::connectTimeout(nullptr), -1);
    EXPECT_EQ(odbc::connectTimeout("0"), -1);
    EXPECT_EQ(odbc::connectTimeout("5"), 5000);
    EXPECT_EQ(odbc::connectTimeout("-7"), -1);
    // Seconds beyond the millisecond word wait as long as it allows.
    EXPECT_EQ(odbc::connectTimeout("3000000"), INT32_MAX);
    EXPECT_EQ(odbc::connectTimeout("99999999999999999999"), INT32_MAX);
}

TEST(SessionSettings, DbpathFromCandidates)
{
    const odbc::DbpathEntry withDirectory[] = {{"srv", "db"}};
    const odbc::DbpathEntry withRoot[] = {{"srv", "/db"}};
    const odbc::DbpathEntry two[] = {{"srv", ""}, {"other", "x"}};
    EXPECT_EQ(odbc::dbpathOf(nullptr, 0), "");
    EXPECT_EQ(odbc::dbpathOf(withDirectory, 1), "//srv/db");
    EXPECT_EQ(odbc::dbpathOf(withRoot, 1), "//srv/db");
    EXPECT_EQ(odbc::dbpathOf(two, 2), "//srv://other/x");
}

TEST(SessionSettings, CapabilityBitsOfOlderServers)
{
    struct Case {
        int32_t level;
        int16_t version;
        unsigned char byte0, byte1, byte4;
        int16_t floatAsDecimal;
    };
    const Case cases[] = {
        {0, 600, 0x80, 0, 0, 1},
        {0, 903, 0x08 | 0x10 | 0x20 | 0x80, 0, 0, 0},
        {0, 731, 0x02 | 0x40 | 0x80, 0x40, 0, 0},
        {305, 0, 0x04 | 0x08 | 0x10 | 0x20 | 0x80, 0x10 | 0x20 | 0x80, 0, 0},
        {315, 0, 0x04 | 0x08 | 0x10 | 0x20 | 0x80, 0x08 | 0x10 | 0x20 | 0x80, 0x20, 0},
        {310, 0, 0x04 | 0x08 | 0x10 | 0x20 | 0x80, 0x04 | 0x08 | 0x10 | 0x20 | 0x80, 0, 0},
    };
    for (const Case &c : cases) {
        unsigned char caps[16] = {};
        int16_t floatAsDecimal = 0;
        odbc::capabilityBitsOf(c.level, c.version, caps, floatAsDecimal);
        EXPECT_EQ(caps[0], c.byte0) << c.level << " " << c.version;
        EXPECT_EQ(caps[1], c.byte1) << c.level << " " << c.version;
        EXPECT_EQ(caps[4], c.byte4) << c.level << " " << c.version;
        EXPECT_EQ(floatAsDecimal, c.floatAsDecimal) << c.level << " " << c.version;
    }
}

volatile sig_atomic_t g_clientCalls = 0;
volatile sig_atomic_t g_layerCalls = 0;
void clientHandler(int) { g_clientCalls = g_clientCalls + 1; }
void layerHandler(int) { g_layerCalls = g_layerCalls + 1; }

// A handler that the layer puts in place of the application's runs first, then the application's; with
// no handler of the layer's, the application's disposition stays untouched.
TEST(SessionSettings, SigchldOfTheLayerIsChainedWithTheApplications)
{
    struct sigaction saved{};
    sigaction(SIGCHLD, nullptr, &saved);
    struct sigaction client{};
    client.sa_handler = clientHandler;
    sigaction(SIGCHLD, &client, nullptr);

    odbc::saveClientSigchld();
    odbc::chainSigchld();
    struct sigaction now{};
    sigaction(SIGCHLD, nullptr, &now);
    EXPECT_EQ(now.sa_handler, &clientHandler);

    odbc::saveClientSigchld();
    struct sigaction layer{};
    layer.sa_handler = layerHandler;
    sigaction(SIGCHLD, &layer, nullptr);
    odbc::chainSigchld();
    g_clientCalls = 0;
    g_layerCalls = 0;
    raise(SIGCHLD);
    EXPECT_EQ(g_layerCalls, 1);
    EXPECT_EQ(g_clientCalls, 1);
    sigaction(SIGCHLD, &saved, nullptr);
}

// A connect makes only the narrow locale environment; the wide one (the client's language in UTF-8, a
// locale of its own to load) is made when first asked for and is the same one after that.
TEST(SessionLocales, TheWideEnvironmentIsMadeWhenFirstAskedFor)
{
    odbctest::IniFiles ini;
    odbctest::Connection c;
    auto *dbc = static_cast<odbc::DbcBlock *>(c.dbc);
    EXPECT_EQ(odbc::wideEnvironment(dbc), nullptr);
    dbc->client_locale = "en_US.8859-1";
    dbc->db_locale = "en_US.8859-1";
    int32_t word = 0;
    ASSERT_EQ(odbc::openLocaleEnvironments(dbc, word), 0);
    ASSERT_NE(dbc->narrow_env, nullptr);
    EXPECT_EQ(dbc->wide_env, nullptr);
    RirEnv *wide = odbc::wideEnvironment(dbc);
    ASSERT_NE(wide, nullptr);
    ASSERT_NE(wide, dbc->narrow_env);
    EXPECT_STREQ(wide->settings->setting[RIRENV_CLIENT_LOCALE], "en_US.utf8");
    EXPECT_STREQ(wide->settings->setting[RIRENV_DB_LOCALE], "en_US.8859-1");
    EXPECT_EQ(odbc::wideEnvironment(dbc), wide);
}

} // namespace
