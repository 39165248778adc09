// Stand-ins for the reply handlers that belong to the fast-path code, which is not part of the library
// yet.
// A reply item that only such code can read is a protocol error here: it is recorded and the reply loop
// stops, because the item cannot be read in step. Each function leaves this file when its real
// implementation arrives (a second definition then fails the link, which is the reminder).
#include "sqli/msgstream.h"
#include "errnums.h"
#include "sqli/reqbuild.h"
#include "sqli/replyloop.h"

namespace {

void unreadable(sqlitcb *block, int32_t code)
{
    _sqproterr(block, code);
    _sqr_stop(block);
}

}  // namespace

extern "C" {

void _sqg_getroutine(sqcursor *, sqlitcb *block) { unreadable(block, SQLI_GETROUTINE); }
void _sqg_fproutine(sqcursor *, sqlitcb *block) { unreadable(block, SQLI_FPROUTINE); }
void _sqg_fparam(sqcursor *, sqlitcb *block) { unreadable(block, SQLI_FPARAM); }

}  // extern "C"
