/*
 * Values of collection and row columns (see collvalue.h).
 */
#include "engine/extendedtypes/collvalue.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/session/errors.h"
#include "errnums.h"
#include "genlib/collections/elementform.h"
#include "oslib/storedforms/byteorder.h"
#include "sqltypes.h"
#include "value.h"

namespace tsn::engine {
namespace {

// Converts collection and row values between SQL literals, the contiguous data a column keeps and
// the wire stored form, checking them against the column's type. Literals pass through
// LiteralReader, which inserts elements into a Coll, recurses for nested values and folds the
// result into one data block. Ready-made data passes through storedForm, which lays it into a
// fresh Coll, walks it with checkElements and only then writes the form. Failures travel up as
// error numbers, 0 meaning success, while each Coll frees its library object on the way out.
constexpr int kErrCollectionDiffers = errnum::kCollectionDiffers;
constexpr int kErrInconsistent = errnum::kCollectionInconsistent;
constexpr int kErrNoConversion = errnum::kNoConversion;
constexpr int kErrNullNotAllowed = errnum::kNullNotAllowed;
constexpr int kNestedRefSize = 24; // a by-reference nested value at an 8-aligned address
constexpr int kShortNames = 0;     // the engine's connections use identifiers of 18 bytes
constexpr uint32_t kStoredNull = 0x80000000u;

// A collection object under construction or being read, freed with everything it holds.
struct Coll {
    coll_t coll{};
    Typeinfo typeinfo;
    std::vector<std::unique_ptr<Coll>> nested; // values whose references coll holds until it is rebuilt

    Coll() = default;
    // A copy would share the pointers inside coll, and both destructors would free them.
    Coll(const Coll &) = delete;
    Coll &operator=(const Coll &) = delete;
    // The body runs before the members are destroyed, so typeinfo, whose raw pointer tsn_coll_init
    // received, still exists while tsn_coll_free runs.
    ~Coll()
    {
        nested.clear();
        tsn_coll_free(&coll);
    }
};

// For a ROW, i must be below members.size(), so callers compare their count first. The other kinds
// have one element type, whatever i is.
const CollType &memberType(const CollType &type, size_t i)
{
    return type.code == SQLT_ROW ? type.members[i] : type.members[0];
}

bool isNullWord(const Token &t)
{
    return t.is("null");
}

// --- Elements of scalar types --------------------------------------------------------------------

// The element bytes of a scalar given as text (null: NULL), as the client converts text to the type.
int scalarBytes(const CollType &type, const std::string *text, std::string &out)
{
    const int size = scalarElementSize(type);
    if (text == nullptr && type.notNull)
        return kErrNullNotAllowed;
    switch (type.code) {
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR: {
        if (text == nullptr) {
            // NULL is a count of 1 followed by a zero byte, which keeps it apart from the empty
            // text, a lone count of 0. The explicit 2 is needed because the literal contains a
            // zero byte.
            out.assign("\x01\x00", 2);
            return 0;
        }
        // Only the low byte of length is the maximum, so the count below fits in one byte. With a
        // maximum of 3, "abcd" is cut without an error to 03 'a' 'b' 'c'.
        const size_t max = static_cast<size_t>(type.length & 0xFF);
        const std::string cut = text->substr(0, max);
        out.assign(1, static_cast<char>(cut.size()));
        out += cut;
        return 0;
    }
    case SQLT_LVARCHAR:
    case SQLT_BOOLEAN: {
        std::string bytes;
        if (text != nullptr && type.code == SQLT_LVARCHAR)
            bytes = text->substr(0, static_cast<size_t>(type.length));
        if (text != nullptr && type.code == SQLT_BOOLEAN) {
            if (*text == "t" || *text == "T")
                bytes.assign(1, '\x01');
            else if (*text == "f" || *text == "F")
                bytes.assign(1, '\x00');
            else
                return kErrNoConversion;
        }
        // Five bytes precede the content, with the 32-bit length at offset 1, where checkScalar
        // reads it. A BOOLEAN 't' therefore takes 6 bytes, and NULL only the 5.
        out.assign(bytes.size() + 5, '\0');
        studt(out.data(), bytes.data(), static_cast<int>(bytes.size()), text == nullptr ? 1 : 0);
        return 0;
    }
    default:
        break;
    }
    // The remaining types are handed to rvaldata as a CHAR value, with v_ind -1 for NULL. It
    // writes into a buffer of exactly scalarElementSize bytes, the length checkScalar later
    // demands.
    val_t value{};
    value.v_type = SQLT_CHAR;
    value.v_ind = text == nullptr ? -1 : 0;
    std::string copy = text == nullptr ? std::string() : *text;
    // An empty CHAR is its blanks, which the stored form writes alike and does not count as NULL.
    if (text != nullptr && copy.empty() && (type.code == SQLT_CHAR || type.code == SQLT_NCHAR))
        copy.push_back(' ');
    value.v_data = copy.data();
    value.v_len = static_cast<int32_t>(copy.size());
    out.assign(static_cast<size_t>(size), '\0');
    tsn::coll::ElementForm form;
    return rvaldata(&value, out.data(), type.code | (type.notNull ? SQLT_NONULL : 0), type.length);
}

// --- Literals -------------------------------------------------------------------------------------

std::string_view closingOf(const Token &open)
{
    return open.isSymbol("{") ? "}" : ")";
}

// Fewest logged elements worth a fold. At 64 elements both tests in nested hold (64 * 64 >= 64 *
// 64); the next fold comes after 104 more, at 168, since 104 * 104 = 10816 >= 64 * 168 = 10752.
constexpr size_t kFoldAtLeast = 64;

class LiteralReader {
public:
    // The reader keeps a reference, so tokens must outlive it. They must also not be empty,
    // because peek falls back to the last one.
    explicit LiteralReader(const std::vector<Token> &tokens, size_t at) : tokens_(tokens), at_(at) {}

    size_t at() const { return at_; }

    // A collection or row value of type at the reader, into coll.
    int nested(const CollType &type, Coll &out, int depth)
    {
        // The outermost value has depth 0, so 33 levels are read before this stops the recursion.
        // checkElements uses the same limit.
        if (depth > 32)
            return errnum::kSyntax;
        const Token &word = next();
        const bool row = word.is("row");
        const bool collection = word.is("set") || word.is("multiset") || word.is("list");
        if (!row && !collection)
            return errnum::kSyntax;
        const Token &open = next();
        if (!(row ? open.isSymbol("(") : open.isSymbol("{")))
            return errnum::kSyntax;
        // The shape was tested first, so SET(1) is a syntax error, while a well-formed SET{1} for
        // a LIST column is a collection mismatch.
        if (!(word.is("set") && type.code == SQLT_SET) && !(word.is("multiset") && type.code == SQLT_MULTISET)
            && !(word.is("list") && type.code == SQLT_LIST) && !(row && type.code == SQLT_ROW))
            return kErrCollectionDiffers;
        out.typeinfo = makeTypeinfo(type);
        if (out.typeinfo == nullptr)
            return errnum::kNoMemory;
        if (int rc = tsn_coll_init(&out.coll, out.typeinfo.get(), 1, nullptr, 0); rc != 0)
            return rc;
        const std::string_view close = closingOf(open);
        size_t count = 0, logged = 0;
        // An empty SET{} skips the loop. After a comma an element is required, so SET{1,} fails
        // when the closing brace is read as an element.
        if (!peek().isSymbol(close)) {
            do {
                // Must precede memberType, which would index past members: ROW(1, 2, 3) for two
                // fields stops here with count 2.
                if (type.code == SQLT_ROW && count >= type.members.size())
                    return kErrCollectionDiffers;
                if (int rc = element(memberType(type, count), out, depth); rc != 0)
                    return rc;
                // The library keeps inserted elements in a change log that each insert walks, and folding
                // the log into the data copies the data: folding when the log holds some multiple of the
                // square root of the elements keeps a long literal at n^1.5 rather than n^2.
                ++count;
                if (++logged >= kFoldAtLeast && logged * logged >= 64 * count) {
                    if (int rc = tsn_coll_tuple(&out.coll); rc != 0)
                        return rc;
                    logged = 0;
                }
            } while (accept(","));
        }
        if (!accept(close))
            return errnum::kSyntax;
        // Catches a ROW with too few fields, including ROW(); too many were refused inside the
        // loop.
        if (type.code == SQLT_ROW && count != type.members.size())
            return kErrCollectionDiffers;
        // The last fold moves what is still in the log into the data. collDataOfLiteral reads only
        // cl_data, and nestedElement refers to a child only after this has run.
        return tsn_coll_tuple(&out.coll);
    }

private:
    const Token &peek() const { return at_ < tokens_.size() ? tokens_[at_] : tokens_.back(); }
    // Does not step past the End token, so reading on in a truncated literal keeps returning End
    // and ends as a syntax error.
    const Token &next()
    {
        const Token &t = peek();
        if (t.kind != TokenKind::End)
            ++at_;
        return t;
    }
    bool accept(std::string_view symbol)
    {
        if (!peek().isSymbol(symbol))
            return false;
        ++at_;
        return true;
    }

    int element(const CollType &type, Coll &parent, int depth)
    {
        if (type.isNested())
            return nestedElement(type, parent, depth);
        std::string bytes;
        if (int rc = scalarLiteral(type, bytes); rc != 0)
            return rc;
        return tsn_coll_insert(&parent.coll, bytes.data(), static_cast<int>(bytes.size()), 0);
    }

    // Builds the child completely, then inserts a 24-byte reference to it into the parent. A NULL
    // child is an initialized, empty collection with the NULL flag set.
    int nestedElement(const CollType &type, Coll &parent, int depth)
    {
        auto child = std::make_unique<Coll>();
        if (isNullWord(peek())) {
            next();
            if (type.notNull)
                return kErrNullNotAllowed;
            child->typeinfo = makeTypeinfo(type);
            if (child->typeinfo == nullptr)
                return errnum::kNoMemory;
            if (int rc = tsn_coll_init(&child->coll, child->typeinfo.get(), 1, nullptr, 0); rc != 0)
                return rc;
            child->coll.cl_flags |= TSN_COLL_ISNULL;
        } else if (int rc = nested(type, *child, depth + 1); rc != 0) {
            return rc;
        }
        alignas(8) char ref[kNestedRefSize] = {};
        if (int rc = tsn_coll_set_nested_coll(&child->coll, ref); rc != 0)
            return rc;
        if (int rc = tsn_coll_insert(&parent.coll, ref, kNestedRefSize, 0); rc != 0)
            return rc;
        // The parent takes ownership because its log may still refer to the child. The unique_ptr
        // keeps the child at one address while the vector grows; on the earlier error returns the
        // child is simply freed.
        parent.nested.push_back(std::move(child));
        return 0;
    }

    // A scalar: NULL, a quoted text, a number with its sign, or a word (t, f).
    int scalarLiteral(const CollType &type, std::string &bytes)
    {
        const Token &t = next();
        if (isNullWord(t))
            return scalarBytes(type, nullptr, bytes);
        std::string text;
        if (t.kind == TokenKind::String || t.kind == TokenKind::Word) {
            text = t.text;
        } else if ((t.isSymbol("-") || t.isSymbol("+")) && peek().kind == TokenKind::Number) {
            // The sign is a token of its own: "-" and "5" become "-5", while "+" is dropped. A
            // sign before anything but a number is a syntax error.
            text = (t.isSymbol("-") ? "-" : "") + next().text;
        } else if (t.kind == TokenKind::Number) {
            text = t.text;
        } else {
            return errnum::kSyntax;
        }
        return scalarBytes(type, &text, bytes);
    }

    const std::vector<Token> &tokens_;
    size_t at_;
};

// --- Checking data against a type -----------------------------------------------------------------

int checkScalar(const CollType &type, const char *bytes, int len)
{
    switch (type.code) {
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR:
        // The count must fit in the bytes after it: with len 4 a count of 3 passes and 4 does not.
        // The unsigned cast keeps counts above 127 from turning negative and passing.
        return len >= 1 && static_cast<unsigned char>(bytes[0]) <= len - 1 ? 0 : kErrInconsistent;
    case SQLT_LVARCHAR:
    case SQLT_BOOLEAN:
        // The size test comes first so that the length can be read. It must match exactly: 8 bytes
        // hold a length of 3.
        return len >= 5 && ldlong(bytes + 1) == len - 5 ? 0 : kErrInconsistent;
    default:
        return len == scalarElementSize(type) ? 0 : kErrInconsistent;
    }
}

// Walks every element of coll (of type), its nested values included. A value coming in is also held to
// the type's NOT NULL marks, as a literal is; one going out is sent as it was stored.
int checkElements(const CollType &type, coll_t *coll, bool incoming, int depth)
{
    if (depth > 32)
        return kErrInconsistent;
    // A NULL collection has no elements to walk. Whether NULL is allowed for a nested value is
    // decided in the parent's loop, where its member type is known.
    if ((coll->cl_flags & TSN_COLL_ISNULL) != 0)
        return 0;
    coll_cursor cursor;
    if (tsn_coll_open(coll, &cursor) != 0)
        return kErrInconsistent;
    int rc = 0;
    size_t count = 0;
    for (;;) {
        char *bytes = nullptr;
        int len = 0;
        const int step = tsn_coll_next(coll, &cursor, &bytes, &len);
        if (step == 100)
            break;
        // The walk ends at 100; any other nonzero step is a failure. A row with more values than
        // fields has to stop here, before memberType indexes past the last one.
        if (step != 0 || (type.code == SQLT_ROW && count >= type.members.size())) {
            rc = kErrInconsistent;
            break;
        }
        const CollType &member = memberType(type, count);
        // Counted after the member is chosen, so tsn_coll_elem_coll below gets a field number from
        // 1: the second field uses members[1] and passes 2. Elements of other collections pass 0.
        ++count;
        if (!member.isNested())
            rc = checkScalar(member, bytes, len);
        if (rc == 0 && incoming && member.notNull && tsn_coll_elem_is_null(bytes, len, member.code) == 0) {
            rc = kErrNullNotAllowed;
        } else if (rc == 0 && member.isNested()) {
            // Starts zeroed because tsn_coll_free below also runs when tsn_coll_elem_coll fails.
            coll_t child{};
            rc = tsn_coll_elem_coll(coll, &child, bytes, type.code == SQLT_ROW ? static_cast<int>(count) : 0) == 0
                     ? checkElements(member, &child, incoming, depth + 1)
                     : kErrInconsistent;
            tsn_coll_free(&child);
        }
        if (rc != 0)
            break;
    }
    // Errors inside the loop break rather than return, so the cursor is closed on each path.
    tsn_coll_close(coll, &cursor);
    if (rc == 0 && type.code == SQLT_ROW && count != type.members.size())
        rc = kErrInconsistent;
    return rc;
}

// Whether a description that came with a value is the column's: the same entries, levels, type codes
// and, for scalars, lengths (names and NOT NULL marks are the writer's own affair).
bool sameDescription(const coll_typeinfo *given, const coll_typeinfo *column)
{
    if (given == nullptr || given->ti_count != column->ti_count)
        return false;
    for (int i = 0; i < column->ti_count; ++i) {
        const coll_typeentry *a = tsn_ti_entry(given, i);
        const coll_typeentry *b = tsn_ti_entry(column, i);
        const int code = b->type & SQLT_TYPEMASK;
        // The given levels are taken relative to its first entry, the column's as they stand:
        // given levels 1, 2 match column levels 0, 1. The equal counts tested above keep i within
        // both descriptions.
        if ((a->type & SQLT_TYPEMASK) != code || a->level_no - tsn_ti_entry(given, 0)->level_no != b->level_no)
            return false;
        if (!isCollectionCode(static_cast<int16_t>(code)) && a->length != b->length)
            return false;
    }
    return true;
}

// The wire stored form of data of type (null: the NULL form), the data checked first.
int storedForm(const CollType &type, const std::string *data, bool incoming, std::string &out)
{
    Coll value;
    value.typeinfo = makeTypeinfo(type);
    if (value.typeinfo == nullptr)
        return errnum::kNoMemory;
    // The library keeps the data where it is given; an 8-aligned copy lays nested references out as the
    // client's own buffers do.
    std::vector<uint64_t> aligned(data == nullptr ? 1 : data->size() / 8 + 1);
    if (data != nullptr && !data->empty())
        std::memcpy(aligned.data(), data->data(), data->size());
    // Empty data is an empty collection or row and is still checked against the type; only a null
    // data pointer means NULL.
    char *bytes = data == nullptr || data->empty() ? nullptr : reinterpret_cast<char *>(aligned.data());
    const int length = data == nullptr ? 0 : static_cast<int>(data->size());
    if (tsn_coll_init(&value.coll, value.typeinfo.get(), 1, bytes, length) != 0)
        return kErrInconsistent;
    if (data != nullptr) {
        // Fixed-size elements must fill the data exactly: with elements of 4 bytes, a length of 10
        // leaves 2 over and is refused. Testing cl_elsize first avoids dividing by zero.
        if (value.coll.cl_isfixed != 0 && value.coll.cl_elsize > 0 && length % value.coll.cl_elsize != 0)
            return kErrInconsistent;
        if (int rc = checkElements(type, &value.coll, incoming, 0); rc != 0)
            return rc;
    }
    value.coll.cl_flags = data == nullptr ? (TSN_COLL_ISNULL | kStoredNull) : 0;
    value.coll.cl_handle = 0;
    const coll_typeinfo *ti = value.typeinfo.get();
    const size_t entries = static_cast<size_t>(ti->ti_count > 0 ? ti->ti_count : 1);
    // stcollection is given no buffer size, so this sum must cover all it writes. One entry with 8
    // data bytes gives 4 + 26 + 84 + 12 + 8 = 134.
    std::string form(4 + 26 + entries * 84 + 12 + static_cast<size_t>(length), '\0');
    stcollection(&value.coll, form.data(), kShortNames);
    // The first 4 bytes hold the length of what follows; they are read here and left out of the
    // result.
    const int32_t total = ldlong(form.data());
    out.assign(form.data() + 4, static_cast<size_t>(total));
    return 0;
}

} // namespace

bool startsCollLiteral(const std::vector<Token> &tokens, size_t begin)
{
    // Two tokens are needed, since the word alone proves nothing: the SET of an UPDATE is followed
    // by a column name, not a brace.
    if (begin + 1 >= tokens.size())
        return false;
    const Token &word = tokens[begin];
    const Token &open = tokens[begin + 1];
    return ((word.is("set") || word.is("multiset") || word.is("list")) && open.isSymbol("{"))
           || (word.is("row") && open.isSymbol("("));
}

int collElementBytes(const CollType &type, const std::string *text, std::string &out)
{
    return scalarBytes(type, text, out);
}

int collCheckData(const CollType &type, const std::string &data)
{
    // The form is built and thrown away; only the checks made on the way matter.
    std::string unused;
    return storedForm(type, &data, true, unused);
}

int collDataOfLiteral(const std::vector<Token> &tokens, size_t begin, const CollType &type, std::string &data,
                      size_t &next)
{
    LiteralReader reader(tokens, begin);
    Coll value;
    if (int rc = reader.nested(type, value, 0); rc != 0)
        return rc;
    // Copied before value frees its buffer on return. The length is explicit because the data may
    // contain zero bytes, and a null cl_data becomes an empty string.
    data.assign(value.coll.cl_data == nullptr ? "" : value.coll.cl_data,
                static_cast<size_t>(value.coll.cl_data == nullptr ? 0 : value.coll.cl_datalen));
    next = reader.at();
    return 0;
}

int collDataOfText(std::string_view text, const CollType &type, std::string &data)
{
    std::vector<Token> tokens;
    if (!tokenize(text, false, tokens))
        return errnum::kSyntax;
    size_t next = 0;
    if (int rc = collDataOfLiteral(tokens, 0, type, data, next); rc != 0)
        return rc;
    // Only the End token may remain. "SET{1, 2}" gives 7 tokens and next is 6, so 6 + 1 matches.
    // On this error data has already been written, so callers must test the result first.
    return next + 1 == tokens.size() ? 0 : errnum::kSyntax;
}

int collDataOfStoredForm(std::string_view stored, const CollType &type, std::string &data, bool &null)
{
    null = false;
    Typeinfo column = makeTypeinfo(type);
    if (column == nullptr)
        return errnum::kNoMemory;
    Coll loaded;
    if (stored.size() > INT32_MAX
        || ldcollection_n(stored.data(), static_cast<int>(stored.size()), &loaded.coll, 0, kShortNames, 1, nullptr) != 0)
        return kErrInconsistent;
    // Returns before the descriptions are compared, so a NULL is accepted whatever type it was
    // sent with, and data is left untouched.
    if ((loaded.coll.cl_flags & TSN_COLL_ISNULL) != 0) {
        null = true;
        return 0;
    }
    if (!sameDescription(loaded.coll.cl_svr_typeinfo, column.get()))
        return kErrCollectionDiffers;
    // The sender's data is checked again under the column's own type, which brings in the column's
    // NOT NULL marks. data is assigned only once that succeeds.
    const std::string bytes(loaded.coll.cl_data == nullptr ? "" : loaded.coll.cl_data,
                            static_cast<size_t>(loaded.coll.cl_data == nullptr ? 0 : loaded.coll.cl_datalen));
    std::string out;
    if (int rc = storedForm(type, &bytes, true, out); rc != 0)
        return rc;
    data = bytes;
    return 0;
}

int collStoredForm(const CollType &type, const std::string *data, std::string &out)
{
    return storedForm(type, data, false, out);
}

int collToStored(const Value &value, const ColumnType &column, StoredValue &stored)
{
    stored = StoredValue{};
    CollType type;
    if (!collTypeOf(column, type))
        return kErrCollectionDiffers;
    std::string data;
    bool null = false;
    // Stands for a value that is neither Bytes nor Text. When plain Bytes fail their check, the
    // assignment inside the condition leaves that error in rc.
    int rc = kErrNoConversion;
    if (value.kind == ValueKind::Bytes && value.qualifier == kCollectionStoredForm)
        rc = collDataOfStoredForm(value.text, type, data, null);
    else if (value.kind == ValueKind::Bytes && (rc = storedForm(type, &value.text, true, data)) == 0)
        data = value.text;
    else if (value.kind == ValueKind::Text)
        rc = collDataOfText(value.text, type, data);
    if (rc != 0)
        return rc;
    // For NULL, stored stays the default StoredValue set at the top.
    if (!null) {
        stored.kind = StoredValue::Kind::Blob;
        stored.text = std::move(data);
    }
    return 0;
}

int collFromStored(sqlite3_value *stored, const ColumnType &column, Value &value)
{
    value = Value::null();
    if (sqlite3_value_type(stored) == SQLITE_NULL)
        return 0;
    // Only the storage class and the column's code are tested here; the elements are not walked.
    if (sqlite3_value_type(stored) != SQLITE_BLOB || !isCollectionCode(column.code))
        return kErrInconsistent;
    // SQLite returns a null pointer for a zero-length blob, which here is an empty value and not
    // NULL. The bytes are copied, since the pointer belongs to SQLite.
    const auto *bytes = static_cast<const char *>(sqlite3_value_blob(stored));
    value = Value::ofBytes(std::string(bytes == nullptr ? "" : bytes, static_cast<size_t>(sqlite3_value_bytes(stored))));
    return 0;
}

} // namespace tsn::engine
