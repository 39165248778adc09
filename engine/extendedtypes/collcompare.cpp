/*
 * Equality, the IN test and conversions of collection and row values (see collcompare.h).
 */
#include "engine/extendedtypes/collcompare.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/extendedtypes/collvalue.h"
#include "engine/session/errors.h"
#include "errnums.h"
#include "genlib/collections/elementform.h"
#include "sqltypes.h"
#include "value.h"

namespace tsn::engine {
namespace {

constexpr int kNestedRefSize = 24;  // a by-reference nested value at an 8-aligned address
// Deepest nesting the recursive walks accept. The outermost value has depth 0 and the test is
// depth > kMaxDepth, so depth 32 still passes and depth 33 ends with kCollectionInconsistent
// instead of using up the stack.
constexpr int kMaxDepth = 32;

// A value of a type over a private, 8-aligned copy of its data (the library reads nested references in
// place), or a new value being built; freed with everything it holds.
class LibraryValue {
public:
    LibraryValue() = default;
    // Not copyable: coll_ is set up over the buffer of aligned_, and references made from this
    // value are tied to this object, so a member-wise copy would share them and free them twice.
    LibraryValue(const LibraryValue &) = delete;
    LibraryValue &operator=(const LibraryValue &) = delete;
    ~LibraryValue()
    {
        // Children go first, then the library's own storage. Both steps run in the destructor
        // body, while typeinfo_ and aligned_, which coll_ was initialised with, still exist.
        nested_.clear();
        tsn_coll_free(&coll_);
    }

    // data null: a new, empty value to insert into.
    int init(const CollType &type, const std::string *data)
    {
        typeinfo_ = makeTypeinfo(type);
        if (typeinfo_ == nullptr)
            return errnum::kNoMemory;
        if (data != nullptr && !data->empty()) {
            // Whole 8-byte words with at least one to spare: 20 bytes take 20 / 8 + 1 = 3 words,
            // and so do 16 bytes. The vector of uint64_t is what gives the alignment that a
            // std::string does not promise.
            aligned_.assign(data->size() / 8 + 1, 0);
            std::memcpy(aligned_.data(), data->data(), data->size());
        }
        // Null data and an empty string both leave aligned_ empty, so the library gets a null
        // pointer with length 0.
        char *bytes = aligned_.empty() ? nullptr : reinterpret_cast<char *>(aligned_.data());
        const int length = data == nullptr ? 0 : static_cast<int>(data->size());
        return tsn_coll_init(&coll_, typeinfo_.get(), 1, bytes, length) == 0 ? 0 : errnum::kCollectionInconsistent;
    }

    // init after checking that data holds values of type.
    int load(const CollType &type, const std::string &data)
    {
        // The check comes before init, so the library never walks bytes that do not fit the type.
        // Values read from outside go through load; init alone is for values being built.
        if (int rc = collCheckData(type, data); rc != 0)
            return rc;
        return init(type, &data);
    }

    coll_t *get() { return &coll_; }
    // Keeps a nested value alive until this value is rebuilt.
    void keep(std::unique_ptr<LibraryValue> child) { nested_.push_back(std::move(child)); }

    std::string data() const
    {
        // Returns a copy, so the result outlives this object. For a value that was built, it is
        // read after convertValue has finished with tsn_coll_tuple.
        return coll_.cl_data == nullptr ? std::string() : std::string(coll_.cl_data, static_cast<size_t>(coll_.cl_datalen));
    }

private:
    Typeinfo typeinfo_;
    std::vector<uint64_t> aligned_;
    coll_t coll_{};
    std::vector<std::unique_ptr<LibraryValue>> nested_;
};

const CollType &memberOf(const CollType &type, size_t i)
{
    // A ROW has one type per field, while a collection has a single element type that serves every
    // index. For a ROW the caller must have made sure that i is below the field count.
    return type.code == SQLT_ROW ? type.members[i] : type.members[0];
}

bool isText(int16_t code)
{
    return code == SQLT_CHAR || code == SQLT_NCHAR || code == SQLT_VARCHAR || code == SQLT_NVARCHAR
           || code == SQLT_LVARCHAR;
}

// The text of a scalar value record, as a client shows it.
int textOf(val_t &value, std::string &text)
{
    // The mask drops the flag bits beside the type code, so that the comparisons below see the
    // bare code.
    const int code = value.v_type & SQLT_TYPEMASK;
    if (isText(static_cast<int16_t>(code))) {
        text.assign(value.v_data == nullptr ? "" : value.v_data, static_cast<size_t>(value.v_data == nullptr ? 0 : value.v_len));
        // Fixed-length types lose their padding: "ab   " becomes "ab". For an all-blank text
        // find_last_not_of gives npos, npos + 1 wraps to 0 and the whole text is erased. The
        // varying-length types keep their trailing blanks.
        if (code == SQLT_CHAR || code == SQLT_NCHAR)
            text.erase(text.find_last_not_of(' ') + 1);
        return 0;
    }
    if (code == SQLT_BOOLEAN) {
        text.assign(1, value.v_data != nullptr && value.v_len > 0 && value.v_data[0] != 0 ? 't' : 'f');
        return 0;
    }
    char buffer[256] = {};
    if (int rc = rvalstr(&value, buffer, 0, 1); rc != 0)
        return rc;
    text = buffer;
    text.erase(text.find_last_not_of(' ') + 1);
    return 0;
}

// One scalar element of type from as an element of type to.
int convertScalar(const CollType &from, char *bytes, int len, const CollType &to, std::string &out)
{
    // tsn_coll_elem_is_null answers 0 for a null element. Nulls are handled before the copy and
    // the conversions, and collElementBytes builds the null form of the target type.
    if (tsn_coll_elem_is_null(bytes, len, from.code) == 0)
        return collElementBytes(to, nullptr, out);
    // Same type code and same length mean the same layout, so the bytes are taken over without a
    // conversion.
    if (from.code == to.code && from.length == to.length) {
        out.assign(bytes, static_cast<size_t>(len));
        return 0;
    }
    // form is not used by name; only its lifetime matters, which covers rdataval and the
    // conversion of the value after it. Keep it declared before them.
    tsn::coll::ElementForm form;
    val_t value{};
    if (int rc = rdataval(bytes, from.code, from.length, &value); rc != 0)
        return rc;
    // Text and BOOLEAN on either side go by way of text: an INTEGER 42 becomes "42" and a true
    // BOOLEAN becomes "t", which collElementBytes then reads as the target type. Other pairs are
    // converted directly by rvaldata.
    if (isText(to.code) || to.code == SQLT_BOOLEAN || from.code == SQLT_BOOLEAN) {
        std::string text;
        if (int rc = textOf(value, text); rc != 0)
            return rc;
        return collElementBytes(to, &text, out);
    }
    // rvaldata writes into this buffer, so it must have the target element's full size beforehand.
    out.assign(static_cast<size_t>(scalarElementSize(to)), '\0');
    return rvaldata(&value, out.data(), to.code | (to.notNull ? SQLT_NONULL : 0), to.length);
}

int convertValue(const CollType &from, coll_t *source, const CollType &to, LibraryValue &out, int depth);

// Inserts the nested element (bytes, field number n of a ROW or 0) of source converted to type to.
int convertNested(const CollType &from, coll_t *source, char *bytes, int len, int n, const CollType &to,
                  LibraryValue &parent, int depth)
{
    auto child = std::make_unique<LibraryValue>();
    if (int rc = child->init(to, nullptr); rc != 0)
        return rc;
    // A null nested value becomes an empty child marked null, and it is refused when the target
    // member is declared not null.
    if (tsn_coll_elem_is_null(bytes, len, from.code) == 0) {
        if (to.notNull)
            return errnum::kNullNotAllowed;
        child->get()->cl_flags |= TSN_COLL_ISNULL;
    } else {
        // Zeroed first, because it is freed below whether or not tsn_coll_elem_coll succeeded.
        coll_t nested{};
        int rc = tsn_coll_elem_coll(source, &nested, bytes, n) == 0 ? convertValue(from, &nested, to, *child, depth + 1)
                                                                      : errnum::kCollectionInconsistent;
        tsn_coll_free(&nested);
        if (rc != 0)
            return rc;
    }
    // The parent stores a reference to the child, not its content. The child must therefore be
    // complete before this point and must stay alive afterwards, which is why it is handed to
    // parent.keep once the insert has succeeded.
    alignas(8) char ref[kNestedRefSize] = {};
    if (int rc = tsn_coll_set_nested_coll(child->get(), ref); rc != 0)
        return rc;
    if (int rc = tsn_coll_insert(parent.get(), ref, kNestedRefSize, 0); rc != 0)
        return rc;
    parent.keep(std::move(child));
    return 0;
}

int convertValue(const CollType &from, coll_t *source, const CollType &to, LibraryValue &out, int depth)
{
    if (depth > kMaxDepth)
        return errnum::kCollectionInconsistent;
    coll_cursor cursor;
    if (tsn_coll_open(source, &cursor) != 0)
        return errnum::kCollectionInconsistent;
    int rc = 0;
    for (size_t i = 0;; ++i) {
        char *bytes = nullptr;
        int len = 0;
        const int step = tsn_coll_next(source, &cursor, &bytes, &len);
        // 100 is the library's end of data; any other value but 0 is a failure.
        if (step == 100)
            break;
        // The field count is tested before memberOf, which would otherwise index past the members
        // of a ROW.
        if (step != 0 || (from.code == SQLT_ROW && i >= from.members.size())) {
            rc = errnum::kCollectionInconsistent;
            break;
        }
        const CollType &f = memberOf(from, i);
        const CollType &t = memberOf(to, i);
        if (f.isNested()) {
            // Fields of a ROW are numbered from 1, so i = 0 is passed as field 1; elements of a
            // collection are passed as 0.
            rc = convertNested(f, source, bytes, len, from.code == SQLT_ROW ? static_cast<int>(i) + 1 : 0, t, out, depth);
        } else {
            std::string element;
            rc = convertScalar(f, bytes, len, t, element);
            if (rc == 0)
                rc = tsn_coll_insert(out.get(), element.data(), static_cast<int>(element.size()), 0);
        }
        if (rc != 0)
            break;
    }
    // Errors inside the loop use break rather than return so that the cursor is closed on each
    // path. The value is completed by tsn_coll_tuple only when every element was converted.
    tsn_coll_close(source, &cursor);
    return rc != 0 ? rc : tsn_coll_tuple(out.get());
}

// Numbers read back from their own text; every other scalar travels quoted in a literal.
bool isNumber(int16_t code)
{
    switch (code) {
    case SQLT_SMALLINT:
    case SQLT_INTEGER:
    case SQLT_SERIAL:
    case SQLT_INT8:
    case SQLT_SERIAL8:
    case SQLT_FLOAT:
    case SQLT_SMALLFLOAT:
    case SQLT_DECIMAL:
        return true;
    default:
        return false;
    }
}

void appendQuoted(const std::string &text, std::string &out)
{
    out.push_back('\'');
    for (char c : text) {
        // Doubling keeps a quote inside the literal: O'Hara is written as 'O''Hara'.
        if (c == '\'')
            out.push_back(c);
        out.push_back(c);
    }
    out.push_back('\'');
}

int appendText(const CollType &type, coll_t *value, std::string &out, int depth);

// One element (bytes of the member type) of value, field number n of a ROW or 0.
int appendElement(const CollType &member, coll_t *value, char *bytes, int len, int n, std::string &out, int depth)
{
    if (tsn_coll_elem_is_null(bytes, len, member.code) == 0) {
        out += "NULL";
        return 0;
    }
    if (member.isNested()) {
        coll_t nested{};
        // appendText writes the nested value with its own constructor, so a list in a set reads
        // SET{LIST{1,2}}.
        const int rc = tsn_coll_elem_coll(value, &nested, bytes, n) == 0 ? appendText(member, &nested, out, depth + 1)
                                                                         : errnum::kCollectionInconsistent;
        tsn_coll_free(&nested);
        return rc;
    }
    val_t scalar{};
    tsn::coll::ElementForm form;
    if (int rc = rdataval(bytes, member.code, member.length, &scalar); rc != 0)
        return rc;
    std::string text;
    if (int rc = textOf(scalar, text); rc != 0)
        return rc;
    if (isNumber(member.code))
        out += text;
    else
        appendQuoted(text, out);
    return 0;
}

int appendText(const CollType &type, coll_t *value, std::string &out, int depth)
{
    if (depth > kMaxDepth)
        return errnum::kCollectionInconsistent;
    static constexpr struct {
        int16_t code;
        const char *open;
        char close;
    } kForms[] = {{SQLT_SET, "SET{", '}'}, {SQLT_MULTISET, "MULTISET{", '}'}, {SQLT_LIST, "LIST{", '}'},
                  {SQLT_ROW, "ROW(", ')'}};
    // A type without a constructor form is refused before anything is appended to out.
    const auto *form = std::find_if(std::begin(kForms), std::end(kForms), [&](const auto &f) { return f.code == type.code; });
    if (form == std::end(kForms))
        return errnum::kCollectionKinds;
    out += form->open;
    coll_cursor cursor;
    if (tsn_coll_open(value, &cursor) != 0)
        return errnum::kCollectionInconsistent;
    int rc = 0;
    for (size_t i = 0;; ++i) {
        char *bytes = nullptr;
        int len = 0;
        const int step = tsn_coll_next(value, &cursor, &bytes, &len);
        if (step == 100)
            break;
        if (step != 0 || (type.code == SQLT_ROW && i >= type.members.size())) {
            rc = errnum::kCollectionInconsistent;
            break;
        }
        if (i > 0)
            out.push_back(',');
        rc = appendElement(memberOf(type, i), value, bytes, len, type.code == SQLT_ROW ? static_cast<int>(i) + 1 : 0,
                           out, depth);
        if (rc != 0)
            break;
    }
    tsn_coll_close(value, &cursor);
    // Runs after a failure too, so out can hold an incomplete text; the return code decides
    // whether it may be used.
    out.push_back(form->close);
    return rc;
}

// The IN test of probe bytes in the element form, through the library.
int contains(const CollType &type, const std::string &data, char *probe, int len, bool &found)
{
    LibraryValue value;
    if (int rc = value.load(type, data); rc != 0)
        return rc;
    // The library reports a hit with kCollectionFound and a miss with 0. Both are successes here,
    // told apart by found; other codes are passed on as errors.
    const int rc = tsn_coll_inpred(value.get(), probe, len, 0, collelmtcmp, 0);
    found = rc == errnum::kCollectionFound;
    return rc == errnum::kCollectionFound || rc == 0 ? 0 : rc;
}

} // namespace

bool collComparable(const CollType &a, const CollType &b)
{
    // Only type codes and member counts are compared, at every level, not lengths: sets of CHAR(5)
    // and CHAR(10) are comparable, sets of SMALLINT and INTEGER are not.
    if (a.code != b.code || a.members.size() != b.members.size())
        return false;
    for (size_t i = 0; i < a.members.size(); ++i)
        if (!collComparable(a.members[i], b.members[i]))
            return false;
    return true;
}

int collEqual(const CollType &ta, const std::string &a, const CollType &tb, const std::string &b, bool &equal)
{
    equal = false;
    if (!collComparable(ta, tb))
        return errnum::kCollectionKinds;
    LibraryValue x, y;
    if (int rc = x.load(ta, a); rc != 0)
        return rc;
    if (int rc = y.load(tb, b); rc != 0)
        return rc;
    int isNull = 0;
    const int rc = mi_tsn_coll_equal(x.get(), y.get(), collelmtcmp, &isNull);
    equal = rc == 0;
    // 0 means equal and -1 means different; anything else is an error, and equal then stays false.
    return rc == 0 || rc == -1 ? 0 : rc;
}

int collContainsText(const CollType &type, const std::string &data, const std::string &probe, bool &found)
{
    found = false;
    if (!type.isCollection() || type.members[0].isNested())
        return errnum::kCollectionKinds;
    CollType element = type.members[0];
    // Changed on a copy, so the probe is built as for a nullable element while type keeps its own
    // declaration.
    element.notNull = false;
    std::string bytes;
    switch (element.code) {
    case SQLT_CHAR:
    case SQLT_NCHAR:
        // Read with the probe's own length, so that a longer probe is not cut to the element's length.
        bytes = probe.empty() ? std::string(" ") : probe;
        break;
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR:
        // The form of these types starts with a one-byte length: "abc" becomes a byte of 3 and the
        // three characters. A probe over 255 bytes cannot be expressed that way and so matches
        // nothing, which is a result and not an error.
        if (probe.size() > 255)
            return 0;
        bytes = std::string(1, static_cast<char>(probe.size())) + probe;
        break;
    default:
        if (int rc = collElementBytes(element, &probe, bytes); rc != 0)
            return rc;
        break;
    }
    return contains(type, data, bytes.data(), static_cast<int>(bytes.size()), found);
}

int collContainsValue(const CollType &type, const std::string &data, const CollType &probeType,
                      const std::string &probe, bool &found)
{
    found = false;
    if (!type.isCollection() || !collComparable(type.members[0], probeType))
        return errnum::kCollectionKinds;
    // value must live until contains returns, since ref only refers to it.
    LibraryValue value;
    if (int rc = value.load(probeType, probe); rc != 0)
        return rc;
    alignas(8) char ref[kNestedRefSize] = {};
    if (int rc = tsn_coll_set_nested_coll(value.get(), ref); rc != 0)
        return rc;
    return contains(type, data, ref, kNestedRefSize, found);
}

bool collCastable(const CollType &from, const CollType &to)
{
    if (from.isNested() != to.isNested())
        return false;
    // Any scalar may be cast to any other as far as types go; a value that does not fit fails
    // later, in convertScalar.
    if (!from.isNested())
        return true;
    if (from.isCollection() != to.isCollection())
        return false;
    // Has to precede the loop, where memberOf indexes the fields of to by those of from.
    // Collections of different kinds pass, for example a SET to a LIST.
    if (from.code == SQLT_ROW && from.members.size() != to.members.size())
        return false;
    for (size_t i = 0; i < from.members.size(); ++i)
        if (!collCastable(from.members[i], memberOf(to, i)))
            return false;
    return true;
}

int collText(const CollType &type, const std::string &data, std::string &out)
{
    out.clear();
    LibraryValue value;
    if (int rc = value.load(type, data); rc != 0)
        return rc;
    return appendText(type, value.get(), out, 0);
}

int collConvert(const CollType &from, const std::string &data, const CollType &to, std::string &out)
{
    // convertValue relies on this check: it pairs the members of both types without comparing
    // their counts again.
    if (!collCastable(from, to))
        return errnum::kCollectionKinds;
    LibraryValue source, target;
    if (int rc = source.load(from, data); rc != 0)
        return rc;
    if (int rc = target.init(to, nullptr); rc != 0)
        return rc;
    if (int rc = convertValue(from, source.get(), to, target, 0); rc != 0)
        return rc;
    // Assigned only after everything succeeded, so a failed conversion leaves out as the caller
    // passed it.
    out = target.data();
    return 0;
}

} // namespace tsn::engine
