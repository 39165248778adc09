// The descriptor entry points: SQLGetDescField, SQLSetDescField, SQLGetDescRec (narrow, A and W forms),
// SQLSetDescRec and SQLCopyDesc.
#include <string>

#include "odbc/descriptors/descriptor.h"
#include "odbc/diagnostics/trace.h"
#include "odbc/handles/entry.h"

using namespace odbc;

namespace {

// Exposes the descriptor operations as C functions of the ODBC interface. The narrow, A and W
// forms of a call share one local helper, which builds the trace text and hands a lambda to
// onDescriptor. That template checks the handle, locks it, clears its diagnostics, runs the
// operation from the odbc namespace and turns the result and info word into the SQLRETURN.
// SQLCopyDesc does the same for its target after checking and locking the source itself.
constexpr int kTraceGetDescFieldW = 6008, kTraceSetDescFieldW = 6017, kTraceGetDescRecW = 6009;

std::wstring pointerText(const void *p) { return p == nullptr ? L"(null)" : L"ptr"; }

// Built before the handle is checked, so it may use only the call's plain arguments. A pointer is
// shown just as null or not null, and what it points to is not read.
std::wstring fieldArguments(SQLSMALLINT record, SQLSMALLINT field, const void *value, SQLINTEGER room)
{
    return L"record " + std::to_wstring(record) + L", field " + std::to_wstring(field) + L", " + pointerText(value) +
           L", " + std::to_wstring(room);
}

// Runs a body on a valid descriptor with its lock held, its diagnostics cleared and the call traced.
template <typename Body>
SQLRETURN onDescriptor(SQLHDESC hdesc, const char *name, int id, const std::wstring &arguments, Body body)
{
    // Has to come before the cast and the lock, because the mutex is part of the block itself. A
    // handle that fails gets no trace entry and no diagnostic record from here.
    if (validateHandle(hdesc, kDescHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *desc = static_cast<DescBlock *>(hdesc);
    // Held until the return value has been traced, so the diagnostics and the result belong to the
    // same call. The mutex is recursive, so the thread that holds it may lock it again.
    std::lock_guard<std::recursive_mutex> lock(desc->mutex);
    traceCall(desc, name, id, arguments);
    // Diagnostics of the previous call go before the body runs; clearing them later would lose the
    // errors the body records.
    clearDiagnostics(desc);
    int32_t word = 0;
    int16_t rc = body(desc, word);
    // setInfoReturn is evaluated first, as an argument, so the trace receives the final return
    // code, and traceReturn's result is what the caller gets.
    return traceReturn(desc, name, id, setInfoReturn(desc, rc, word));
}

// Serves all three forms, which therefore appear in the trace under the W name; narrow decides how
// text fields are delivered.
SQLRETURN getDescField(SQLHDESC hdesc, SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER value, SQLINTEGER room,
                       SQLINTEGER *length, bool narrow)
{
    return onDescriptor(hdesc, "SQLGetDescFieldW", kTraceGetDescFieldW, fieldArguments(record, field, value, room),
                        [&](DescBlock *desc, int32_t &word) {
                            // The qualifier picks the descriptor operation, which has the same
                            // name as this helper but takes the block instead of the handle.
                            return odbc::getDescField(desc, record, field, value, room, length, word, narrow);
                        });
}

// Has no narrow flag, so setDescField cannot tell which of the three forms was called.
SQLRETURN setDescField(SQLHDESC hdesc, SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER value, SQLINTEGER room)
{
    return onDescriptor(hdesc, "SQLSetDescFieldW", kTraceSetDescFieldW, fieldArguments(record, field, value, room),
                        [&](DescBlock *desc, int32_t &word) {
                            return odbc::setDescField(desc, record, field, value, room, word);
                        });
}

// The name buffer arrives as an untyped pointer, so narrow alone tells the operation whether it
// holds bytes or wide characters, and with that the unit of room and nameLength.
SQLRETURN getDescRec(SQLHDESC hdesc, SQLSMALLINT record, SQLPOINTER name, SQLSMALLINT room, SQLSMALLINT *nameLength,
                     SQLSMALLINT *type, SQLSMALLINT *subtype, SQLLEN *length, SQLSMALLINT *precision,
                     SQLSMALLINT *scale, SQLSMALLINT *nullable, bool narrow)
{
    return onDescriptor(hdesc, "SQLGetDescRecW", kTraceGetDescRecW,
                        L"record " + std::to_wstring(record) + L", " + pointerText(name) + L", " + std::to_wstring(room),
                        [&](DescBlock *desc, int32_t &word) {
                            return odbc::getDescRec(desc, record, name, room, nameLength, type, subtype, length,
                                                    precision, scale, nullable, word, narrow);
                        });
}

}  // namespace

extern "C" {

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLGetDescField(SQLHDESC hdesc, SQLSMALLINT record, SQLSMALLINT field,
                                                  SQLPOINTER value, SQLINTEGER room, SQLINTEGER *length)
{
    // Both this file's helper and the odbc function of that name are visible here. The helper is
    // chosen because SQLHDESC is a void pointer, which does not convert to a DescBlock pointer.
    return getDescField(hdesc, record, field, value, room, length, true);
}
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLGetDescFieldA(SQLHDESC hdesc, SQLSMALLINT record, SQLSMALLINT field,
                                                   SQLPOINTER value, SQLINTEGER room, SQLINTEGER *length)
{
    return getDescField(hdesc, record, field, value, room, length, true);
}
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLGetDescFieldW(SQLHDESC hdesc, SQLSMALLINT record, SQLSMALLINT field,
                                                   SQLPOINTER value, SQLINTEGER room, SQLINTEGER *length)
{
    return getDescField(hdesc, record, field, value, room, length, false);
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLSetDescField(SQLHDESC hdesc, SQLSMALLINT record, SQLSMALLINT field,
                                                  SQLPOINTER value, SQLINTEGER room)
{
    return setDescField(hdesc, record, field, value, room);
}
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLSetDescFieldA(SQLHDESC hdesc, SQLSMALLINT record, SQLSMALLINT field,
                                                   SQLPOINTER value, SQLINTEGER room)
{
    return setDescField(hdesc, record, field, value, room);
}
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLSetDescFieldW(SQLHDESC hdesc, SQLSMALLINT record, SQLSMALLINT field,
                                                   SQLPOINTER value, SQLINTEGER room)
{
    return setDescField(hdesc, record, field, value, room);
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLGetDescRec(SQLHDESC hdesc, SQLSMALLINT record, SQLCHAR *name, SQLSMALLINT room,
                                                SQLSMALLINT *nameLength, SQLSMALLINT *type, SQLSMALLINT *subtype,
                                                SQLLEN *length, SQLSMALLINT *precision, SQLSMALLINT *scale,
                                                SQLSMALLINT *nullable)
{
    // The final true has to match the SQLCHAR buffer; with false, wide text would be written into
    // it and room would be counted in characters.
    return getDescRec(hdesc, record, name, room, nameLength, type, subtype, length, precision, scale, nullable, true);
}
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLGetDescRecA(SQLHDESC hdesc, SQLSMALLINT record, SQLCHAR *name,
                                                 SQLSMALLINT room, SQLSMALLINT *nameLength, SQLSMALLINT *type,
                                                 SQLSMALLINT *subtype, SQLLEN *length, SQLSMALLINT *precision,
                                                 SQLSMALLINT *scale, SQLSMALLINT *nullable)
{
    return getDescRec(hdesc, record, name, room, nameLength, type, subtype, length, precision, scale, nullable, true);
}
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLGetDescRecW(SQLHDESC hdesc, SQLSMALLINT record, SQLWCHAR *name,
                                                 SQLSMALLINT room, SQLSMALLINT *nameLength, SQLSMALLINT *type,
                                                 SQLSMALLINT *subtype, SQLLEN *length, SQLSMALLINT *precision,
                                                 SQLSMALLINT *scale, SQLSMALLINT *nullable)
{
    return getDescRec(hdesc, record, name, room, nameLength, type, subtype, length, precision, scale, nullable,
                      false);
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLSetDescRec(SQLHDESC hdesc, SQLSMALLINT record, SQLSMALLINT type,
                                                SQLSMALLINT subtype, SQLLEN length, SQLSMALLINT precision,
                                                SQLSMALLINT scale, SQLPOINTER data, SQLLEN *octetLength,
                                                SQLLEN *indicator)
{
    // With no text among its arguments, this call needs no narrow or wide variant and goes to
    // onDescriptor directly.
    return onDescriptor(hdesc, "SQLSetDescRec", SQL_API_SQLSETDESCREC,
                        L"record " + std::to_wstring(record) + L", type " + std::to_wstring(type),
                        [&](DescBlock *desc, int32_t &word) {
                            return setDescRec(desc, record, type, subtype, length, precision, scale, data,
                                              octetLength, indicator, word);
                        });
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLCopyDesc(SQLHDESC source, SQLHDESC target)
{
    // The source is checked here because onDescriptor knows only the target. A bad source ends the
    // call before the target's diagnostics are cleared.
    if (validateHandle(source, kDescHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *from = static_cast<DescBlock *>(source);
    // Keeps the source unchanged by other calls that take its lock until the copy is done. If
    // source and target are the same handle, onDescriptor locks this mutex a second time, which
    // works because it is recursive.
    std::lock_guard<std::recursive_mutex> lock(from->mutex);
    // Errors of the copy are recorded on the target, and only the target's earlier diagnostics are
    // cleared.
    return onDescriptor(target, "SQLCopyDesc", SQL_API_SQLCOPYDESC, L"",
                        [&](DescBlock *to, int32_t &word) { return copyDesc(from, to, word); });
}

}  // extern "C"
