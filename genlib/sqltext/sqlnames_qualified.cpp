/*
 * sqlnames_qualified.cpp: qualified names database@server:owner.table.column, split into their parts
 * reading from the right, and rewritten with every part cut to the old name limits.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "envtable.h"
#include "errnums.h"
#include "genlib/sqltext/sqltext.h"
#include "oslib/locale/charclass.h"

namespace {

using tsn::sqltext::TextChar;

// Parts are listed in the order they are read, from the right end of the text leftwards. The order
// matters because a part's kind decides which separators may end it, which quotes it accepts and
// how many characters it may hold.
enum class Part { Column, Table, Owner, Server, Database };

// These two limits count characters after quotes are removed; the two old limits below are
// compared with byte lengths.
constexpr size_t kPartChars = 128;
constexpr size_t kOwnerChars = 32;
constexpr size_t kOldLongBytes = 18;
constexpr size_t kOldOwnerBytes = 8;
constexpr const char kDefaultOwner[] = "tessaran";

// What ended a part, looking leftwards.
enum class End { Start, Separator };

// One part as read: its characters without quotes, and what ended it.
struct PartText {
    std::string value;
    bool quoted = false;
    End end = End::Start;
};

// Walks the decoded characters from right to left. After read() reports End::Separator, the cursor
// still stands just right of that separator, so the caller can look at it with separator() and
// must then call stepOverSeparator() before reading the next part.
class QualifiedNameReader {
public:
    QualifiedNameReader(gl_locale_obj *loc, const char *text, const std::vector<TextChar> &chars, bool delimident)
        : loc_(loc), text_(text), chars_(chars), pos_(chars.size()), delimident_(delimident)
    {
    }

    // separator() and stepOverSeparator() index or move to the character before pos_, so neither
    // may be called once this is true.
    bool atStart() const { return pos_ == 0; }
    // The separator that ended the last part.
    gl_wchar separator() const { return chars_[pos_ - 1].wc; }
    void stepOverSeparator() { --pos_; }

    // Reads the part that ends at the current position; 0 or 200, 201, 841.
    int read(Part part, PartText &out)
    {
        skipBlanks();
        if (atStart())
            return kInvalidName;
        const gl_wchar last = chars_[pos_ - 1].wc;
        // An owner may be double-quoted even when DELIMIDENT is unset. For other parts the quote
        // then falls through to readPlain, which refuses it with 841.
        if (last == '"' && (delimident_ || part == Part::Owner))
            return readQuoted(part, '"', out);
        if (last == '\'' && part == Part::Owner)
            return readQuoted(part, '\'', out);
        // A column is let through because readPlain accepts single quotes and parentheses inside
        // it, so f('x') is read as one column.
        if (last == '\'' && part != Part::Column)
            return kBadQuoting;
        return readPlain(part, out);
    }

private:
    static constexpr int kTooLong = 200;
    static constexpr int kBadQuoting = 201;
    static constexpr int kInvalidName = 841;

    static size_t limitOf(Part part) { return part == Part::Owner ? kOwnerChars : kPartChars; }

    // A table ends at '.' when an owner precedes it and at ':' when none does. A database has no
    // separator, so it has to reach the start of the text.
    static bool isSeparatorOf(Part part, gl_wchar wc)
    {
        switch (part) {
        case Part::Column:
            return wc == '.';
        case Part::Table:
            return wc == '.' || wc == ':';
        case Part::Owner:
            return wc == ':';
        case Part::Server:
            return wc == '@';
        case Part::Database:
            return false;
        }
        return false;
    }

    bool isBlank(size_t i) const { return tsn::sqltext::hasClass(loc_, chars_[i].wc, tsn::sqltext::kSpace); }

    void skipBlanks()
    {
        while (pos_ > 0 && isBlank(pos_ - 1))
            --pos_;
    }

    void take(std::vector<std::string_view> &taken, size_t i) const
    {
        taken.emplace_back(text_ + chars_[i].offset, chars_[i].length);
    }

    // Characters were collected last to first. Each view holds a whole character, so reversing the
    // views restores the text without disturbing the bytes of a multibyte character.
    static std::string joinReversed(const std::vector<std::string_view> &taken)
    {
        std::string value;
        for (auto it = taken.rbegin(); it != taken.rend(); ++it)
            value.append(*it);
        return value;
    }

    // After a quoted part or one ended by a blank, only blanks may stand before the part's separator.
    int endAfterBlanks(Part part, PartText &out)
    {
        skipBlanks();
        if (atStart()) {
            out.end = End::Start;
            return 0;
        }
        // Catches text left between a part and its separator: in "my table" the blank ends
        // "table", and the 'y' found next gives 201.
        if (!isSeparatorOf(part, separator()))
            return kBadQuoting;
        out.end = End::Separator;
        return 0;
    }

    // Scans left from the closing quote to the opening one. With DELIMIDENT set, "a""b" yields
    // a"b: the inner pair is taken as one quote, and the scan goes on to the outer one.
    int readQuoted(Part part, gl_wchar quote, PartText &out)
    {
        std::vector<std::string_view> taken;
        size_t i = pos_ - 1; // the closing quote
        for (;;) {
            if (i == 0)
                return kBadQuoting; // no opening quote
            --i;
            const gl_wchar wc = chars_[i].wc;
            if (wc == quote) {
                // Only double quotes can be doubled. A double quote with another directly to its
                // left is half of a pair; a single quote always opens the text.
                if (quote != '"' || i == 0 || chars_[i - 1].wc != '"')
                    break; // the opening quote
                if (!delimident_)
                    return kInvalidName;
                take(taken, i);
                // Together with the decrement at the top of the loop, this steps over both quotes
                // of the pair.
                --i;
            } else {
                using namespace tsn::sqltext;
                if (wc != '_' && wc != '$' && !hasClass(loc_, wc, kAlnum | kPunct | kSpace))
                    return kBadQuoting;
                take(taken, i);
            }
            // Checked after each character, so the 129th (the 33rd for an owner) stops the scan. A
            // doubled quote counts once.
            if (taken.size() > limitOf(part))
                return kTooLong;
        }
        pos_ = i;
        out.value = joinReversed(taken);
        out.quoted = true;
        return endAfterBlanks(part, out);
    }

    bool plainChar(Part part, gl_wchar wc) const
    {
        if (wc == '_' || wc == '$' || tsn::sqltext::hasClass(loc_, wc, tsn::sqltext::kAlnum))
            return true;
        return part == Part::Column && (wc == '\'' || wc == '(' || wc == ')');
    }

    int readPlain(Part part, PartText &out)
    {
        std::vector<std::string_view> taken;
        size_t i = pos_;
        while (i > 0) {
            const gl_wchar wc = chars_[i - 1].wc;
            if (plainChar(part, wc)) {
                take(taken, i - 1);
                --i;
                if (taken.size() > limitOf(part))
                    return kTooLong;
                continue;
            }
            if (isSeparatorOf(part, wc) || isBlank(i - 1))
                break;
            return kInvalidName;
        }
        // Reached when a separator stands where a part was expected, as between the dots of
        // "a..b".
        if (taken.empty())
            return kInvalidName;
        // The scan runs leftwards, so the name's first character is known only now: "t1" passes,
        // while "1t" is refused although a digit is fine elsewhere. The index is valid because at
        // least one character was taken.
        const gl_wchar first = chars_[i].wc;
        if (first != '_' && !tsn::sqltext::hasClass(loc_, first, tsn::sqltext::kAlpha))
            return kInvalidName;
        pos_ = i;
        out.value = joinReversed(taken);
        out.quoted = false;
        if (atStart()) {
            out.end = End::Start;
            return 0;
        }
        // A blank may only pad the separator, as in "owner . table", so what lies beyond it is
        // checked before the part is accepted.
        if (isBlank(pos_ - 1))
            return endAfterBlanks(part, out);
        out.end = End::Separator;
        return 0;
    }

    gl_locale_obj *loc_;
    const char *text_;
    // Held by reference: the vector must outlive the reader and stay unchanged. pos_ is one past
    // the last unread character in it.
    const std::vector<TextChar> &chars_;
    size_t pos_;
    bool delimident_;
};

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    // The size test comes first because std::equal takes its length from a alone.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return _qz2lowmap[static_cast<unsigned char>(x)] == _qz2lowmap[static_cast<unsigned char>(y)];
           });
}

// Writes a part's text into its output as the caller is to see it.
void writePart(Part part, PartText &text, int upshiftOwner, char *out)
{
    // Quoted text keeps its case. Unquoted parts are lower-cased, except the owner: the default
    // owner gets its fixed spelling even when upshifting is asked for, and another owner is
    // upper-cased only on request.
    if (!text.quoted) {
        if (part != Part::Owner)
            rdownshift(text.value.data());
        else if (equalsIgnoringAsciiCase(text.value, kDefaultOwner))
            text.value = kDefaultOwner;
        else if (upshiftOwner != 0)
            rupshift(text.value.data());
    }
    std::memcpy(out, text.value.c_str(), text.value.size() + 1);
}

} // namespace

// A null output means that part is not expected, so its slot is skipped. Parts are written as they
// are read, so an error further left leaves those to its right already filled in.
extern "C" int parsetab(const char *text, char *database, char *server, char *owner, char *table, char *column,
                        int upshift_owner)
{
    constexpr int kInvalidName = 841;
    for (char *out : {database, server, owner, table, column}) {
        if (out != nullptr)
            out[0] = '\0';
    }
    if (text == nullptr)
        return kInvalidName;
    gl_locale_obj *loc = tsn::sqltext::clientLocale();
    std::vector<TextChar> chars;
    // SIZE_MAX lifts decode's default cap of 256 characters, which a full qualified name can
    // exceed.
    if (!tsn::sqltext::decode(loc, text, std::strlen(text), chars, SIZE_MAX))
        return errnum::kNotWideText;
    const bool delimident = idx_ggetenv("DELIMIDENT", TSN_ENV_DELIMIDENT) != nullptr;
    QualifiedNameReader reader(loc, text, chars, delimident);

    struct Slot {
        Part part;
        char *out;
    };
    const Slot slots[] = {{Part::Column, column}, {Part::Table, table}, {Part::Owner, owner}, {Part::Server, server},
                          {Part::Database, database}};
    bool noOwner = false;
    bool done = false;
    for (const Slot &slot : slots) {
        if (done)
            break;
        if (slot.out == nullptr || (slot.part == Part::Owner && noOwner))
            continue;
        PartText part;
        if (const int rc = reader.read(slot.part, part); rc != 0)
            return rc;
        char *out = slot.out;
        if (part.end == End::Start) {
            done = true;
            // The leftmost part, when it is not preceded by '@', names the database.
            if (slot.part == Part::Server) {
                // In "stores:orders" read without a column, "stores" is first read as a server;
                // reaching the start of the text shows it to be the database, so it needs that
                // output.
                if (database == nullptr)
                    return kInvalidName;
                out = database;
            }
        }
        writePart(slot.part, part, upshift_owner, out);
        if (!done) {
            // Must look at the separator before it is stepped over. A ':' directly left of the
            // table means no owner was given, and the next part read is the server or database.
            noOwner = slot.part == Part::Table && reader.separator() == ':';
            reader.stepOverSeparator();
        }
    }
    // Without done, text remains that no output was given for, such as "db@" when database is
    // null. An empty table arises when a column was wanted but only one part was present: "orders"
    // alone goes to the column.
    if (!done || (table != nullptr && table[0] == '\0'))
        return kInvalidName;
    return 0;
}

// Rewrites the name in place through parsetab. No column output is passed, so the rightmost part
// is taken as the table.
extern "C" char *truncate_ident(char *text)
{
    if (text == nullptr)
        return text;
    char database[SQL_PART_ROOM];
    char server[SQL_PART_ROOM];
    char owner[SQL_OWNER_ROOM];
    char table[SQL_PART_ROOM];
    // A name that does not split is left as it is rather than rewritten from a part of it.
    if (parsetab(text, database, server, owner, table, nullptr, 0) != 0)
        return text;

    // truncate_to_oldsize puts '+' in place of the last character kept: customer_order_items
    // becomes customer_order_it+, and the owner administrator becomes adminis+. Parts already
    // within the byte limit are not touched.
    const auto cut = [](char *part, size_t oldBytes, int longLimit) {
        const size_t length = std::strlen(part);
        if (length > oldBytes)
            truncate_to_oldsize(part, static_cast<int>(length), longLimit);
    };
    cut(database, kOldLongBytes, 1);
    cut(server, kOldLongBytes, 1);
    cut(table, kOldLongBytes, 1);
    cut(owner, kOldOwnerBytes, 0);

    std::string name = database;
    if (server[0] != '\0')
        name.append("@").append(server);
    if (owner[0] != '\0')
        name.append(name.empty() ? "" : ":").append(owner);
    // Without an owner, the table follows the database or server after ':', as it was read.
    if (table[0] != '\0')
        name.append(owner[0] != '\0' ? "." : (name.empty() ? "" : ":")).append(table);
    // The result goes back into the caller's buffer, whose size is known only from the text in it,
    // so a longer result is dropped and the text stays as it was.
    if (name.empty() || name.size() > std::strlen(text))
        return text;
    std::memcpy(text, name.c_str(), name.size() + 1);
    return text;
}
