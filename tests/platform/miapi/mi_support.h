/*
 * What the client API's tests against the engine share: the messages of the error events a connection
 * heard, a database made on a server connection of its own, and the base of suites whose tests work on
 * one open connection to such a database.
 */
#ifndef TSN_TESTS_PLATFORM_MIAPI_MI_SUPPORT_H
#define TSN_TESTS_PLATFORM_MIAPI_MI_SUPPORT_H

#include <gtest/gtest.h>

#include <string>

#include "e2e/support/inprocess_runtime.h"
#include "mi.h"

namespace mitest {

// The messages of every error and warning event, one a line.
struct Errors {
    std::string text;
    static int callback(mi_event_type event, mi_connection *, void *data, void *user)
    {
        if (event == MI_EVENT_ERROR || event == MI_EVENT_WARNING) {
            char message[400] = {};
            mi_errmsg(data, message, sizeof message);
            static_cast<Errors *>(user)->text += std::string(message) + "\n";
        }
        return MI_CB_HANDLED;
    }
};

// Makes the database name on the default server, logged unless another MI_DB_* mode is given: "" or
// what failed.
inline std::string makeDatabase(const char *name, int logging = MI_DB_LOG)
{
    mi_connection *server = mi_server_connect(nullptr);
    if (server == nullptr)
        return "no server connection";
    mi_database_info info{const_cast<char *>(name), nullptr, nullptr};
    const bool made = mi_dbcreate(server, &info, nullptr, logging) == 0;
    mi_close(server);
    return made ? "" : std::string("cannot create ").append(name);
}

// Base of a suite whose tests each work on a connection to one unlogged database (Suite::kDatabase),
// made once for the suite: conn_ is open during each test.
template <typename Suite>
class OpenDatabaseSuite : public e2e::InProcessSuite<Suite> {
public:
    static void prepare() { e2e::InProcessSuite<Suite>::setupError_ = makeDatabase(Suite::kDatabase, MI_DB_NOLOG); }

protected:
    void SetUp() override
    {
        e2e::InProcessSuite<Suite>::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure())
            return;
        conn_ = mi_open(const_cast<char *>(Suite::kDatabase), nullptr, nullptr);
        ASSERT_NE(conn_, nullptr);
    }
    void TearDown() override
    {
        if (conn_ != nullptr)
            mi_close(conn_);
        conn_ = nullptr;
    }

    // Runs a statement without rows to its end.
    void run(const std::string &text)
    {
        ASSERT_EQ(mi_exec(conn_, text.c_str(), 0), 0) << text;
        EXPECT_EQ(mi_get_result(conn_), MI_DML) << text;
        EXPECT_EQ(mi_get_result(conn_), MI_NO_MORE_RESULTS) << text;
    }

    mi_connection *conn_ = nullptr;
};

} // namespace mitest

#endif // TSN_TESTS_PLATFORM_MIAPI_MI_SUPPORT_H
