/*
 * coll_setindex.cpp: the SET duplicate test by an index instead of a scan. A SET refuses an element equal
 * to one it holds, and the scan for it costs every element, so that building a SET one element at a time
 * cost the square of its size. A large SET gets a hash index of its elements beside it: a key that equal
 * values always share (the value normalised as the comparison sees it), and each candidate that shares
 * the probe's key is confirmed by the comparison itself, so equality stays exactly what the scan found.
 * Values whose comparison the key cannot follow (national text by the locale's collation, nested
 * collections, comparisons that fail) leave the test to the scan.
 *
 * The object's layout is fixed, so the index lives in a table beside the objects, keyed by the object's
 * address; the object carries a stamp in its reserved bytes, renewed by every indexed insert and cleared
 * by every other change, and an index serves only the object whose stamp and state it recorded.
 */
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "errnums.h"
#include "genlib/collections/coll_internal.h"
#include "genlib/control/gentcb.h"
#include "valexpr.h"

namespace tsn::coll {

namespace {

// Below this many elements the scan is as quick as keeping an index.
constexpr int kIndexFrom = 32;

struct Element {
    const char *bytes;
    int len;
};

size_t hashOf(const std::string &key) { return std::hash<std::string_view>{}(key); }

// What a value's key says about the value's equality.
enum class KeyKind {
    kKey,      // equal values share the key
    kNever,    // equal to nothing (NULL, or a comparison that yields unknown)
    kAll,      // equal to every value (a FLOAT NaN compares equal to anything)
    kUnknown,  // the key cannot tell: the scan decides
};

class SetIndex {
public:
    uint64_t stamp = 0;
    // The object's state when the stamp was given: a changed object is never served by a stale index.
    const char *data = nullptr;
    int32_t datalen = 0;
    const changelog *log = nullptr;
    const changelog *lastlog = nullptr;
    int32_t cardinality = 0;
    int32_t len = 0;

    // An element whose key cannot tell leaves this state of the object to the scan.
    bool scanOnly = false;
    // By the hash of the key: a hash shared by unequal values only costs a comparison more.
    std::unordered_multimap<size_t, Element> keyed;
    std::vector<Element> equalToAll;

    // Adds an element by its key; false when the key cannot tell.
    bool add(KeyKind kind, const std::string &key, const char *bytes, int size)
    {
        switch (kind) {
        case KeyKind::kKey: keyed.emplace(hashOf(key), Element{bytes, size}); return true;
        case KeyKind::kAll: equalToAll.push_back(Element{bytes, size}); return true;
        case KeyKind::kNever: return true;
        case KeyKind::kUnknown: return false;
        }
        return false;
    }

    void record(const coll_t *coll, uint64_t newStamp)
    {
        stamp = newStamp;
        data = coll->cl_data;
        datalen = coll->cl_datalen;
        log = coll->cl_log;
        lastlog = coll->cl_lastlog;
        cardinality = coll->cl_cardinality;
        len = coll->cl_len;
    }

    bool serves(const coll_t *coll, uint64_t collStamp) const
    {
        return collStamp != 0 && collStamp == stamp && data == coll->cl_data && datalen == coll->cl_datalen &&
               log == coll->cl_log && lastlog == coll->cl_lastlog && cardinality == coll->cl_cardinality &&
               len == coll->cl_len;
    }
};

std::mutex g_tableLock;
std::unordered_map<const coll_t *, std::unique_ptr<SetIndex>> g_table;
// Lets objects that never had an index leave the table's lock alone.
std::atomic<int> g_indexes{0};
std::atomic<uint64_t> g_lastStamp{0};

uint64_t stampOf(const coll_t *coll)
{
    uint64_t stamp;
    static_assert(sizeof coll->cl_reserved1 == sizeof stamp, "the stamp fills the first reserved bytes");
    std::memcpy(&stamp, coll->cl_reserved1, sizeof stamp);
    return stamp;
}

void setStamp(coll_t *coll, uint64_t stamp) { std::memcpy(coll->cl_reserved1, &stamp, sizeof stamp); }

void appendBytes(std::string &key, const void *bytes, size_t n) { key.append(static_cast<const char *>(bytes), n); }

template <typename T> void appendValue(std::string &key, T value) { appendBytes(key, &value, sizeof value); }

// A DECIMAL as deccmp compares it: the sign, and without leading zero digits, the exponent and the digits
// (each above 99 read as 99); a value without digits only by its sign.
void appendDecimal(std::string &key, const dec_t &d)
{
    appendValue<char>(key, d.sign == 0 ? 0 : 1);
    const int n = d.ndigits < 0 ? 0 : (d.ndigits > DECSIZE ? DECSIZE : d.ndigits);
    int first = d.ndigits <= 0 || d.digits[0] != 0 ? 0 : 1;
    if (first != 0) {
        while (first < n && d.digits[first] == 0)
            ++first;
    }
    if (first == n)
        return;
    appendValue<int16_t>(key, static_cast<int16_t>(d.exponent - first));
    for (int i = first; i < n; ++i)
        appendValue<uint8_t>(key, d.digits[i] > 99 ? 99 : d.digits[i]);
}

// A failed conversion makes the comparison fail, which only the scan reports.
KeyKind converted() { return get_toerrno() == 0 ? KeyKind::kKey : KeyKind::kUnknown; }

// The key of a value of the element type, following excmp's equality for two values of one type.
KeyKind keyOf(val_t &v, std::string &key)
{
    key.clear();
    if (v.v_ind < 0)
        return KeyKind::kNever;
    const int type = extype(v.v_type, v.v_type, EXOP_EQ);
    appendValue<int16_t>(key, static_cast<int16_t>(type));
    switch (type) {
    case SQLT_CHAR: {
        // Blank-padded: trailing blanks do not count.
        int n = v.v_data != nullptr && v.v_len > 0 ? v.v_len : 0;
        while (n > 0 && v.v_data[n - 1] == ' ')
            --n;
        appendBytes(key, v.v_data, static_cast<size_t>(n));
        return KeyKind::kKey;
    }
    case SQLT_SMALLINT: appendValue<int64_t>(key, toint(&v)); return converted();
    case SQLT_INTEGER:
    case SQLT_SERIAL: appendValue<int64_t>(key, tolong(&v)); return converted();
    case SQLT_DATE: appendValue<int64_t>(key, todate(&v)); return converted();
    case SQLT_INT8: {
        tsn_int8_t x;
        if (toint8(&v, &x) != 0 || get_toerrno() != 0)
            return KeyKind::kUnknown;
        if (x.sign == INT8_SIGN_NULL)
            return KeyKind::kNever;
        // The sign only of a value that is not zero: tsn_int8cmp orders a negative zero below zero.
        appendValue<int16_t>(key, x.sign < 0 ? -1 : 1);
        appendValue<uint64_t>(key, (uint64_t{x.words[1]} << 32) | x.words[0]);
        return KeyKind::kKey;
    }
    case SQLT_FLOAT:
    case SQLT_SMALLFLOAT: {
        int isnull = 0;
        double x = todblnull(&v, &isnull);
        // The comparison asks only its right operand whether it is blank: the scan decides either side.
        if (get_toerrno() != 0 || isnull != 0)
            return KeyKind::kUnknown;
        if (std::isnan(x) || (type == SQLT_SMALLFLOAT && std::isnan(static_cast<float>(x))))
            return KeyKind::kAll;
        if (type == SQLT_SMALLFLOAT)
            x = static_cast<float>(x);
        appendValue<double>(key, x == 0 ? 0.0 : x);
        return KeyKind::kKey;
    }
    case SQLT_DECIMAL:
    case SQLT_MONEY: {
        dec_t x;
        if ((type == SQLT_DECIMAL ? todecimal(&v, &x) : todecimalmon(&v, &x)) != 0)
            return KeyKind::kUnknown;
        if (x.sign == DECPOSNULL)
            return KeyKind::kNever;
        appendDecimal(key, x);
        return KeyKind::kKey;
    }
    default: return KeyKind::kUnknown;
    }
}

// Keys every element of the object into the index; an element whose key cannot tell makes it scan only.
void build(coll_t *coll, const coll_typeentry &entry, SetIndex &index)
{
    std::string key;
    const int rc = eachElement(coll, [&](int, char *bytes, int len) {
        val_t value;
        if (elementValue(entry, bytes, len, value) != 0)
            return -1;
        return index.add(keyOf(value, key), key, bytes, len) ? 0 : -1;
    });
    if (rc != 0) {
        index.scanOnly = true;
        index.keyed.clear();
        index.equalToAll.clear();
    }
}

// Whether keys can follow the comparison of the element type at all.
bool keyedType(const coll_typeentry &entry)
{
    if (isNestedType(entry.type) || isVarUdtType(lowType(entry.type)))
        return false;
    switch (extype(entry.type, entry.type, EXOP_EQ)) {
    case SQLT_CHAR:
    case SQLT_SMALLINT:
    case SQLT_INTEGER:
    case SQLT_SERIAL:
    case SQLT_DATE:
    case SQLT_INT8:
    case SQLT_FLOAT:
    case SQLT_SMALLFLOAT:
    case SQLT_DECIMAL:
    case SQLT_MONEY: return true;
    default: return false;
    }
}

// The index that serves the object, made when it has none; null when the scan must decide.
SetIndex *indexFor(coll_t *coll, const coll_typeentry &entry)
{
    if (coll->cl_cardinality < kIndexFrom || !keyedType(entry))
        return nullptr;
    const uint64_t stamp = stampOf(coll);
    {
        std::lock_guard<std::mutex> hold(g_tableLock);
        auto found = g_table.find(coll);
        if (found != g_table.end() && found->second->serves(coll, stamp))
            return found->second->scanOnly ? nullptr : found->second.get();
    }
    auto index = std::make_unique<SetIndex>();
    build(coll, entry, *index);
    const uint64_t fresh = ++g_lastStamp;
    index->record(coll, fresh);
    setStamp(coll, fresh);
    std::lock_guard<std::mutex> hold(g_tableLock);
    auto &slot = g_table[coll];
    if (slot == nullptr)
        ++g_indexes;
    slot = std::move(index);
    return slot->scanOnly ? nullptr : slot.get();
}

// Whether an element equals the probe by the comparison the scan uses: 1, 0, or an error.
int confirms(const coll_typeentry &entry, val_t &probe, const Element &element)
{
    val_t value, result{};
    if (const int rc = elementValue(entry, const_cast<char *>(element.bytes), element.len, value); rc != 0)
        return rc;
    if (const int rc = collelmtcmp(kEqualOp, &probe, &value, 0, &result); rc != 0)
        return rc;
    return isTrue(result) ? 1 : 0;
}

} // namespace

int indexedMembership(coll_t *coll, char *data, int len, bool skipsOne)
{
    if (isNull(coll))
        return kScanDecides;
    const coll_typeentry *entry = elementEntry(coll, 0);
    if (entry == nullptr)
        return kScanDecides;
    SetIndex *index = indexFor(coll, *entry);
    if (index == nullptr)
        return kScanDecides;
    val_t probe;
    if (elementValue(*entry, data, len, probe) != 0)
        return kScanDecides;
    std::string key;
    const KeyKind kind = keyOf(probe, key);
    if (kind == KeyKind::kNever)
        return 0;
    if (kind != KeyKind::kKey)
        return kScanDecides;
    std::vector<Element> candidates = index->equalToAll;
    for (auto [at, end] = index->keyed.equal_range(hashOf(key)); at != end; ++at)
        candidates.push_back(at->second);
    for (const Element &element : candidates) {
        const int rc = confirms(*entry, probe, element);
        // An equal element may be the one an update replaces, which the scan leaves out.
        if (rc == 1)
            return skipsOne ? kScanDecides : errnum::kCollectionFound;
        if (rc != 0)
            return kScanDecides;
    }
    return 0;
}

void indexInserted(coll_t *coll, const changelog *entry)
{
    if (g_indexes.load(std::memory_order_relaxed) == 0)
        return;
    const uint64_t stamp = stampOf(coll);
    std::lock_guard<std::mutex> hold(g_tableLock);
    auto found = g_table.find(coll);
    if (found == g_table.end())
        return;
    SetIndex &index = *found->second;
    const coll_typeentry *e = elementEntry(coll, 0);
    // The insert itself changed the count, length and log that the index recorded.
    const bool current = e != nullptr && stamp == index.stamp && index.data == coll->cl_data &&
                         index.cardinality + 1 == coll->cl_cardinality;
    val_t value;
    std::string key;
    KeyKind kind = KeyKind::kUnknown;
    if (current && elementValue(*e, entry->ch_newrow, entry->ch_newrowlen, value) == 0)
        kind = keyOf(value, key);
    if (!current || (!index.scanOnly && !index.add(kind, key, entry->ch_newrow, entry->ch_newrowlen))) {
        g_table.erase(found);
        --g_indexes;
        return;
    }
    const uint64_t fresh = ++g_lastStamp;
    index.record(coll, fresh);
    setStamp(coll, fresh);
}

void forgetIndex(coll_t *coll)
{
    setStamp(coll, 0);
    if (g_indexes.load(std::memory_order_relaxed) == 0)
        return;
    std::lock_guard<std::mutex> hold(g_tableLock);
    if (g_table.erase(coll) != 0)
        --g_indexes;
}

} // namespace tsn::coll
