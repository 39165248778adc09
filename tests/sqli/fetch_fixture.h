// Fixture of the fetch and insert-cursor tests: a cursor declared and opened against the scripted peer
// on columns the test chooses, the stored forms of row fields, row items, and host-variable items.
#ifndef TSN_TESTS_SQLI_FETCH_FIXTURE_H
#define TSN_TESTS_SQLI_FETCH_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "decimal.h"
#include "int8.h"
#include "sqlhdr.h"
#include "stmt_fixture.h"

namespace fetchtest {

using scripted::Bytes;
using scripted::Wire;
using stmttest::kEot;

// A column of the describe reply: type word and length word.
struct Col {
    int type;
    int length;
};

// Stored (row-image) forms of field values.
namespace field {

inline std::string chars(const std::string &text, int length)
{
    std::string out = text.substr(0, static_cast<size_t>(length));
    out.resize(static_cast<size_t>(length), ' ');
    return out;
}
inline std::string null_chars(int length)
{
    std::string out(static_cast<size_t>(length), ' ');
    out[0] = '\0';
    return out;
}
inline std::string be(uint64_t value, int bytes)
{
    std::string out;
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    return out;
}
inline std::string i16(int value) { return be(static_cast<uint16_t>(value), 2); }
inline std::string i32(int32_t value) { return be(static_cast<uint32_t>(value), 4); }
// A FLOAT in the network form (IEEE, most significant byte first).
inline std::string dbl(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return be(bits, 8);
}
inline std::string null_dbl() { return std::string(8, '\xff'); }
inline std::string decimal(const char *text, int length_word)
{
    dec_t value{};
    EXPECT_EQ(deccvasc(text, static_cast<int>(std::strlen(text)), &value), 0);
    std::string out(static_cast<size_t>(((length_word & 1) + (length_word >> 8) + 3) / 2), '\0');
    stdecimal(&value, reinterpret_cast<unsigned char *>(out.data()), static_cast<int>(out.size()));
    return out;
}
inline std::string null_decimal(int length_word)
{
    return std::string(static_cast<size_t>(((length_word & 1) + (length_word >> 8) + 3) / 2), '\0');
}
inline std::string varchar(const std::string &text, int max)
{
    std::string out(1, static_cast<char>(text.size()));
    out += text;
    out.resize(static_cast<size_t>(max) + 1, '\0');
    return out;
}
inline std::string null_varchar(int max)
{
    std::string out(static_cast<size_t>(max) + 1, '\0');
    out[0] = 1;
    return out;
}
inline std::string int8(int64_t value)
{
    tsn_int8_t v{};
    EXPECT_EQ(tsn_int8cvasc(std::to_string(value).c_str(), static_cast<int>(std::to_string(value).size()), &v), 0);
    std::string out(10, '\0');
    stint8(&v, reinterpret_cast<unsigned char *>(out.data()));
    return out;
}
inline std::string null_int8()
{
    tsn_int8_t v{};
    v.sign = INT8_SIGN_NULL;
    std::string out(10, '\0');
    stint8(&v, reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

}  // namespace field

// A TUPLE item with a 16-bit length (servers without extended types) and its pad.
inline Wire tuple(const std::string &row, int flags = 0)
{
    return Wire().i16(14).i16(flags).i16(static_cast<int>(row.size())).padded(row);
}
inline Wire tupid(int32_t first)
{
    return Wire().i16(25).i32(first);
}

// A host-variable item.
inline sqlvar_struct host(int type, void *data, int32_t length, int16_t *indicator = nullptr)
{
    sqlvar_struct item{};
    item.sqltype = static_cast<int16_t>(type);
    item.sqllen = length;
    item.sqldata = static_cast<char *>(data);
    item.sqlind = indicator;
    return item;
}

inline sqlda list_of(std::vector<sqlvar_struct> &items)
{
    sqlda list{};
    list.sqld = static_cast<int16_t>(items.size());
    list.sqlvar = items.data();
    return list;
}

class FetchTest : public stmttest::StmtTest {
protected:
    FetchTest() { conn()->reparse = 0; }
    ~FetchTest() override
    {
        FetBufSize = 4096;
        BigFetBufSize = 4096;
        FetArrSize = 0;
    }

    // The describe reply of a statement of type stmt_type with these columns (names "c0", "c1", ...).
    static Wire describe(int stmt_type, int id, const std::vector<Col> &columns, int row_size)
    {
        std::vector<stmttest::Column> items;
        std::string names;
        for (size_t i = 0; i < columns.size(); ++i) {
            items.push_back({static_cast<int>(names.size()), columns[i].type, columns[i].length});
            names += 'c';
            names += std::to_string(i);
            names.push_back('\0');
        }
        return stmttest::describe_item(stmt_type, id, row_size, items, names);
    }

    static int markers(const std::string &text)
    {
        return static_cast<int>(std::count(text.begin(), text.end(), '?'));
    }

    // Declares cursor name on text and opens it: the server describes the columns (a row of row_size
    // bytes) and gives the statement id. Every exchange is checked.
    sqcursor *open_cursor(const char *name, const std::string &text, const std::vector<Col> &columns, int row_size,
                          int options = 0, int id = 7, int stmt_type = 2)
    {
        sqcursor *cursor = sqli_curs_locate(0, name, SQLI_LOCATE_CURSOR);
        EXPECT_NE(cursor, nullptr);
        char *texts[] = {const_cast<char *>(text.c_str()), nullptr};
        EXPECT_EQ(sqli_curs_decl_stat(0, cursor, name, texts, nullptr, nullptr, options, nullptr, nullptr, 0, 0, 0),
                  0);
        peer()
            .expect(Wire().raw(stmttest::command_item(text, markers(text))).i16(22).i16(49).i16(kEot))
            .reply(Wire().raw(describe(stmt_type, id, columns, row_size)).raw(stmttest::done_item()).i16(kEot));
        Wire open;
        open.i16(4).i16(id).i16(3).str(name);
        if ((options & SQLI_DECL_SCROLL) != 0)
            open.i16(24);
        peer().expect(open.i16(6).i16(kEot)).reply(Wire().i16(kEot));
        EXPECT_EQ(sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0), 0);
        return cursor;
    }

    int fetch(sqcursor *cursor, std::vector<sqlvar_struct> &items, int kind = SQLI_FETCH_NEXT, int32_t position = 0,
              int need_indicator = 0)
    {
        sqlda out = list_of(items);
        sqfetchspec spec{position, kind, need_indicator};
        return sqli_curs_fetch(0, cursor, nullptr, &out, nullptr, &spec);
    }

    static std::string warnings()
    {
        return std::string(&sqlca.sqlwarn.sqlwarn0, 8);
    }
};

}  // namespace fetchtest

#endif
