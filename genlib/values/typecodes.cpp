/*
 * typecodes.cpp: the SQL type codes and C host type codes and everything that is a pure function of a
 * code: names, keywords, memory sizes, alignments, the mapping between the two code sets, and display
 * widths.
 *
 * Two constexpr tables, one per code set, hold the per-code facts; every lookup walks them. Lookups that
 * take a whole type word do not mask its flags, so a code with flags set is unknown to them; the name and
 * width lookups look at the low byte only.
 */
#include "sqltypes.h"

#include <array>
#include <cstring>
#include <string_view>

#include "datetime.h"
#include "genlib/control/gentcb.h"
#include "genlib/locale/rirenv.h"
#include "genlib/values/valinternal.h"
#include "envtable.h"
#include "oslib/locale/charclass.h"

namespace {

// How the memory size of a buffer follows from the length argument.
enum class Size : unsigned char {
    Fixed,     // the fixed byte count
    LenPlus1,  // len + 1 (a terminator)
    VarLen,    // (len & 0xFF) + 1: the maximum of a VARCHAR length word, plus a terminator
    Len,       // len
};

struct SqlTypeInfo {
    const char *name;     // rtypname
    const char *keyword1; // rstr2type words, or nullptr
    const char *keyword2;
    Size sizeKind;
    int16_t size;
    int16_t align;        // 0: rtypalign gives 0
};

struct HostTypeInfo {
    Size sizeKind;
    int16_t size;
    int16_t align;
};

constexpr SqlTypeInfo kNoName{"", nullptr, nullptr, Size::Fixed, 0, 1};

constexpr std::array<SqlTypeInfo, SQLT_NTYPES> kSqlTypes = [] {
    std::array<SqlTypeInfo, SQLT_NTYPES> t{};
    t.fill(kNoName);
    t[SQLT_CHAR] = {"char", "CHAR", "CHARACTER", Size::LenPlus1, 0, 1};
    t[SQLT_SMALLINT] = {"smallint", "SMALLINT", nullptr, Size::Fixed, 2, 2};
    t[SQLT_INTEGER] = {"integer", "INT", "INTEGER", Size::Fixed, 4, 4};
    t[SQLT_FLOAT] = {"float", "FLOAT", nullptr, Size::Fixed, 8, 8};
    t[SQLT_SMALLFLOAT] = {"smallfloat", "SMALLFLOAT", nullptr, Size::Fixed, 4, 4};
    t[SQLT_DECIMAL] = {"decimal", "DECIMAL", nullptr, Size::Fixed, TSN_DECSIZE, 2};
    t[SQLT_SERIAL] = {"serial", "SERIAL", nullptr, Size::Fixed, 4, 4};
    t[SQLT_DATE] = {"date", "DATE", nullptr, Size::Fixed, 4, 4};
    t[SQLT_MONEY] = {"money", "MONEY", nullptr, Size::Fixed, TSN_DECSIZE, 2};
    t[SQLT_NULL] = {"", "NULL", nullptr, Size::Fixed, 0, 1};
    t[SQLT_DATETIME] = {"datetime", "DATETIME", nullptr, Size::Fixed, TSN_DTIMESIZE, 2};
    t[SQLT_BYTE] = {"byte", "BYTE", nullptr, Size::Fixed, TSN_LOCSIZE, 8};
    t[SQLT_TEXT] = {"text", "TEXT", nullptr, Size::Fixed, TSN_LOCSIZE, 8};
    t[SQLT_VARCHAR] = {"varchar", "VARCHAR", nullptr, Size::VarLen, 0, 1};
    t[SQLT_INTERVAL] = {"interval", "INTERVAL", nullptr, Size::Fixed, TSN_DTIMESIZE, 2};
    t[SQLT_NCHAR] = {"nchar", "NCHAR", nullptr, Size::LenPlus1, 0, 1};
    t[SQLT_NVARCHAR] = {"nvarchar", "NVARCHAR", nullptr, Size::VarLen, 0, 1};
    t[SQLT_INT8] = {"int8", "INT8", nullptr, Size::Fixed, TSN_INT8SIZE, 4};
    t[SQLT_SERIAL8] = {"serial8", "SERIAL8", nullptr, Size::Fixed, TSN_INT8SIZE, 4};
    t[SQLT_SET] = {"set", "SET", nullptr, Size::Fixed, TSN_COLLSIZE, 8};
    t[SQLT_MULTISET] = {"multiset", "MULTISET", nullptr, Size::Fixed, TSN_COLLSIZE, 8};
    t[SQLT_LIST] = {"list", "LIST", nullptr, Size::Fixed, TSN_COLLSIZE, 8};
    t[SQLT_ROW] = {"row", "ROW", nullptr, Size::Fixed, TSN_COLLSIZE, 8};
    t[SQLT_COLLECTION] = {"collection", "COLLECTION", nullptr, Size::Fixed, TSN_COLLSIZE, 8};
    t[SQLT_UDTVAR] = {"variable udt", nullptr, nullptr, Size::Len, 0, 0};
    t[SQLT_UDTFIXED] = {"fixed udt", nullptr, nullptr, Size::Len, 0, 0};
    t[SQLT_REFSERIAL8] = {"", nullptr, nullptr, Size::Fixed, 0, 1};
    t[SQLT_LVARCHAR] = {"lvarchar", "LVARCHAR", nullptr, Size::Len, 0, 1};
    t[SQLT_SENDRECV] = {"send/receive", nullptr, nullptr, Size::Fixed, 0, 1};
    t[SQLT_BOOLEAN] = {"boolean", "BOOLEAN", nullptr, Size::Fixed, 1, 1};
    t[SQLT_IMPEXP] = {"import/export", nullptr, nullptr, Size::Fixed, 0, 1};
    t[SQLT_IMPEXPBIN] = {"import/export binary", nullptr, nullptr, Size::Fixed, 0, 1};
    t[SQLT_DBSENDRECV] = {"dbsend/dbreceive", nullptr, nullptr, Size::Fixed, 0, 1};
    t[SQLT_SRVSENDRECV] = {"srvsend/srvreceive", nullptr, nullptr, Size::Fixed, 0, 1};
    t[SQLT_MAXTYPE] = {"", nullptr, nullptr, Size::Fixed, 0, 1};
    return t;
}();

constexpr std::array<HostTypeInfo, CTYPE_COUNT> kHostTypes = {{
    /* 100 char       */ {Size::LenPlus1, 0, 1},
    /* 101 short      */ {Size::Fixed, 2, 2},
    /* 102 int        */ {Size::Fixed, 4, 4},
    /* 103 long       */ {Size::Fixed, 8, 8},
    /* 104 float      */ {Size::Fixed, 4, 4},
    /* 105 double     */ {Size::Fixed, 8, 8},
    /* 106 none       */ {Size::Fixed, 0, 1},
    /* 107 dec_t      */ {Size::Fixed, TSN_DECSIZE, 2},
    /* 108 fixchar    */ {Size::Len, 0, 1},
    /* 109 string     */ {Size::LenPlus1, 0, 1},
    /* 110 date       */ {Size::Fixed, 4, 4},
    /* 111 money      */ {Size::Fixed, TSN_DECSIZE, 2},
    /* 112 dtime_t    */ {Size::Fixed, TSN_DTIMESIZE, 2},
    /* 113 loc_t      */ {Size::Fixed, TSN_LOCSIZE, 8},
    /* 114 varchar    */ {Size::VarLen, 0, 1},
    /* 115 intrvl_t   */ {Size::Fixed, TSN_DTIMESIZE, 2},
    /* 116 file       */ {Size::LenPlus1, 0, 8},
    /* 117 int8       */ {Size::Fixed, TSN_INT8SIZE, 4},
    /* 118 collection */ {Size::Fixed, 0, 1},
    /* 119 lvarchar   */ {Size::Len, 0, 1},
    /* 120 fixbinary  */ {Size::Len, 0, 0},
    /* 121 varbinary  */ {Size::Len, 0, 0},
    /* 122 boolean    */ {Size::Fixed, 1, 1},
    /* 123 row        */ {Size::Fixed, 0, 1},
    /* 124 lvarchar * */ {Size::Len, 0, 1},
}};

constexpr bool isSqlCode(int type)
{
    return type >= 0 && type <= SQLT_MAXTYPE;
}

constexpr bool isHostCode(int type)
{
    return type >= CTYPE_FIRST && type <= CTYPE_LAST;
}

constexpr int sizeOf(Size kind, int fixed, int len)
{
    switch (kind) {
    case Size::Fixed: return fixed;
    case Size::LenPlus1: return len + 1;
    case Size::VarLen: return (len & 0xFF) + 1;
    case Size::Len: return len;
    }
    return 0;
}

// Display width of a DATETIME or INTERVAL by its qualifier alone: the digits plus one delimiter per unit
// boundary, plus the point of a FRACTION start.
int qualifierWidth(int qual)
{
    const int start = TU_START(qual);
    const int end = TU_END(qual) > TU_SECOND ? TU_FRAC : TU_END(qual);
    return TU_LEN(qual) + (end - start) / 2 + (start == TU_FRAC ? 1 : 0);
}

int datetimeWidth(int qual)
{
    if (get_usedtenv())
        return _dtimedigits();
    if (idx_ggetenv("GL_DATETIME", TSN_ENV_GL_DATETIME) != nullptr)
        return 80;
    return qualifierWidth(qual);
}

// Display width of the numeric or monetary decimal separator (a separator is never empty).
int separatorWidth(bool monetary)
{
    const local_lconv &lc = *tsn_local_lconv();
    return monetary ? lc.mon_decimal_point_width : lc.decimal_point_width;
}

int decimalWidth(int len)
{
    const int p = (len >> 8) & 0xFF;
    const int s = len & 0xFF;
    rmoninit();
    const int w = p + separatorWidth(false);
    if (s == 0xFF)
        return w + 6;
    return p == s ? w + 2 : w + 1;
}

int moneyWidth(int len)
{
    const int p = (len >> 8) & 0xFF;
    const int s = len & 0xFF;
    rmoninit();
    const int w = p + rfrontlen() + separatorWidth(true) + rbacklen();
    return p == s ? w + 2 : w + 1;
}

} // namespace

extern "C" {

// SQL type of each host code, and host code of each SQL type: the one place of the mapping.
const int16_t sqlstype[CTYPE_COUNT] = {
    SQLT_CHAR, SQLT_SMALLINT, SQLT_SMALLINT, SQLT_INTEGER, SQLT_SMALLFLOAT, SQLT_FLOAT, -1, SQLT_DECIMAL,
    SQLT_CHAR, SQLT_CHAR, SQLT_DATE, SQLT_MONEY, SQLT_DATETIME, SQLT_BYTE, SQLT_VARCHAR, SQLT_INTERVAL,
    SQLT_BYTE, SQLT_INT8, SQLT_COLLECTION, SQLT_LVARCHAR, SQLT_UDTFIXED, SQLT_UDTVAR, SQLT_BOOLEAN, SQLT_ROW,
    SQLT_LVARCHAR,
};

const int16_t sqlctype[SQLT_NTYPES] = {
    CTYPE_CHAR, CTYPE_SHORT, CTYPE_INT, CTYPE_DOUBLE, CTYPE_FLOAT, CTYPE_DECIMAL, CTYPE_INT, CTYPE_DATE,
    CTYPE_MONEY, -1, CTYPE_DTIME, CTYPE_LOCATOR, CTYPE_LOCATOR, CTYPE_VARCHAR, CTYPE_INTERVAL, CTYPE_CHAR,
    CTYPE_VARCHAR, CTYPE_INT8, CTYPE_INT8, CTYPE_COLLECTION, CTYPE_COLLECTION, CTYPE_COLLECTION, CTYPE_ROW,
    CTYPE_COLLECTION,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, /* 24-39 */
    CTYPE_VARBINARY, CTYPE_FIXBINARY, CTYPE_INT8, CTYPE_LVARCHAR, CTYPE_VARBINARY, CTYPE_BOOLEAN, -1, -1, -1,
    0, 0, 0,
};

const char *rtypname(int type)
{
    const int base = SQLT_BASETYPE(type);
    return isSqlCode(base) ? kSqlTypes[static_cast<size_t>(base)].name : "";
}

const char *tsn_typename(int type, int xid)
{
    return rtypname(type);
}

int rtypmsize(int type, int len)
{
    if (isSqlCode(type)) {
        const SqlTypeInfo &info = kSqlTypes[static_cast<size_t>(type)];
        return sizeOf(info.sizeKind, info.size, len);
    }
    if (isHostCode(type)) {
        const HostTypeInfo &info = kHostTypes[static_cast<size_t>(type - CTYPE_FIRST)];
        return sizeOf(info.sizeKind, info.size, len);
    }
    return 0;
}

int rtypalign(int offset, int type)
{
    int align = 1;
    if (isSqlCode(type))
        align = kSqlTypes[static_cast<size_t>(type)].align;
    else if (isHostCode(type))
        align = kHostTypes[static_cast<size_t>(type - CTYPE_FIRST)].align;
    if (align == 0)
        return 0;
    return (offset + align - 1) / align * align;
}

int rstr2type(char *name)
{
    if (name == nullptr)
        return -1;
    rupshift(name);
    const std::string_view word(name);
    for (size_t code = 0; code < kSqlTypes.size(); ++code) {
        const SqlTypeInfo &info = kSqlTypes[code];
        if ((info.keyword1 != nullptr && word == info.keyword1) ||
            (info.keyword2 != nullptr && word == info.keyword2))
            return static_cast<int>(code);
    }
    return -1;
}

int rtosqltype(int ctype)
{
    if (isSqlCode(ctype))
        return ctype;
    if (ctype == CTYPE_INT)
        return SQLT_INTEGER;
    if (isHostCode(ctype))
        return sqlstype[ctype - CTYPE_FIRST];
    return -1;
}

int rtoctype(int sqltype)
{
    if (sqltype == CTYPE_INT)
        return CTYPE_LONG;
    if (!isSqlCode(sqltype))
        return sqltype;
    return sqlctype[sqltype];
}

int rtypwidth(int type, int len)
{
    if (chkglsinit() != 0)
        return 0;
    switch (SQLT_BASETYPE(type)) {
    case SQLT_SMALLINT: return 6;
    case SQLT_INTEGER:
    case SQLT_SERIAL: return 11;
    case SQLT_FLOAT:
    case SQLT_SMALLFLOAT: return 14;
    case SQLT_INT8:
    case SQLT_SERIAL8: return 20;
    case SQLT_BOOLEAN: return 1;
    case SQLT_DATE: return _datdigits();
    case SQLT_DECIMAL: return decimalWidth(len);
    case SQLT_MONEY: return moneyWidth(len);
    case SQLT_DATETIME: return datetimeWidth(len);
    case SQLT_INTERVAL: return qualifierWidth(len) + 1;
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR: return len < 255 ? len : 255;
    case SQLT_CHAR:
    case SQLT_NCHAR:
    case SQLT_BYTE:
    case SQLT_TEXT:
    case SQLT_SET:
    case SQLT_MULTISET:
    case SQLT_LIST:
    case SQLT_ROW:
    case SQLT_COLLECTION:
    case SQLT_UDTVAR:
    case SQLT_UDTFIXED:
    case SQLT_LVARCHAR: return len;
    default: return 0;
    }
}

} // extern "C"
