// SQLGetFunctions, answered from the driver's own table of the functions it offers. The answer never
// depends on which library of the process defines a name: loaded by a driver manager, every ODBC name
// is defined by the manager as well.
#include <array>
#include <cstring>
#include <string>

#include "odbc/diagnostics/trace.h"
#include "odbc/handles/entry.h"
#include "odbc/handles/handles.h"

using namespace odbc;

namespace {

struct IdRange {
    SQLUSMALLINT first;
    SQLUSMALLINT last;
};

// The supported function ids: those whose function the library exports, so that a program that loads it
// without a driver manager can call every function it is told of. SQLBrowseConnect (55) is not among
// them: its browse dialogue is not offered. The ODBC 2 names a driver manager maps onto ODBC 3 ones
// (SQLAllocEnv, SQLError, SQLSetParam, SQLGetConnectOption, ...), SQLBindParam and the manager's own
// SQLDataSources and SQLDrivers are not exported; a driver manager answers for them itself. 6 is
// SQLColAttribute's id as well as SQLColAttributes'.
constexpr IdRange kSupported[] = {
    {4, 9},   {11, 13}, {16, 21}, {23, 24}, {40, 41}, {43, 45},     {47, 49},     {52, 54},
    {56, 56}, {58, 63}, {65, 70}, {72, 72}, {1001, 1001}, {1003, 1012}, {1014, 1014}, {1016, 1021},
};

constexpr bool supported(unsigned id)
{
    for (const IdRange &r : kSupported) {
        if (id >= r.first && id <= r.last)
            return true;
    }
    return false;
}

// The ODBC 3 bitmap (bit id mod 16 of word id / 16).
constexpr std::array<SQLUSMALLINT, SQL_API_ODBC3_ALL_FUNCTIONS_SIZE> odbc3Bitmap()
{
    std::array<SQLUSMALLINT, SQL_API_ODBC3_ALL_FUNCTIONS_SIZE> bits{};
    for (unsigned id = 0; id < bits.size() * 16; ++id) {
        if (supported(id))
            bits[id >> 4] = static_cast<SQLUSMALLINT>(bits[id >> 4] | (1u << (id & 0xF)));
    }
    return bits;
}

constexpr auto kOdbc3Bitmap = odbc3Bitmap();

}  // namespace

extern "C" TSN_ODBC_EXPORT SQLRETURN SQL_API SQLGetFunctions(SQLHDBC hdbc, SQLUSMALLINT function,
                                                             SQLUSMALLINT *supportedOut)
{
    if (validateHandle(hdbc, kDbcHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *dbc = static_cast<DbcBlock *>(hdbc);
    traceCall(dbc, "SQLGetFunctions", SQL_API_SQLGETFUNCTIONS, L"function " + std::to_wstring(function));
    clearDiagnostics(dbc);
    int32_t word = 0;
    int16_t rc = 0;
    if (supportedOut == nullptr) {
        rc = recordDriverError(dbc, kErrNullPointer, word);
    } else if (function == SQL_API_ODBC3_ALL_FUNCTIONS) {
        std::memcpy(supportedOut, kOdbc3Bitmap.data(), sizeof kOdbc3Bitmap);
    } else if (function == SQL_API_ALL_FUNCTIONS) {
        for (unsigned id = 0; id < 100; ++id)
            supportedOut[id] = supported(id) ? SQL_TRUE : SQL_FALSE;
    } else {
        // An id the driver does not know is answered as not supported rather than left unwritten, so an
        // application never reads its own uninitialised word as the answer.
        *supportedOut = supported(function) ? SQL_TRUE : SQL_FALSE;
    }
    return traceReturn(dbc, "SQLGetFunctions", SQL_API_SQLGETFUNCTIONS, setInfoReturn(dbc, rc, word));
}
