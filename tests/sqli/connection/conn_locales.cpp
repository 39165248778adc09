// Connections with locale settings of their own: each CONNECT finds or makes the locale environment of
// the settings in force, tells the server its database locale, and SET CONNECTION brings a connection's
// environment back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "tests/sqli/connection/conn_fixture.h"
#include "genlib/locale/rirenv.h"
#include "sqli/protocol/replyloop.h"

namespace {

using conntest::Wire;
using conntest::kEot;

// Each test sets CLIENT_LOCALE and DB_LOCALE in the process environment, connects through
// connect301, and compares the connection's locale_env with what CheckRirEnv returns as the
// environment in force. TearDown runs the base teardown first and FreeAllRirEnv last, because
// connections hold pointers into the environments that it frees.
class ConnectionLocales : public conntest::Connections {
protected:
    void TearDown() override
    {
        conntest::Connections::TearDown();
        unsetenv("CLIENT_LOCALE");
        unsetenv("DB_LOCALE");
        FreeAllRirEnv();
    }
    int32_t connect301(const char *name)
    {
        scripted::ConnectAnswer answer;
        answer.protocol_level = 301;
        peer().on_connect(answer);
        expect_env_list();
        return sqli_connect_open(0, SQL_CONNECT_NAMED, name, name, nullptr, 0);
    }
    // The runtime asks this of the connection it is about to leave, so it must be scripted before
    // each CONNECT or SET CONNECTION made while another connection is current.
    void expect_no_transaction()
    {
        peer().expect(Wire().i16(SQLI_TXACTIVE).i16(kEot)).reply(Wire().i16(SQLI_TXACTIVE).i16(0).i16(kEot));
    }
    // The index counts from 0 in order of connecting. A DB_LOCALE that was not sent gives an empty
    // string, while an index without a connect makes at() throw.
    std::string sentDbLocale(size_t connect)
    {
        const auto &env = peer().connects().at(connect).env;
        auto it = std::find_if(env.begin(), env.end(), [](const auto &e) { return e.first == "DB_LOCALE"; });
        return it != env.end() ? it->second : "";
    }
};

TEST_F(ConnectionLocales, EachConnectionKeepsItsLocaleAcrossSetConnection)
{
    setenv("CLIENT_LOCALE", "en_US.utf8", 1);
    setenv("DB_LOCALE", "en_US.utf8", 1);
    ASSERT_EQ(connect301("a"), 0);
    connp *a = current();
    auto *envA = static_cast<RirEnv *>(a->locale_env);
    ASSERT_NE(envA, nullptr);
    EXPECT_EQ(CheckRirEnv(), envA);
    EXPECT_EQ(envA->locale->single_byte, 0);
    EXPECT_EQ(sentDbLocale(0), "en_US.utf8");

    setenv("CLIENT_LOCALE", "de_DE.8859-1", 1);
    setenv("DB_LOCALE", "de_DE.8859-1", 1);
    expect_no_transaction();
    ASSERT_EQ(connect301("b"), 0);
    connp *b = current();
    auto *envB = static_cast<RirEnv *>(b->locale_env);
    ASSERT_NE(envB, nullptr);
    EXPECT_NE(envB, envA);
    EXPECT_EQ(CheckRirEnv(), envB);
    EXPECT_EQ(envB->locale->single_byte, 1);
    EXPECT_EQ(sentDbLocale(1), "de_DE.8859-1");

    expect_no_transaction();
    ASSERT_EQ(sqli_connect_set(SQL_SETCONN_NAMED, "a", 0), 0);
    EXPECT_EQ(current(), a);
    EXPECT_EQ(CheckRirEnv(), envA);
    // Switching back leaves the process variables alone: CLIENT_LOCALE still reads de_DE.8859-1
    // while the environment in force is the one "a" was opened with.
    EXPECT_STREQ(idx_ggetenv2("CLIENT_LOCALE", -1), "de_DE.8859-1");
    EXPECT_STREQ(CheckRirEnv()->settings->setting[RIRENV_CLIENT_LOCALE], "en_US.utf8");

    expect_no_transaction();
    ASSERT_EQ(sqli_connect_set(SQL_SETCONN_NAMED, "b", 0), 0);
    EXPECT_EQ(CheckRirEnv(), envB);

    // A third connection with the settings of the first shares its environment.
    setenv("CLIENT_LOCALE", "EN_us.UTF8", 1);
    setenv("DB_LOCALE", "en_US.utf8", 1);
    expect_no_transaction();
    ASSERT_EQ(connect301("c"), 0);
    // The same pointer is expected although CLIENT_LOCALE is now spelled EN_us.UTF8, so the lookup
    // must match these settings without regard to case.
    EXPECT_EQ(current()->locale_env, envA);
    EXPECT_EQ(CheckRirEnv(), envA);
}

TEST_F(ConnectionLocales, UnloadableLocaleEndsTheConnectBeforeAnyRequest)
{
    setenv("CLIENT_LOCALE", "xx_XX.8859-1", 1);
    EXPECT_EQ(sqli_connect_open(0, SQL_CONNECT_NAMED, "a", "a", nullptr, 0), -23101);
    // No connect answer is scripted here: the locale has to fail before the server is contacted.
    EXPECT_TRUE(peer().connects().empty());
    EXPECT_EQ(current(), nullptr);
}

}  // namespace
