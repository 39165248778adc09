/*
 * The runtime driven inside the test process, the way generated code calls it: a scratch folder with its
 * own home, engine data folder and zavevozu file naming the pipe engine, made the process's environment
 * before the runtime's first call; small wrappers that run statements and cursors through the sqli_
 * entry points; and the base of test suites that share one such runtime.
 */
#ifndef TSN_TESTS_E2E_SUPPORT_INPROCESS_RUNTIME_H
#define TSN_TESTS_E2E_SUPPORT_INPROCESS_RUNTIME_H

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/support/host_item.h"
#include "sqlda.h"
#include "sqlhdr.h"

namespace e2e {

class InProcessRuntime {
public:
    // Makes the scratch folder and points the environment at it; ready() tells whether that worked and a
    // staged engine is there.
    InProcessRuntime();
    // Ends every connection (the engine with it), gives back the environment it changed and removes the
    // scratch folder.
    ~InProcessRuntime();
    InProcessRuntime(const InProcessRuntime &) = delete;
    InProcessRuntime &operator=(const InProcessRuntime &) = delete;

    bool ready() const { return ready_; }
    const std::string &root() const { return root_; }
    std::string databaseFile(const std::string &name) const { return root_ + "/data/" + name + ".db"; }

    // Runs a statement that is not a cursor with its inputs; SQLCODE.
    int statement(const std::string &text, std::vector<sqlvar_struct> inputs = {});
    // Declares the cursor name on text (options SQLI_DECL_*) and opens it; the cursor, or nullptr when
    // either step failed (SQLCODE in sqlca).
    sqcursor *openCursor(const std::string &name, const std::string &text, int options = 0);

private:
    bool ready_ = false;
    std::string root_;
    // The variables it sets, as they were: a later suite in the same process finds them again.
    struct SavedVariable {
        const char *name;
        bool had;
        std::string value;
    };
    std::vector<SavedVariable> saved_;
    std::deque<sqstmt> records_; // statement records live as long as the runtime may look at them
};

// Base of a suite whose tests share one in-process runtime, made before the suite's first test and ended
// after its last. Suite::prepare() makes what the tests read, setting setupError_ when that fails. Each test
// is skipped when there is no staged engine, fails when the preparation failed, and has a folder of its
// own (folder_) under the runtime's root.
template <typename Suite>
class InProcessSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        runtime_ = std::make_unique<InProcessRuntime>();
        setupError_.clear();
        if (runtime_->ready())
            Suite::prepare();
    }

    static void TearDownTestSuite() { runtime_.reset(); }

    void SetUp() override
    {
        if (!runtime_->ready())
            GTEST_SKIP() << "no staged tree with the engine (RIRAVAROVIR)";
        ASSERT_EQ(setupError_, "");
        folder_ = runtime_->root() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(folder_);
    }

    static inline std::unique_ptr<InProcessRuntime> runtime_;
    static inline std::string setupError_;
    std::string folder_;
};

} // namespace e2e

#endif // TSN_TESTS_E2E_SUPPORT_INPROCESS_RUNTIME_H
