// The exported entry bodies (X_tcb) work on the blocks of the record they are given: another thread's
// current connection, sqlca and SQLCODE, not the calling thread's, which are untouched and in force again
// when the body returns.
#include <future>
#include <thread>

#include "errnums.h"
#include "genlib/thread/alltcb.h"
#include "sqli/connection/connection.h"
#include "variants/thread_runtime_fixture.h"

extern "C" void *tsn_getcur_conn_tcb(Alltcb *record);
extern "C" int sqli_exec_immed_tcb(int version, const char *text, Alltcb *record);
extern "C" int32_t sqli_setdormant_tcb(int16_t value, Alltcb *record);

namespace {

using tsnthread::ThreadRuntimeTest;

TEST_F(ThreadRuntimeTest, AnEntryBodyWorksOnTheRecordItIsGiven)
{
    ASSERT_EQ(prepareDatabase("rb", false, {"create table t ( n integer )"}), 0);
    ASSERT_EQ(tsnthread::connect("rb@engine", "mine"), 0);
    auto *mine = static_cast<connp *>(tsn_getcur_conn());
    Alltcb *own = CheckAlltcbInit();

    Alltcb *other = nullptr;
    connp *theirs = nullptr;
    std::promise<void> ready, done;
    std::thread owner([&] {
        EXPECT_EQ(tsnthread::connect("rb@engine", "theirs"), 0);
        theirs = static_cast<connp *>(tsn_getcur_conn());
        other = CheckAlltcbInit();
        ready.set_value();
        done.get_future().wait();
        // What was done with this thread's record is this thread's own outcome.
        EXPECT_EQ(SQLCODE, 0);
        EXPECT_EQ(theirs->dormant_check, 0);
        EXPECT_EQ(tsnthread::rows("c", "select n from t", 1), std::vector<std::string>{"7"});
    });
    ready.get_future().wait();

    EXPECT_EQ(tsn_getcur_conn_tcb(other), theirs);
    EXPECT_EQ(tsn_getcur_conn_tcb(own), mine);

    // A syntax error goes into the other record's SQLCODE and sqlca, not this thread's.
    EXPECT_LT(sqli_exec_immed_tcb(0, "select from nowhere at all", other), 0);
    auto *otherBlock = static_cast<sqlitcb *>(other->slot[ALLTCB_SQLITCB]);
    EXPECT_LT(*otherBlock->sqlcode_ptr, 0);
    EXPECT_EQ(otherBlock->sqlca_ptr->sqlcode, *otherBlock->sqlcode_ptr);
    EXPECT_EQ(SQLCODE, 0);
    EXPECT_EQ(tsn_thread_record(), own) << "the calling thread's own record is in force again";

    // A statement runs on the other record's current connection, and the dormant setting is that
    // connection's.
    EXPECT_EQ(sqli_exec_immed_tcb(0, "insert into t values ( 7 )", other), 0);
    EXPECT_EQ(sqli_setdormant_tcb(0, other), 0);
    EXPECT_EQ(theirs->dormant_check, 0);
    EXPECT_EQ(mine->dormant_check, 1);
    EXPECT_EQ(sqli_setdormant_tcb(1, nullptr), -1) << "no record: the fixed answer";

    done.set_value();
    owner.join();
    EXPECT_EQ(sqli_setdormant(1), 0);
}

}  // namespace
