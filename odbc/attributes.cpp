// Environment and connection attributes of the connect (see attributes.h), with their entry points.
#include "odbc/attributes.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>

#include "odbc/connstr.h"
#include "odbc/entry.h"
#include "odbc/handles.h"
#include "odbc/trace.h"

namespace odbc {
namespace {

// One range test covers the seven PAM attributes because their numbers run without a gap from 2266
// to 2272: 2269 passes, 2273 does not. An attribute added outside that run would not be recognised
// here.
bool isPamAttribute(int32_t attribute) { return attribute >= kAttrPamFunction && attribute <= kAttrPamChallengeLen; }

// Attributes that wait for the connection when set before it.
bool waitsForConnection(int32_t attribute) { return attribute == SQL_ATTR_AUTOCOMMIT; }

// Stores one PAM setting on the connection. Pointers arrive packed in the integer value and are
// cast back as they are; only the address is kept, not what it points to. The caller has already
// checked the range with isPamAttribute, so the default branch changes nothing and the result is 0
// in every case.
int16_t setPam(DbcBlock *dbc, int32_t attribute, intptr_t value)
{
    PamSettings &pam = dbc->pam;
    switch (attribute) {
    case kAttrPamFunction: pam.callback = reinterpret_cast<PamCallback>(value); break;
    case kAttrPamResponseBuf: pam.response = reinterpret_cast<void *>(value); break;
    case kAttrPamResponseLen: pam.response_length = reinterpret_cast<int32_t *>(value); break;
    case kAttrPamResponseBufLen: pam.response_size = static_cast<int32_t>(value); break;
    case kAttrPamChallengeBuf: pam.challenge = reinterpret_cast<void *>(value); break;
    case kAttrPamChallengeBufLen: pam.challenge_size = static_cast<int32_t>(value); break;
    case kAttrPamChallengeLen: pam.challenge_length = reinterpret_cast<int32_t *>(value); break;
    default: break;
    }
    return 0;
}

// The reverse of setPam: pointers go back into an integer, and the two buffer sizes widen to one.
// The default branch answers for kAttrPamChallengeLen, so a caller must check isPamAttribute
// first, or an unrelated attribute would get that pointer.
intptr_t pamValue(const DbcBlock *dbc, int32_t attribute)
{
    const PamSettings &pam = dbc->pam;
    switch (attribute) {
    case kAttrPamFunction: return reinterpret_cast<intptr_t>(pam.callback);
    case kAttrPamResponseBuf: return reinterpret_cast<intptr_t>(pam.response);
    case kAttrPamResponseLen: return reinterpret_cast<intptr_t>(pam.response_length);
    case kAttrPamResponseBufLen: return pam.response_size;
    case kAttrPamChallengeBuf: return reinterpret_cast<intptr_t>(pam.challenge);
    case kAttrPamChallengeBufLen: return pam.challenge_size;
    default: return reinterpret_cast<intptr_t>(pam.challenge_length);
    }
}

// Shared body of the three SQLSetConnectAttr entry points. A setting takes one of three ways: the
// trace file is handled here as a string, auto-commit on an unconnected handle is queued, and
// everything else goes to setConnectAttribute at once.
SQLRETURN setConnectAttrBody(SQLHDBC hdbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length, bool wide)
{
    if (validateHandle(hdbc, kDbcHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *dbc = static_cast<DbcBlock *>(hdbc);
    // Taken only after the handle has been validated, since the mutex lives inside the block the
    // handle points to.
    std::lock_guard<std::recursive_mutex> lock(dbc->mutex);
    clearDiagnostics(dbc);
    int32_t word = 0;
    intptr_t v = reinterpret_cast<intptr_t>(value);
    int16_t rc;
    // Handled ahead of the rest because its value is a character pointer with a length, while
    // setConnectAttribute takes a plain integer.
    if (attribute == SQL_ATTR_TRACEFILE) {
        std::wstring file;
        if (value == nullptr)
            return setInfoReturn(dbc, recordDriverError(dbc, kErrNullPointer, word), word);
        // The wide branch fails when wideArgument returns non-zero. The narrow branch assigns the
        // file name and then yields false through the comma operator, so it never takes the error
        // return.
        if (wide ? wideArgument(dbc->wide_form, static_cast<SQLWCHAR *>(value), length, file) != 0
                 : (file = narrowBytes(static_cast<SQLCHAR *>(value), length), false))
            return setInfoReturn(dbc, recordDriverError(dbc, kErrLength, word), word);
        // Passing the current traceOn() state changes the file name without switching tracing on
        // or off.
        setTrace(traceOn(), narrowOf(file));
        return SQL_SUCCESS;
    }
    if (dbc->state < 4 && waitsForConnection(attribute)) {
        // An existing entry is overwritten in place, so an attribute has at most one entry in the
        // list: auto-commit set off and then on leaves a single entry holding on.
        auto same = std::find_if(dbc->pending.begin(), dbc->pending.end(),
                                 [&](const PendingOption &o) { return o.attribute == attribute; });
        if (same != dbc->pending.end())
            same->value = v;
        else
            dbc->pending.push_back({attribute, v});
        rc = 0;
    } else {
        // Also reached before connecting for attributes that need not wait, such as the login
        // time-out and the PAM settings, which are stored on the block straight away.
        rc = setConnectAttribute(dbc, attribute, v, word);
    }
    return setInfoReturn(dbc, rc, word);
}

// Shared body of the three SQLGetConnectAttr entry points. The width of the write depends on the
// attribute: PAM pointers are written pointer-sized, all other answers as one SQLUINTEGER.
SQLRETURN getConnectAttrBody(SQLHDBC hdbc, SQLINTEGER attribute, SQLPOINTER value)
{
    if (validateHandle(hdbc, kDbcHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *dbc = static_cast<DbcBlock *>(hdbc);
    std::lock_guard<std::recursive_mutex> lock(dbc->mutex);
    clearDiagnostics(dbc);
    int32_t word = 0;
    if (value == nullptr)
        return setInfoReturn(dbc, recordDriverError(dbc, kErrNullPointer, word), word);
    SQLUINTEGER answer = 0;
    switch (attribute) {
    case SQL_ATTR_AUTOCOMMIT: answer = static_cast<SQLUINTEGER>(dbc->autocommit); break;
    case SQL_ATTR_ACCESS_MODE: answer = static_cast<SQLUINTEGER>(dbc->access_mode); break;
    case SQL_ATTR_LOGIN_TIMEOUT: answer = static_cast<SQLUINTEGER>(dbc->login_timeout); break;
    case SQL_ATTR_TRACE: answer = traceOn() ? SQL_OPT_TRACE_ON : SQL_OPT_TRACE_OFF; break;
    // Reported alive only when the state is at least 4 and broken is 0; a handle that has not
    // connected yet therefore reads as dead.
    case SQL_ATTR_CONNECTION_DEAD: answer = dbc->state >= 4 && dbc->broken == 0 ? SQL_CD_FALSE : SQL_CD_TRUE; break;
    default:
        // The five PAM attributes that hold pointers return from here, because going through the
        // 32-bit answer would cut off a 64-bit address. The two buffer sizes fit and take the
        // common path below.
        if (isPamAttribute(attribute) && attribute != kAttrPamResponseBufLen && attribute != kAttrPamChallengeBufLen) {
            intptr_t pointer = pamValue(dbc, attribute);
            std::memcpy(value, &pointer, sizeof pointer);
            return SQL_SUCCESS;
        }
        if (isPamAttribute(attribute)) {
            answer = static_cast<SQLUINTEGER>(pamValue(dbc, attribute));
            break;
        }
        return setInfoReturn(dbc, recordDriverError(dbc, kErrOption, word), word);
    }
    std::memcpy(value, &answer, sizeof answer);
    return SQL_SUCCESS;
}

}  // namespace

// Applies the value immediately, whatever the connection's state; queuing is decided earlier, in
// setConnectAttrBody. On an unknown attribute or a bad auto-commit value the error is recorded on
// dbc and nothing is stored.
int16_t setConnectAttribute(DbcBlock *dbc, int32_t attribute, intptr_t value, int32_t &word)
{
    switch (attribute) {
    case SQL_ATTR_AUTOCOMMIT:
        if (value != SQL_AUTOCOMMIT_ON && value != SQL_AUTOCOMMIT_OFF)
            return recordDriverError(dbc, kErrOption, word);
        dbc->autocommit = static_cast<int32_t>(value);
        return 0;
    case SQL_ATTR_ACCESS_MODE:
        dbc->access_mode = static_cast<int32_t>(value);
        return 0;
    case SQL_ATTR_LOGIN_TIMEOUT:
        dbc->login_timeout = static_cast<int32_t>(value);
        return 0;
    case SQL_ATTR_TRACE:
        // Any value other than SQL_OPT_TRACE_ON counts as off, both for the trace itself and for
        // the flag kept on the connection.
        setTrace(value == SQL_OPT_TRACE_ON, {});
        dbc->trace = value == SQL_OPT_TRACE_ON ? 1 : 0;
        return 0;
    default:
        if (isPamAttribute(attribute))
            return setPam(dbc, attribute, value);
        return recordDriverError(dbc, kErrOption, word);
    }
}

}  // namespace odbc

using namespace odbc;

extern "C" {

// The value is the integer itself carried in the pointer argument, not an address to read from, so
// a null pointer is simply the number 0.
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV henv, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER)
{
    if (validateHandle(henv, kEnvHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *env = static_cast<EnvBlock *>(henv);
    std::lock_guard<std::recursive_mutex> lock(env->mutex);
    clearDiagnostics(env);
    int32_t word = 0;
    intptr_t v = reinterpret_cast<intptr_t>(value);
    switch (attribute) {
    case SQL_ATTR_ODBC_VERSION:
        if (v != SQL_OV_ODBC2 && v != SQL_OV_ODBC3 && v != SQL_OV_ODBC3_80)
            return setInfoReturn(env, recordDriverError(env, kErrOption, word), word);
        // Only two behaviours are kept: SQL_OV_ODBC2 becomes 2, while SQL_OV_ODBC3 and
        // SQL_OV_ODBC3_80 both become 3.
        env->odbc_version = v == SQL_OV_ODBC2 ? 2 : 3;
        return SQL_SUCCESS;
    // Accepted without storing anything, so setting these does not change the environment block.
    case SQL_ATTR_OUTPUT_NTS:
    case SQL_ATTR_CONNECTION_POOLING:
    case SQL_ATTR_CP_MATCH:
        return SQL_SUCCESS;
    default:
        return setInfoReturn(env, recordDriverError(env, kErrOption, word), word);
    }
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV henv, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER,
                                                SQLINTEGER *)
{
    if (validateHandle(henv, kEnvHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *env = static_cast<EnvBlock *>(henv);
    std::lock_guard<std::recursive_mutex> lock(env->mutex);
    clearDiagnostics(env);
    int32_t word = 0;
    if (value == nullptr)
        return setInfoReturn(env, recordDriverError(env, kErrNullPointer, word), word);
    // Left unset here because each case either assigns it or returns before the copy below.
    SQLINTEGER answer;
    switch (attribute) {
    // An application that set SQL_OV_ODBC3_80 reads back SQL_OV_ODBC3, since the block holds just
    // 2 or 3.
    case SQL_ATTR_ODBC_VERSION: answer = env->odbc_version == 2 ? SQL_OV_ODBC2 : SQL_OV_ODBC3; break;
    case SQL_ATTR_OUTPUT_NTS: answer = SQL_TRUE; break;
    default: return setInfoReturn(env, recordDriverError(env, kErrOption, word), word);
    }
    std::memcpy(value, &answer, sizeof answer);
    return SQL_SUCCESS;
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC hdbc, SQLINTEGER attribute, SQLPOINTER value,
                                                    SQLINTEGER length)
{
    return setConnectAttrBody(hdbc, attribute, value, length, false);
}
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLSetConnectAttrA(SQLHDBC hdbc, SQLINTEGER attribute, SQLPOINTER value,
                                                     SQLINTEGER length)
{
    return setConnectAttrBody(hdbc, attribute, value, length, false);
}
// The wide flag matters only for SQL_ATTR_TRACEFILE, the one string value; integer and pointer
// values are treated the same in all three forms.
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLSetConnectAttrW(SQLHDBC hdbc, SQLINTEGER attribute, SQLPOINTER value,
                                                     SQLINTEGER length)
{
    return setConnectAttrBody(hdbc, attribute, value, length, true);
}
// The buffer length and returned-length arguments are not used: the answers are integers or
// pointers of fixed size, never text, which is also why the narrow and wide forms share one body.
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC hdbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER,
                                                    SQLINTEGER *)
{
    return getConnectAttrBody(hdbc, attribute, value);
}
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLGetConnectAttrA(SQLHDBC hdbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER,
                                                     SQLINTEGER *)
{
    return getConnectAttrBody(hdbc, attribute, value);
}
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLGetConnectAttrW(SQLHDBC hdbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER,
                                                     SQLINTEGER *)
{
    return getConnectAttrBody(hdbc, attribute, value);
}

}  // extern "C"
