// Helpers of the tests of statements on collection host variables: values with a program-given
// description, literal records, and host items.
#ifndef TSN_TESTS_SQLI_COLLECTION_SUPPORT_H
#define TSN_TESTS_SQLI_COLLECTION_SUPPORT_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sqlcoll.h"
#include "sqlda.h"
#include "sqlhdr.h"

namespace colltest {

// One entry of a description: its level, type word, length word and field name.
struct Entry {
    int level;
    int type;
    int length;
    std::string name;
};

// A value described by the entries (the program's description), released with the object.
class Value {
public:
    explicit Value(const std::vector<Entry> &entries)
    {
        std::vector<tsn_cl_coldesc> d(entries.size() + 1);
        for (size_t i = 0; i < entries.size(); ++i) {
            d[i] = tsn_cl_coldesc{};
            d[i].position = static_cast<int16_t>(i + 1);
            d[i].level = static_cast<int16_t>(entries[i].level);
            d[i].type = static_cast<int16_t>(entries[i].type);
            d[i].length = static_cast<int16_t>(entries[i].length);
            d[i].name_len = static_cast<int16_t>(std::min<size_t>(entries[i].name.size(), sizeof d[i].name));
            std::memcpy(d[i].name, entries[i].name.data(), static_cast<size_t>(d[i].name_len));
        }
        EXPECT_EQ(tsn_cl_alloc(&value_, d.data()), 0);
    }
    ~Value() { tsn_cl_dealloc(&value_); }
    Value(const Value &) = delete;
    Value &operator=(const Value &) = delete;
    coll_t *get() const { return value_; }
    int card() const { return tsn_cl_card(value_, nullptr); }

private:
    coll_t *value_ = nullptr;
};

inline tsn_literal lit(const void *value, int kind, int len, int text = 0, int flags = 0)
{
    return {const_cast<void *>(value), static_cast<int16_t>(kind), static_cast<int16_t>(len),
            static_cast<int16_t>(flags), static_cast<int16_t>(text)};
}
inline tsn_literal text(const char *value, int flags = 0)
{
    return lit(value, SQLT_CHAR, static_cast<int>(std::strlen(value)), 1, flags);
}
inline tsn_literal mark(int kind) { return lit(nullptr, kind, 0); }
inline tsn_literal end() { return tsn_literal{}; }

inline sqlvar_struct host(int type, void *data, int32_t length, int16_t *indicator = nullptr)
{
    sqlvar_struct item{};
    item.sqltype = static_cast<int16_t>(type);
    item.sqllen = length;
    item.sqldata = static_cast<char *>(data);
    item.sqlind = indicator;
    return item;
}
// A collection host variable of the program (the client-collection bit set, as a compiled statement sets it).
constexpr int kClientCollection = CTYPE_COLLECTION | SQLT_CLIENTCOLL;
inline sqlvar_struct collection(coll_t *value, int type = kClientCollection)
{
    return host(type, value, sizeof(coll_t));
}

inline sqlda list_of(std::vector<sqlvar_struct> &items)
{
    sqlda list{};
    list.sqld = static_cast<int16_t>(items.size());
    list.sqlvar = items.data();
    return list;
}

// Column names in their slots.
inline std::vector<char> names(const std::vector<std::string> &list)
{
    std::vector<char> slots((list.size() + 1) * TSN_CL_NAMESLOT, '\0');
    for (size_t i = 0; i < list.size(); ++i)
        std::memcpy(slots.data() + i * TSN_CL_NAMESLOT, list[i].c_str(), list[i].size());
    return slots;
}

constexpr int kInsert = 6;
constexpr int kUpdateCurrent = 7;
constexpr int kDeleteCurrent = 8;
constexpr int kDeleteAll = 32;
constexpr int kUpdateAll = 33;

// INSERT INTO TABLE(:value) with the records: SQLCODE.
inline int insert(coll_t *value, std::vector<tsn_literal> records, int listpos = 0, const char *colnames = nullptr,
                  int hosttype = kClientCollection)
{
    records.push_back(end());
    sqlvar_struct item = collection(value, hosttype);
    return sqli_stmt(0, nullptr, nullptr, 1, &item, nullptr, records.data(), const_cast<char *>(colnames), nullptr,
                     kInsert, listpos, 1);
}

} // namespace colltest

#endif
