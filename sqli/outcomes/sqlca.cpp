// The status records that the application reads after each call: sqlca, SQLCODE and SQLSTATE, one of each
// per process, or in the thread-safe build the calling thread's, which its control block owns.
#include "sqlca.h"

#include "oslib/control/codeplace.h"

#ifdef TSN_THREADSAFE
#include "sqli/outcomes/sqlitcb.h"

namespace {

// What a thread reads when its block cannot be made (memory ran out): records of its own that the runtime
// never writes.
struct Untouched {
    sqlca_s ca{};
    int32_t code = 0;
    char state[6] = "00000";
};
thread_local Untouched t_untouched;

// The thread's block, made on the first look (the records exist from then on, as the process's do).
sqlitcb *threadBlock()
{
    sqlitcb *block = getsqlitcb();
    return block != nullptr ? block : CheckGlobInit();
}

}  // namespace

extern "C" {

struct sqlca_s *tsn_thread_sqlca(void)
{
    sqlitcb *block = threadBlock();
    return block != nullptr ? block->sqlca_ptr : &t_untouched.ca;
}

int32_t *tsn_thread_sqlcode(void)
{
    sqlitcb *block = threadBlock();
    return block != nullptr ? block->sqlcode_ptr : &t_untouched.code;
}

char (*tsn_thread_sqlstate(void))[6]
{
    sqlitcb *block = threadBlock();
    return reinterpret_cast<char(*)[6]>(block != nullptr ? block->sqlstate_ptr : t_untouched.state);
}

}  // extern "C"
#else
extern "C" {
// On a line boundary with SQLCODE and SQLSTATE after it, the three fill two lines (the compiler lays the
// later definitions out first).
TSN_ROUND_TRIP_DATA char SQLSTATE[6] = "00000";
TSN_ROUND_TRIP_DATA int32_t SQLCODE = 0;
alignas(64) TSN_ROUND_TRIP_DATA struct sqlca_s sqlca = {};
}
#endif
