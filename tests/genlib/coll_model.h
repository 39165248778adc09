// A reference model of collection values for the collection tests: a type is a tree of element types,
// a value a tree of std::vectors. Values are built into coll_t objects through the library's inserts and
// read back through its cursors, so that a round trip can be compared with the model.
#ifndef TSN_TESTS_GENLIB_COLL_MODEL_H
#define TSN_TESTS_GENLIB_COLL_MODEL_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "collection.h"
#include "oslib/storedforms/byteorder.h"

namespace collmodel {

struct Type {
    int code = SQLT_INTEGER; // SQLT_INTEGER, SQLT_VARCHAR, or a collection or ROW code
    std::vector<Type> kids;  // the element type, or the ROW's fields
};

// A list of integers: the collection type that most tests build.
inline const Type kListOfInt{SQLT_LIST, {Type{SQLT_INTEGER, {}}}};

struct Value {
    bool null = false;
    int32_t number = 0;
    std::string text;
    std::vector<Value> kids;
};

inline bool nested(const Type &t) { return t.code >= SQLT_SET && t.code <= SQLT_COLLECTION; }

// Text that is equal for values the library finds equal: SET and MULTISET elements sorted unless
// the order is asked for too.
inline std::string canonical(const Type &t, const Value &v, bool ordered = false)
{
    if (v.null)
        return "N";
    if (t.code == SQLT_INTEGER)
        return std::string("i").append(std::to_string(v.number));
    if (t.code == SQLT_VARCHAR)
        return "s" + v.text + "|";
    std::vector<std::string> parts;
    for (size_t i = 0; i < v.kids.size(); ++i)
        parts.push_back(canonical(t.code == SQLT_ROW ? t.kids[i] : t.kids[0], v.kids[i], ordered));
    if (!ordered && (t.code == SQLT_SET || t.code == SQLT_MULTISET))
        std::sort(parts.begin(), parts.end());
    std::string out = std::string("(").append(std::to_string(t.code));
    for (const std::string &p : parts)
        out += "," + p;
    return out + ")";
}

// The description of a type, allocated as the library's own are (freed with std::free).
inline void describe(const Type &t, int level, int parent, std::vector<coll_typeentry> &out, int field)
{
    coll_typeentry e{};
    e.seqno = static_cast<int16_t>(out.size());
    e.level_no = static_cast<int16_t>(level);
    e.parent_no = static_cast<int16_t>(parent);
    e.type = static_cast<int16_t>(t.code);
    const int low = t.code & SQLT_TYPEMASK;
    e.length = static_cast<int16_t>(low == SQLT_INTEGER ? 4 : low == SQLT_VARCHAR ? 20 : 0);
    if (field > 0) {
        const std::string name = std::string("f").append(std::to_string(field));
        std::memcpy(e.fieldname, name.data(), name.size());
        e.fieldnmlen = static_cast<int16_t>(name.size());
    }
    out.push_back(e);
    const int self = e.seqno;
    for (size_t i = 0; i < t.kids.size(); ++i)
        describe(t.kids[i], level + 1, self, out, t.code == SQLT_ROW ? static_cast<int>(i) + 1 : 0);
}

inline coll_typeinfo *typeinfoOf(const Type &t)
{
    std::vector<coll_typeentry> entries;
    describe(t, 0, 0, entries, 0);
    auto *ti = static_cast<coll_typeinfo *>(std::calloc(1, sizeof(coll_typeinfo) + entries.size() * sizeof(coll_typeentry)));
    ti->ti_count = static_cast<int16_t>(entries.size());
    std::memcpy(tsn_ti_entry(ti, 0), entries.data(), entries.size() * sizeof(coll_typeentry));
    return ti;
}

// An object over its own description and, when hasData, over data of its own; both freed at the end.
class Object {
public:
    explicit Object(coll_typeinfo *ti, std::vector<char> data = {}, bool hasData = false)
        : data_(std::move(data)), ti_(ti)
    {
        initRc_ = tsn_coll_init(&coll_, ti_, 0, hasData ? data_.data() : nullptr, static_cast<int>(data_.size()));
    }
    ~Object()
    {
        tsn_coll_free(&coll_);
        std::free(ti_);
    }
    Object(const Object &) = delete;
    Object &operator=(const Object &) = delete;
    coll_t *get() { return &coll_; }
    int initRc() const { return initRc_; }

private:
    std::vector<char> data_;
    coll_typeinfo *ti_ = nullptr;
    coll_t coll_{};
    int initRc_ = 0;
};

// The element bytes of a scalar value.
inline std::vector<char> scalarBytes(const Type &t, const Value &v)
{
    if (t.code == SQLT_INTEGER) {
        std::vector<char> b(4);
        stlong(v.null ? INT32_MIN : v.number, b.data());
        return b;
    }
    if (v.null)
        return {1, 0};
    std::vector<char> b{static_cast<char>(v.text.size())};
    b.insert(b.end(), v.text.begin(), v.text.end());
    return b;
}

// Builds value v of type t into coll (initialised here, owning its description) by inserts.
inline int build(const Type &t, const Value &v, coll_t *coll)
{
    int rc = tsn_coll_init(coll, typeinfoOf(t), 0, nullptr, 0);
    if (rc != 0)
        return rc;
    coll->cl_flags |= TSN_COLL_OWNTYPE;
    if (v.null) {
        coll->cl_flags |= TSN_COLL_ISNULL;
        return 0;
    }
    for (size_t i = 0; i < v.kids.size() && rc == 0; ++i) {
        const Type &et = t.code == SQLT_ROW ? t.kids[i] : t.kids[0];
        if (!nested(et)) {
            std::vector<char> b = scalarBytes(et, v.kids[i]);
            rc = tsn_coll_insert(coll, b.data(), static_cast<int>(b.size()), 0);
            continue;
        }
        alignas(8) char ref[32];
        coll_t child{};
        rc = build(et, v.kids[i], &child);
        if (rc == 0)
            rc = tsn_coll_tuple(&child) == 0 || v.kids[i].null ? 0 : -1;
        if (rc == 0)
            rc = tsn_coll_set_nested_coll(&child, ref);
        if (rc == 0)
            rc = tsn_coll_insert(coll, ref, 24, 0);
        tsn_coll_free(&child);
    }
    return rc;
}

// Reads a value of type t back from coll through a cursor; false when the library reports an error.
inline bool read(const Type &t, coll_t *coll, Value &out)
{
    out = Value{};
    if ((coll->cl_flags & TSN_COLL_ISNULL) != 0) {
        out.null = true;
        return true;
    }
    coll_cursor cursor;
    if (tsn_coll_open(coll, &cursor) != 0)
        return false;
    bool ok = true;
    for (int n = 1; ok; ++n) {
        char *bytes = nullptr;
        int len = 0;
        const int rc = tsn_coll_next(coll, &cursor, &bytes, &len);
        if (rc == 100)
            break;
        if (rc != 0 || (t.code == SQLT_ROW && n > static_cast<int>(t.kids.size()))) {
            ok = false;
            break;
        }
        const Type &et = t.code == SQLT_ROW ? t.kids[static_cast<size_t>(n - 1)] : t.kids[0];
        Value v;
        if (nested(et)) {
            coll_t child{};
            ok = tsn_coll_elem_coll(coll, &child, bytes, t.code == SQLT_ROW ? n : 0) == 0 && read(et, &child, v);
            tsn_coll_free(&child);
        } else if (et.code == SQLT_INTEGER) {
            ok = len == 4;
            v.number = ldlong(bytes);
            v.null = v.number == INT32_MIN;
        } else {
            ok = len >= 1 && static_cast<unsigned char>(bytes[0]) == len - 1;
            v.text.assign(bytes + 1, static_cast<size_t>(len > 0 ? len - 1 : 0));
            v.null = len == 2 && bytes[0] == 1 && bytes[1] == 0;
        }
        out.kids.push_back(v);
    }
    tsn_coll_close(coll, &cursor);
    return ok;
}

// A random type of at most `depth` collection levels under a collection or ROW root.
inline Type randomType(std::mt19937 &rng, int depth, bool root = true)
{
    Type t;
    const int pick = static_cast<int>(rng() % (root ? 4 : depth > 0 ? 6 : 2));
    static const int kRoots[] = {SQLT_SET, SQLT_MULTISET, SQLT_LIST, SQLT_ROW};
    if (root || pick >= 2) {
        t.code = kRoots[root ? pick : pick - 2];
        const int kids = t.code == SQLT_ROW ? 1 + static_cast<int>(rng() % 3) : 1;
        for (int i = 0; i < kids; ++i)
            t.kids.push_back(randomType(rng, depth - 1, false));
        return t;
    }
    t.code = pick == 0 ? SQLT_INTEGER : SQLT_VARCHAR;
    return t;
}

// nulls: NULL elements may appear (in ROW fields and LIST elements).
inline Value randomValue(std::mt19937 &rng, const Type &t, bool maybeNull, bool nulls = true)
{
    Value v;
    if (maybeNull && rng() % 10 == 0) {
        v.null = true;
        return v;
    }
    if (t.code == SQLT_INTEGER) {
        v.number = static_cast<int32_t>(rng() % 2001) - 1000;
        return v;
    }
    if (t.code == SQLT_VARCHAR) {
        v.text.assign(rng() % 12, 'a');
        for (char &c : v.text)
            c = static_cast<char>('a' + rng() % 26);
        return v;
    }
    if (t.code == SQLT_ROW) {
        for (const Type &f : t.kids)
            v.kids.push_back(randomValue(rng, f, nulls, nulls));
        return v;
    }
    const size_t count = rng() % 6;
    std::vector<std::string> seen;
    while (v.kids.size() < count) {
        // SET elements are distinct and not NULL; a LIST may hold NULLs.
        Value e = randomValue(rng, t.kids[0], nulls && t.code == SQLT_LIST, nulls);
        if (t.code == SQLT_SET) {
            const std::string key = canonical(t.kids[0], e);
            if (std::find(seen.begin(), seen.end(), key) != seen.end())
                continue;
            seen.push_back(key);
        }
        v.kids.push_back(e);
    }
    return v;
}

} // namespace collmodel

#endif // TSN_TESTS_GENLIB_COLL_MODEL_H
