// Routine calls without a statement: the lookup by name and the call by routine id, and the request
// items they write. Each call runs one request and its reply on the current connection with a scratch
// statement record; the replies are read by fastpath_reply.cpp.
#include "sqli/fastpath/fastpath_internal.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "errnums.h"
#include "int8.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/reqbuild.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/protocol/requests.h"

namespace {

constexpr int32_t kLongestName = 65535;

// The control block of an entry point with sqlca cleared and a current connection: nullptr with the
// outcome in *code when the call ends here.
sqlitcb *enter(sqlitcb *given, int32_t *code)
{
    sqlitcb *block = given != nullptr ? given : CheckGlobInit();
    if (block == nullptr) {
        *code = -1;
        return nullptr;
    }
    if (int32_t refused = _sqclrca(block); refused != 0) {
        *code = refused;
        return nullptr;
    }
    if (block->current_conn == nullptr) {
        *code = _iqseterr(errnum::kNoConnection);
        return nullptr;
    }
    return block;
}

void free_lists(fproutine_desc *desc)
{
    std::free(desc->first_items);
    std::free(desc->first_flags);
    std::free(desc->second_items);
    std::free(desc->second_flags);
}

}  // namespace

extern "C" {

void _sqs_getroutine(const char *name, int32_t length, int want, sqlitcb *block)
{
    currpipe *pipe = sqreq::pipeOf(block);
    _iputint(SQLI_GETROUTINE, pipe);
    _iputlbuf(name, length, pipe);
    _iputunsigned(want != 0 ? 1 : 0, pipe);
}

void _sqs_exfproutine(int32_t id, int count, int passed, sqlitcb *block)
{
    currpipe *pipe = sqreq::pipeOf(block);
    _iputint(SQLI_EXFPROUTINE, pipe);
    _iputlong(id, pipe);
    _iputunsigned(static_cast<unsigned>(count), pipe);
    _iputunsigned(passed != 0 ? 1 : 0, pipe);
}

int _sqs_fparam(const fproutine_desc *desc, sqlitcb *block)
{
    if (desc == nullptr)
        return 0;
    // The server's handles are 32-bit values; INT32_MIN travels as the INT8 NULL.
    tsn_int8_t handle{};
    int error = tsn_int8cvlong(static_cast<int32_t>(desc->handle_id), &handle);
    currpipe *pipe = sqreq::pipeOf(block);
    _iputint(SQLI_FPARAM, pipe);
    _iputint8(&handle, pipe);
    _iputlong(static_cast<int32_t>(desc->handle_word), pipe);
    _iputbyte(desc->handle_byte, pipe);
    return error;
}

int _sqgetroutine(const char *name, fproutine_desc *desc, int32_t *id, sqlitcb *given)
{
    int32_t code = 0;
    sqlitcb *block = enter(given, &code);
    if (block == nullptr)
        return code;
    if (name == nullptr)
        return _iqseterr(errnum::kTextTooLong);
    std::string converted;
    if (int error = sqreq::convertForServer(name, sqreq::Conversion::Statement, converted); error != 0)
        return sq_code(block) != 0 ? sq_code(block) : _iqseterr(error);
    if (converted.size() > static_cast<size_t>(kLongestName))
        return _iqseterr(errnum::kTextTooLong);

    fproutine_desc scratch{};
    fproutine_call call{desc != nullptr ? &scratch : nullptr, 0, FP_MODE_LOOKUP};
    sqcursor record{};
    record.fp_call = &call;
    _sqs_getroutine(converted.data(), static_cast<int32_t>(converted.size()), desc != nullptr, block);
    _sqr_messages(&record, 0, block);
    if (sq_code(block) != 0) {
        free_lists(&scratch);
        return sq_code(block);
    }
    if (id != nullptr)
        *id = call.id;
    if (desc != nullptr)
        *desc = scratch;
    return 0;
}

int _sqfastpath(int32_t id, struct sqlda *args, struct sqlda *results, fproutine_desc *desc, sqlitcb *given)
{
    int32_t code = 0;
    sqlitcb *block = enter(given, &code);
    if (block == nullptr)
        return code;
    fproutine_call call{desc, 0, FP_MODE_CALL};
    sqcursor record{};
    record.fp_call = &call;
    const int count = args != nullptr && args->sqlvar != nullptr ? args->sqld : 0;
    record.nin = static_cast<int16_t>(count);
    record.in_vars = count > 0 ? args->sqlvar : nullptr;
    record.nout = results != nullptr ? results->sqld : 0;
    record.out_vars = results != nullptr ? results->sqlvar : nullptr;

    _sqs_exfproutine(id, count, desc != nullptr, block);
    if (count > 0 && _sqs_vs(SQLI_BIND, count, args->sqlvar, nullptr, block) != 0)
        return _sqr_after_failure(&record, 0, block);
    const int handle_error = _sqs_fparam(desc, block);
    _sqr_messages(&record, 0, block);
    if (handle_error != 0 && sq_code(block) == 0)
        _iqseterr(handle_error);
    return sq_code(block);
}

}  // extern "C"
