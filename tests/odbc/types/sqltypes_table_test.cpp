// The type tables: the SQL type and measures of described columns of every engine type, and the shapes
// and mappings of SQL and C types.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include "datetime.h"
#include "odbc/descriptors/descriptor.h"
#include "odbc/types/sqltypes_table.h"
#include "sqltypes.h"

namespace {

// Compares the type tables with expected values, row by row. The first test finds an engine type's
// definition, hands it a descriptor record that holds just the encoded length, and checks the SQL
// type, name and measures that come out. The second checks the steps between type codes: a code
// split into concise, verbose and subcode parts, SQL types mapped to C types and back, and the
// code reported for a date. Both call the table functions directly and need no engine or
// connection.
TEST(TypeTables, DescribedColumnsOfEveryEngineType)
{
    struct Case {
        int16_t serverType;
        // The meaning depends on the type: a byte count for CHAR, precision * 256 + scale for
        // DECIMAL and MONEY, a packed qualifier for DATETIME and INTERVAL. So 10 * 256 + 2 is ten
        // digits, two of them after the point.
        int32_t lengthWord;
        int16_t sqlType;
        // Display size adds room for what surrounds the digits: SMALLINT has 5 digits and a sign,
        // 6 in all; DECIMAL(10,2) has a sign and a point, 12. An interval of DAY(5) TO SECOND
        // takes 5 + 1 + 8 = 14.
        int32_t displaySize, precision, scale;
        const char *name;
    };
    // The second CHAR row carries the SQLT_NONULL flag, which must not hinder the lookup. The
    // DATETIME rows share one engine type, and their qualifier alone decides between timestamp,
    // date and time.
    const Case cases[] = {
        {SQLT_CHAR, 20, SQL_CHAR, 20, 20, 0, "CHAR"},
        {SQLT_CHAR | SQLT_NONULL, 1, SQL_CHAR, 1, 1, 0, "CHAR"},
        {SQLT_SMALLINT, 2, SQL_SMALLINT, 6, 5, 0, "SMALLINT"},
        {SQLT_INTEGER, 4, SQL_INTEGER, 11, 10, 0, "INTEGER"},
        {SQLT_SERIAL, 4, SQL_INTEGER, 11, 10, 0, "SERIAL"},
        {SQLT_INT8, 10, SQL_BIGINT, 20, 19, 0, "INT8"},
        {SQLT_SERIAL8, 10, SQL_BIGINT, 20, 19, 0, "SERIAL8"},
        {SQLT_FLOAT, 8, SQL_DOUBLE, 22, 15, 0, "FLOAT"},
        {SQLT_SMALLFLOAT, 4, SQL_REAL, 13, 7, 0, "SMALLFLOAT"},
        {SQLT_DECIMAL, 10 * 256 + 2, SQL_DECIMAL, 12, 10, 2, "DECIMAL"},
        {SQLT_DECIMAL, 16 * 256 + 255, SQL_DECIMAL, 18, 16, 16, "DECIMAL"},  // floating: any digit may be a fraction
        {SQLT_MONEY, 10 * 256 + 2, SQL_DECIMAL, 12, 10, 2, "MONEY"},
        {SQLT_DATE, 4, SQL_TYPE_DATE, 10, 10, 0, "DATE"},
        {SQLT_DATETIME, TU_DTENCODE(TU_YEAR, TU_SECOND), SQL_TYPE_TIMESTAMP, 19, 19, 0, "DATETIME"},
        {SQLT_DATETIME, TU_DTENCODE(TU_YEAR, TU_F3), SQL_TYPE_TIMESTAMP, 23, 23, 3, "DATETIME"},
        {SQLT_DATETIME, TU_DTENCODE(TU_YEAR, TU_DAY), SQL_TYPE_DATE, 10, 10, 0, "DATETIME"},
        {SQLT_DATETIME, TU_DTENCODE(TU_HOUR, TU_SECOND), SQL_TYPE_TIME, 8, 8, 0, "DATETIME"},
        {SQLT_INTERVAL, TU_IENCODE(5, TU_DAY, TU_SECOND), SQL_INTERVAL_DAY_TO_SECOND, 14, 14, 0, "INTERVAL"},
        {SQLT_INTERVAL, TU_IENCODE(4, TU_YEAR, TU_MONTH), SQL_INTERVAL_YEAR_TO_MONTH, 7, 7, 0, "INTERVAL"},
        {SQLT_INTERVAL, TU_IENCODE(3, TU_HOUR, TU_HOUR), SQL_INTERVAL_HOUR, 3, 3, 0, "INTERVAL"},
        {SQLT_VARCHAR, 40, SQL_VARCHAR, 40, 40, 0, "VARCHAR"},
        {SQLT_NCHAR, 8, SQL_CHAR, 8, 8, 0, "NCHAR"},
        {SQLT_NVARCHAR, 30, SQL_VARCHAR, 30, 30, 0, "NVARCHAR"},
        {SQLT_LVARCHAR, 100, SQL_VARCHAR, 100, 100, 0, "LVARCHAR"},
        {SQLT_TEXT, 56, SQL_LONGVARCHAR, INT32_MAX, INT32_MAX, 0, "TEXT"},
        {SQLT_BYTE, 56, SQL_LONGVARBINARY, INT32_MAX, INT32_MAX, 0, "BYTE"},
        {SQLT_BOOLEAN, 1, SQL_BIT, 1, 1, 0, "BOOLEAN"},
    };
    for (const Case &k : cases) {
        const odbc::TypeDef *t = odbc::typeOfServerType(k.serverType);
        // The definition is dereferenced below, so a missing one has to end the test here.
        ASSERT_NE(t, nullptr) << k.serverType;
        odbc::DescRecord rec;
        rec.encoded_length = k.lengthWord;
        EXPECT_EQ(odbc::sqlTypeOfColumn(k.serverType, k.lengthWord), k.sqlType) << k.name;
        EXPECT_STREQ(t->name, k.name);
        EXPECT_EQ(t->display_size(rec), k.displaySize) << k.name << " " << k.lengthWord;
        EXPECT_EQ(t->precision(rec), k.precision) << k.name << " " << k.lengthWord;
        EXPECT_EQ(t->scale(rec), k.scale) << k.name << " " << k.lengthWord;
    }
    // SQLT_NULL has no definition, and its SQL type is then SQL_C_DEFAULT rather than an error
    // code.
    EXPECT_EQ(odbc::typeOfServerType(SQLT_NULL), nullptr);
    EXPECT_EQ(odbc::sqlTypeOfColumn(SQLT_NULL, 0), SQL_C_DEFAULT);
}

TEST(TypeTables, ShapesAndMappings)
{
    odbc::TypeShape shape{};
    ASSERT_TRUE(odbc::cTypeShape(SQL_C_TIMESTAMP, shape));
    // The ODBC 2 code 11 is normalised to 93, with the verbose type and subcode that belong to it.
    EXPECT_EQ(shape.concise, SQL_C_TYPE_TIMESTAMP);
    EXPECT_EQ(shape.verbose, SQL_DATETIME);
    EXPECT_EQ(shape.code, SQL_CODE_TIMESTAMP);
    EXPECT_FALSE(odbc::cTypeShape(SQL_DECIMAL, shape));
    // SQL_DATETIME is a known verbose type, but subcode 0 names no member of it; 1234 is no type
    // at all. The two failures have separate codes, and 0 means success.
    EXPECT_EQ(odbc::sqlTypeShape(SQL_DATETIME, 0, shape), odbc::kErrTypeCode);
    EXPECT_EQ(odbc::sqlTypeShape(1234, 0, shape), odbc::kErrTypeValue);
    // A verbose type with a valid subcode resolves to the concise type: subcode 11 in the interval
    // family gives 111.
    ASSERT_EQ(odbc::sqlTypeShape(SQL_INTERVAL, SQL_CODE_HOUR_TO_MINUTE, shape), 0);
    EXPECT_EQ(shape.concise, SQL_INTERVAL_HOUR_TO_MINUTE);

    struct Pair {
        int16_t sql, c;
    };
    // Decimals and the driver's own set type have no numeric or structured default here; they go
    // to the application as characters.
    for (Pair p : {Pair{SQL_INTEGER, SQL_C_SLONG}, Pair{SQL_SMALLINT, SQL_C_SSHORT}, Pair{SQL_BIGINT, SQL_C_SBIGINT},
                   Pair{SQL_DOUBLE, SQL_C_DOUBLE}, Pair{SQL_REAL, SQL_C_FLOAT}, Pair{SQL_TYPE_DATE, SQL_C_TYPE_DATE},
                   Pair{SQL_TYPE_TIMESTAMP, SQL_C_TYPE_TIMESTAMP}, Pair{SQL_LONGVARBINARY, SQL_C_BINARY},
                   Pair{SQL_DECIMAL, SQL_C_CHAR}, Pair{odbc::kSqlSet, SQL_C_CHAR}, Pair{SQL_BIT, SQL_C_BIT},
                   Pair{SQL_INTERVAL_DAY, SQL_C_INTERVAL_DAY}, Pair{SQL_WVARCHAR, SQL_C_WCHAR}}) {
        int16_t c = 0;
        ASSERT_TRUE(odbc::sqlTypeToCType(p.sql, c)) << p.sql;
        EXPECT_EQ(c, p.c) << p.sql;
    }
    int16_t sql = 0;
    ASSERT_TRUE(odbc::cTypeToSqlType(SQL_C_TIMESTAMP, sql));
    EXPECT_EQ(sql, SQL_TYPE_TIMESTAMP);
    EXPECT_FALSE(odbc::cTypeToSqlType(SQL_DECIMAL, sql));
    // The flag picks the generation of the code: false gives the ODBC 2 date, 9, and true the ODBC
    // 3 one, 91.
    EXPECT_EQ(odbc::reportedType(false, SQL_TYPE_DATE), SQL_DATE);
    EXPECT_EQ(odbc::reportedType(true, SQL_TYPE_DATE), SQL_TYPE_DATE);
    EXPECT_EQ(odbc::defaultFloatPrecision(SQL_REAL), 7);
    EXPECT_EQ(odbc::defaultFloatPrecision(SQL_FLOAT), 15);
}

}  // namespace
