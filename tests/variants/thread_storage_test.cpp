// The per-thread record and its blocks, the per-thread choice of locale environment, the entries' answers
// for a thread that can have no record, and the lock hooks' failure.
#include <cstdlib>
#include <functional>
#include <thread>

#include "errnums.h"
#include "genlib/control/gentcb.h"
#include "genlib/locale/rirenv.h"
#include "genlib/thread/alltcb.h"
#include "sqli/connection/connection.h"
#include "sqli/outcomes/sqlitcb.h"
#include "variants/thread_runtime_fixture.h"

// Allocations of the thread that sets this fail (the test program is linked with calloc wrapped).
thread_local bool t_failAllocations = false;

extern "C" void *__real_calloc(size_t count, size_t size);
extern "C" void *__wrap_calloc(size_t count, size_t size)
{
    return t_failAllocations ? nullptr : __real_calloc(count, size);
}

namespace {

// Runs what in a thread of its own and waits for it.
void inThread(const std::function<void()> &what)
{
    std::thread(what).join();
}

TEST(ThreadContext, ABlockIsMadeZeroFilledOnceWithItsOwnerAndTheRecordOnItsFirstAsking)
{
    ASSERT_NE(CheckAlltcbInit(), nullptr);  // the process's keys are made before a thread asks for its record
    inThread([] {
        int created = -1;
        void *record = nullptr;
        ASSERT_EQ(get_thread_context(&created, ALLTCB_RECORD, &record), 0);
        EXPECT_EQ(created, 1);
        ASSERT_NE(record, nullptr);
        void *block = nullptr;
        ASSERT_EQ(get_thread_context(&created, ALLTCB_SQLITCB, &block), 0);
        EXPECT_EQ(created, 1);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(static_cast<sqlitcb *>(block)->owner, record);
        EXPECT_EQ(static_cast<sqlitcb *>(block)->current_conn, nullptr);
        void *again = nullptr;
        ASSERT_EQ(get_thread_context(&created, ALLTCB_SQLITCB, &again), 0);
        EXPECT_EQ(created, 0);
        EXPECT_EQ(again, block);
        ASSERT_EQ(get_thread_context(&created, ALLTCB_RECORD, &again), 0);
        EXPECT_EQ(created, 0);
        EXPECT_EQ(again, record);
        void *untouched = &created;
        EXPECT_EQ(get_thread_context(&created, 7, &untouched), 0);
        EXPECT_EQ(untouched, &created);
    });
}

TEST(ThreadContext, EachThreadHasItsOwnStatusRecordsAndBlocks)
{
    sqlca_s *mine = &sqlca;
    gentcb *myBlock = CheckGenInit();
    inThread([&] {
        EXPECT_NE(&sqlca, mine);
        EXPECT_NE(CheckGenInit(), myBlock);
        EXPECT_EQ(getsqlitcb()->sqlca_ptr, &sqlca);
        EXPECT_EQ(getsqlitcb()->sqlcode_ptr, &SQLCODE);
        EXPECT_EQ(getsqlitcb()->owner, CheckAlltcbInit());
    });
}

TEST(ThreadContext, TheEnvironmentIsSharedWhileThereIsOneAndPerThreadOnceThereAreMore)
{
    RirEnv other{};
    ASSERT_EQ(CheckRirEnv(), &rir_env);
    const int count = glsenv_count;
    glsenv_count = 1;
    SetRirEnv(&other);
    EXPECT_EQ(CheckRirEnv(), &rir_env) << "with one environment every thread uses rir_env";
    glsenv_count = 2;
    SetRirEnv(&other);
    EXPECT_EQ(CheckRirEnv(), &other);
    EXPECT_EQ(tsn_get_glsenv_thread(), &other);
    inThread([] { EXPECT_EQ(CheckRirEnv(), &rir_env) << "another thread keeps its own"; });
    SetRirEnv(&rir_env);
    glsenv_count = count;
}

// An entry called by a thread whose record cannot be made, and the answer it gives at once.
struct Absent {
    const char *entry;
    std::function<intptr_t()> call;
    intptr_t answer;
};

TEST(ThreadEntries, AThreadWithoutARecordGetsEachEntrysFixedAnswer)
{
    ASSERT_NE(CheckGlobInit(), nullptr);  // the process's start-up is not what fails here
    const Absent cases[] = {
        {"sqli_autofree_set", [] { return intptr_t{sqli_autofree_set(0, nullptr, 2)}; }, errnum::kNoMemory},
        {"sqli_defprep_set", [] { return intptr_t{sqli_defprep_set(0, 1)}; }, errnum::kNoMemory},
        {"sqli_curs_locate", [] { return reinterpret_cast<intptr_t>(sqli_curs_locate(0, "c", 0)); }, 0},
        {"sqli_prep", [] { return reinterpret_cast<intptr_t>(sqli_prep(0, "p", "select 1", nullptr, nullptr, -1, 0, 0)); }, 0},
        {"tsn_getcur_conn", [] { return reinterpret_cast<intptr_t>(tsn_getcur_conn()); }, 0},
        {"sqli_exec", [] { return intptr_t{sqli_exec(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0)}; }, -1},
        {"sqli_exec_immed", [] { return intptr_t{sqli_exec_immed(0, "drop table t")}; }, -1},
        {"sqli_db_close", [] { return intptr_t{sqli_db_close()}; }, -1},
        {"sqli_setdormant", [] { return intptr_t{sqli_setdormant(1)}; }, -1},
        {"sqli_connect_open", [] { return intptr_t{sqli_connect_open(0, SQL_CONNECT_NAMED, "x@engine", "ghost", nullptr, 0)}; }, -1},
    };
    for (const Absent &c : cases) {
        inThread([&] {
            t_failAllocations = true;
            const intptr_t answer = c.call();
            t_failAllocations = false;
            EXPECT_EQ(answer, c.answer) << c.entry;
            EXPECT_EQ(tsn_thread_record(), nullptr) << c.entry;
        });
    }
    // The CONNECT did nothing: there is no such connection to switch to.
    EXPECT_EQ(sqli_connect_set(SQL_SETCONN_NAMED, "ghost", 0), errnum::kNoConnection);
}

TEST(ThreadLocks, ALockThatFailsReturnsItsResultAndRecordsTheErrorForTheThread)
{
    ASSERT_NE(CheckGlobInit(), nullptr);
    void *mutex = _sqconlist()->mutex;
    _sqconlist()->mutex = nullptr;  // a lock call that fails
    EXPECT_NE(_sqLockList(), 0);
    EXPECT_EQ(SQLCODE, errnum::kBadRecordKind);
    _sqconlist()->mutex = mutex;
    EXPECT_EQ(_sqLockList(), 0);
    EXPECT_EQ(_sqUnlockList(), 0);
}

TEST(ThreadLocks, DestroyingTheKeysLeavesNothingToDestroyASecondTime)
{
    ASSERT_NE(CheckAlltcbInit(), nullptr);
    ASSERT_EQ(KEYSCREATED, 1);
    Destroy_keys();
    EXPECT_EQ(KEYSCREATED, 0);
    EXPECT_EQ(global_mutex, nullptr);
    Destroy_keys();  // nothing left: no second destruction
    EXPECT_EQ(KEYSCREATED, 0);
}

}  // namespace
