// Fuzz target: the ODBC driver's reading of one column's field of a row image the server sent, and its
// conversion into each C type, whole and in SQLGetData's pieces. Every input must end in a value or a
// recorded error, never a crash or a read past the field.
//
// Input: the column type (first byte, an index into the engine's types), the C type (second byte, an
// index into the C types), the length word (two bytes, high first), then the field's bytes.
#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <iterator>
#include <string>

#include "odbc/handles/handles.h"
#include "odbc/types/convert.h"

namespace {

constexpr int16_t kColumnTypes[] = {SQLT_CHAR,     SQLT_SMALLINT, SQLT_INTEGER,  SQLT_FLOAT,   SQLT_SMALLFLOAT,
                                    SQLT_DECIMAL,  SQLT_SERIAL,   SQLT_DATE,     SQLT_MONEY,   SQLT_DATETIME,
                                    SQLT_VARCHAR,  SQLT_INTERVAL, SQLT_NCHAR,    SQLT_NVARCHAR, SQLT_INT8,
                                    SQLT_SERIAL8,  SQLT_LVARCHAR, SQLT_BOOLEAN,  SQLT_TEXT,    SQLT_BYTE};
constexpr int16_t kCTypes[] = {SQL_C_CHAR,      SQL_C_WCHAR,     SQL_C_BINARY,   SQL_C_SSHORT,  SQL_C_USHORT,
                               SQL_C_SLONG,     SQL_C_ULONG,     SQL_C_STINYINT, SQL_C_UTINYINT, SQL_C_SBIGINT,
                               SQL_C_UBIGINT,   SQL_C_FLOAT,     SQL_C_DOUBLE,   SQL_C_BIT,     SQL_C_NUMERIC,
                               SQL_C_TYPE_DATE, SQL_C_TYPE_TIME, SQL_C_TYPE_TIMESTAMP, SQL_C_DEFAULT};

odbc::HandleHeader *handle()
{
    static SQLHDBC dbc = [] {
        SQLHENV env = nullptr;
        SQLHDBC made = nullptr;
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &made);
        return made;
    }();
    return static_cast<odbc::HandleHeader *>(dbc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const int16_t type = kColumnTypes[data[0] % std::size(kColumnTypes)];
    const int16_t ctype = kCTypes[data[1] % std::size(kCTypes)];
    const int32_t lengthWord = (data[2] << 8) | data[3];
    odbc::ColumnValue value;
    std::string scratch;
    if (!odbc::readField(data + 4, size - 4, type, lengthWord, (data[0] & 0x80) != 0, value, scratch))
        return 0;
    // The bytes of a BYTE or TEXT value arrive apart from the row: the field's own bytes stand in.
    if ((type == SQLT_TEXT || type == SQLT_BYTE) && !value.null)
        value.bytes = std::string_view(reinterpret_cast<const char *>(data + 4), size - 4);
    odbc::HandleHeader *h = handle();
    const odbc::codeset::CodeSets &sets = odbc::codeSetsOf(h);
    unsigned char buffer[48];
    SQLLEN length = 0;
    odbc::CTarget target;
    target.c_type = ctype;
    target.data = buffer;
    target.room = 1 + data[1] % static_cast<int>(sizeof buffer);
    target.length = &length;
    target.indicator = &length;
    target.scale = static_cast<int16_t>(data[3] % 40);
    int32_t word = 0;
    odbc::clearDiagnostics(h);
    odbc::convertToC(h, sets, odbc::kFormUcs2, value, target, nullptr, word);
    odbc::PieceState piece;
    for (int i = 0; i < 64; ++i) {
        odbc::clearDiagnostics(h);
        int16_t rc = odbc::convertToC(h, sets, odbc::kFormUtf8, value, target, &piece, word);
        if (rc < 0 || rc == 100 || piece.finished)
            break;
    }
    return 0;
}
