/*
 * Fixture of the engine's SQL core tests: a fresh data folder per test (removed afterwards) and a session
 * on it, with helpers that run statements and collect rows.
 */
#ifndef TSN_TESTS_ENGINE_FIXTURE_H
#define TSN_TESTS_ENGINE_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/sqlcore.h"

namespace tsn::engine::testing {

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tsn_engine_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dataDir_ = pattern;
        session_ = newSession();
    }

    void TearDown() override
    {
        session_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dataDir_, ec);
    }

    std::unique_ptr<Session> newSession(std::string user = "alice")
    {
        SessionOptions options;
        options.dataDir = dataDir_;
        options.user = std::move(user);
        return std::make_unique<Session>(options);
    }

    // Runs a statement that must succeed.
    ExecResult run(const std::string &text, Session *session = nullptr)
    {
        ExecResult result;
        Status s = (session != nullptr ? session : session_.get())->execute(text, result);
        EXPECT_EQ(s.code, 0) << text << " -> " << s.code << " (" << s.param << ")";
        return result;
    }

    // The error number of a statement (0 on success).
    int errorOf(const std::string &text, Session *session = nullptr)
    {
        ExecResult result;
        return (session != nullptr ? session : session_.get())->execute(text, result).code;
    }

    // Prepares text, binds the inputs, runs it and returns every row.
    std::vector<std::vector<Value>> query(const std::string &text, const std::vector<Value> &inputs = {})
    {
        std::vector<std::vector<Value>> rows;
        int id = -1;
        Status s = session_->prepare(text, id);
        EXPECT_EQ(s.code, 0) << text << " (" << s.param << ")";
        if (!s.ok())
            return rows;
        Statement *statement = session_->statement(id);
        for (size_t i = 0; i < inputs.size(); ++i)
            EXPECT_EQ(statement->bind(i, inputs[i]).code, 0) << text << " input " << i;
        ExecResult result;
        EXPECT_EQ(statement->execute(result).code, 0) << text;
        for (;;) {
            std::vector<Value> row;
            bool more = false;
            Status f = statement->fetch(row, more);
            EXPECT_EQ(f.code, 0) << text;
            if (!f.ok() || !more)
                break;
            rows.push_back(std::move(row));
        }
        session_->release(id);
        return rows;
    }

    // Prepares text, binds the inputs and runs it; the Status of the run.
    Status executeWith(const std::string &text, const std::vector<Value> &inputs, ExecResult *result = nullptr)
    {
        int id = -1;
        Status s = session_->prepare(text, id);
        if (!s.ok())
            return s;
        Statement *statement = session_->statement(id);
        for (size_t i = 0; i < inputs.size() && s.ok(); ++i)
            s = statement->bind(i, inputs[i]);
        ExecResult local;
        if (s.ok())
            s = statement->execute(result != nullptr ? *result : local);
        session_->release(id);
        return s;
    }

    std::string databasePath(const std::string &name) const { return dataDir_ + "/" + name + ".db"; }

    std::string dataDir_;
    std::unique_ptr<Session> session_;
};

} // namespace tsn::engine::testing

#endif // TSN_TESTS_ENGINE_FIXTURE_H
