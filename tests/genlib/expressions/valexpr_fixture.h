// Value records for the expression tests, built from a type name, a precision word and a text, and
// the text of a result record.
#ifndef TSN_TESTS_GENLIB_VALEXPR_FIXTURE_H
#define TSN_TESTS_GENLIB_VALEXPR_FIXTURE_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "valexpr.h"

namespace valexpr_test {

// Turns short literals in a test table into val_t records and turns computed records back into
// comparable text. Maker::make finds the type code through typeCode, then converts the text into
// the record field that type uses. After an expression has run, resultText picks the field by the
// record's own type, so a test can compare plain strings. A conversion failure does not stop make;
// it is remembered in the Maker and read through ok().
struct TypeName {
    const char *name;
    int type;
};

// Searched in both directions, by name in typeCode and by code in typeName, so names and codes
// must each stay unique.
inline constexpr TypeName kTypes[] = {
    {"CHAR", SQLT_CHAR},         {"SMALLINT", SQLT_SMALLINT}, {"INTEGER", SQLT_INTEGER},
    {"FLOAT", SQLT_FLOAT},       {"SMALLFLOAT", SQLT_SMALLFLOAT}, {"DECIMAL", SQLT_DECIMAL},
    {"SERIAL", SQLT_SERIAL},     {"DATE", SQLT_DATE},         {"MONEY", SQLT_MONEY},
    {"DATETIME", SQLT_DATETIME}, {"VARCHAR", SQLT_VARCHAR},   {"INTERVAL", SQLT_INTERVAL},
    {"NCHAR", SQLT_NCHAR},       {"NVARCHAR", SQLT_NVARCHAR}, {"INT8", SQLT_INT8},
    {"BYTE", SQLT_BYTE},
};

inline int typeCode(const std::string &name)
{
    for (const TypeName &t : kTypes)
        if (name == t.name)
            return t.type;
    return -1;
}

inline std::string typeName(int type)
{
    // The mask drops flag bits outside the type code, while the fallback text below shows the
    // unmasked number.
    for (const TypeName &t : kTypes)
        if ((type & SQLT_TYPEMASK) == t.type)
            return t.name;
    return "type " + std::to_string(type);
}

// Builds value records whose character data stays alive as long as the maker.
class Maker {
public:
    // "NULL" makes a NULL record of the type.
    val_t make(const std::string &typeName, int prec, const std::string &text)
    {
        val_t v{};
        const int type = typeCode(typeName);
        v.v_type = static_cast<int16_t>(type);
        v.v_prec = static_cast<int16_t>(prec);
        // Tested before the type is looked at, so a character record holding the four letters NULL
        // cannot be made here.
        if (text == "NULL") {
            v.v_ind = -1;
            v.v_dec.sign = DECPOSNULL;
            v.v_int8.sign = 0;
            if (type == SQLT_SMALLINT || type == SQLT_INTEGER || type == SQLT_DATE)
                v.v_int = type == SQLT_SMALLINT ? -32768 : INT32_MIN;
            return v;
        }
        switch (type) {
        case SQLT_SMALLINT:
        case SQLT_INTEGER:
        case SQLT_SERIAL: v.v_int = std::atoi(text.c_str()); break;
        case SQLT_FLOAT: v.v_double = std::strtod(text.c_str(), nullptr); break;
        case SQLT_SMALLFLOAT: v.v_float = std::strtof(text.c_str(), nullptr); break;
        case SQLT_DECIMAL:
        // The &= makes a failure stick: later successful conversions leave ok_ false.
        case SQLT_MONEY: ok_ &= deccvasc(text.c_str(), static_cast<int>(text.size()), &v.v_dec) == 0; break;
        case SQLT_INT8: ok_ &= tsn_int8cvasc(text.c_str(), static_cast<int>(text.size()), &v.v_int8) == 0; break;
        case SQLT_DATE: v.v_int = dayNumber(text); break;
        case SQLT_DATETIME: ok_ &= rstrdtime(text.c_str(), &v.v_dec, prec) == 0; break;
        case SQLT_INTERVAL: ok_ &= rstrinv(text.c_str(), &v.v_dec, prec) == 0; break;
        default: {
            // A deque does not move its elements when it grows at the end, so data() pointers in
            // earlier records stay valid, even for short strings stored inside the string object.
            const std::string &kept = texts_.emplace_back(text);
            v.v_data = const_cast<char *>(kept.data());
            v.v_len = static_cast<int32_t>(kept.size());
            break;
        }
        }
        return v;
    }

    // False when a text could not be read into its type.
    bool ok() const { return ok_; }

    static int32_t dayNumber(const std::string &ymd)
    {
        int y = 0, m = 0, d = 0;
        std::sscanf(ymd.c_str(), "%d-%d-%d", &y, &m, &d);
        // rmdyjul takes month, day, year, so "2024-03-15" becomes {3, 15, 2024}.
        int16_t mdy[3] = {static_cast<int16_t>(m), static_cast<int16_t>(d), static_cast<int16_t>(y)};
        int32_t date = INT32_MIN;
        rmdyjul(mdy, &date);
        return date;
    }

private:
    std::deque<std::string> texts_;
    bool ok_ = true;
};

// The text of a result record in its own type; "NULL" for a NULL one.
inline std::string resultText(val_t &v)
{
    if (v.v_ind < 0)
        return "NULL";
    char buf[128] = "";
    switch (v.v_type & SQLT_TYPEMASK) {
    case SQLT_SMALLINT:
    case SQLT_INTEGER: return std::to_string(v.v_int);
    // 17 significant digits tell any two doubles apart, so 0.1 reads 0.10000000000000001; 9 do the
    // same for a float.
    case SQLT_FLOAT: std::snprintf(buf, sizeof buf, "%.17g", v.v_double); return buf;
    case SQLT_SMALLFLOAT: std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v.v_float)); return buf;
    case SQLT_DECIMAL:
    case SQLT_MONEY: {
        dectoasc(&v.v_dec, buf, 60, -1);
        // The result is taken as a fixed 60 bytes and its blank padding cut. If all are blank,
        // npos + 1 wraps to 0 and the string becomes empty.
        std::string s(buf, 60);
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }
    case SQLT_INT8: tsn_int8toasc(&v.v_int8, buf, 40); return std::string(buf, std::strcspn(buf, " "));
    case SQLT_DATE: {
        int16_t mdy[3];
        if (rjulmdy(v.v_int, mdy) != 0)
            return "bad date";
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", mdy[2], mdy[0], mdy[1]);
        return buf;
    }
    case SQLT_DATETIME: rdtimestr(&v.v_dec, v.v_prec, buf); return buf;
    case SQLT_INTERVAL: rinvstr(&v.v_dec, v.v_prec, buf); return buf;
    default: return "?";
    }
}

} // namespace valexpr_test

#endif
