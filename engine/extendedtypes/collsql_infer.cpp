/*
 * The type a collection or row literal suggests when nothing around it gives one (see collsql.h).
 */
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "engine/extendedtypes/collsql.h"
#include "engine/extendedtypes/collvalue.h"
#include "engine/session/errors.h"
#include "errnums.h"
#include "sqltypes.h"

namespace tsn::engine {
namespace {

// Walks the tokens of a literal recursively and builds a type tree able to hold its values.
// Inferrer::nested reads a collection or row, and value reads one member, going back to nested for
// a literal inside it; scalars are typed by the spelling of their token. A collection folds its
// elements into one type with unify, from left to right, while a row keeps a member for each
// value. kUnknown marks a NULL during the walk and is replaced by INTEGER before nested succeeds.
// One cursor serves all levels, so its final position is the index after the literal.
constexpr int kMaxDepth = 32;
// A DECIMAL's length word holds the precision in the high byte and the scale in the low one; 0xFF
// as scale marks a floating DECIMAL, so 32 floating digits are 0x20FF.
constexpr int kMaxDecimalDigits = 32;
constexpr int16_t kUnknown = -1; // NULL: any type

CollType scalarOf(int16_t code, int32_t length)
{
    CollType t;
    t.code = code;
    t.length = length;
    return t;
}

CollType numberType(const std::string &text)
{
    // The exponent is looked for before the point, so that 1.5e3 becomes FLOAT and not DECIMAL.
    if (text.find_first_of("eE") != std::string::npos)
        return scalarOf(SQLT_FLOAT, 8);
    const size_t dot = text.find('.');
    if (dot == std::string::npos) {
        // strtoll reports overflow through errno and does not clear it on success, so an older
        // error would otherwise be taken for one of this number. Digits beyond 64 bits become a
        // floating DECIMAL.
        errno = 0;
        const long long v = std::strtoll(text.c_str(), nullptr, 10);
        if (errno == 0 && v >= -2147483647LL && v <= 2147483647LL)
            return scalarOf(SQLT_INTEGER, 4);
        if (errno == 0)
            return scalarOf(SQLT_INT8, 10);
        return scalarOf(SQLT_DECIMAL, (kMaxDecimalDigits << 8) | 0xFF);
    }
    const int scale = static_cast<int>(text.size() - dot - 1);
    // Every character but the point counts as a digit: 12.50 has scale 2 and precision 4, and 0.5
    // has scale 1 and precision 2.
    const int precision = static_cast<int>(text.size() - 1);
    if (precision < 1 || precision > kMaxDecimalDigits)
        return scalarOf(SQLT_DECIMAL, (kMaxDecimalDigits << 8) | 0xFF);
    return scalarOf(SQLT_DECIMAL, (precision << 8) | scale);
}

CollType textType(size_t length)
{
    // A text of 300 bytes becomes LVARCHAR(2048) and one of 3000 LVARCHAR(3000); an empty text
    // still gets VARCHAR(1).
    if (length > 255)
        return scalarOf(SQLT_LVARCHAR, static_cast<int32_t>(std::max<size_t>(length, 2048)));
    return scalarOf(SQLT_VARCHAR, static_cast<int32_t>(std::max<size_t>(length, 1)));
}

// Orders the number types by which one replaces the other in unify. Zero means the type is not a
// number, which unify relies on to choose its branch.
int rank(int16_t code)
{
    switch (code) {
    case SQLT_INTEGER:
        return 1;
    case SQLT_INT8:
        return 2;
    case SQLT_DECIMAL:
        return 3;
    case SQLT_FLOAT:
        return 4;
    default:
        return 0;
    }
}

// The low byte of a VARCHAR's length word is its maximum size. Types other than texts count as 32
// characters, the room a number gets when it stands beside texts.
int32_t textLength(const CollType &t)
{
    return t.code == SQLT_VARCHAR ? (t.length & 0xFF) : t.code == SQLT_LVARCHAR ? t.length : 32;
}

// The type that holds values of both a and b; -1818 when their shapes differ.
int unify(CollType &a, const CollType &b)
{
    // Both are saved first because several branches below overwrite a as a whole; the end of the
    // function puts them back.
    const bool notNull = a.notNull && b.notNull;
    const std::string field = a.field;
    if (b.code == kUnknown) {
        a.notNull = false;
        return 0;
    }
    if (a.code == kUnknown) {
        a = b;
        a.field = field;
        a.notNull = false;
        return 0;
    }
    if (a.isNested() || b.isNested()) {
        // A scalar beside a nested type fails here as well, as their codes differ. After an error
        // a may already be partly widened, so it must not be used.
        if (a.code != b.code || a.members.size() != b.members.size())
            return errnum::kCollectionDiffers;
        for (size_t i = 0; i < a.members.size(); ++i)
            if (int rc = unify(a.members[i], b.members[i]); rc != 0)
                return rc;
    } else if (rank(a.code) > 0 && rank(b.code) > 0) {
        if (a.code == SQLT_DECIMAL && b.code == SQLT_DECIMAL && (a.length & 0xFF) != 0xFF && (b.length & 0xFF) != 0xFF) {
            const int scale = std::max(a.length & 0xFF, b.length & 0xFF);
            // Whole digits and scale are widened separately: 12.5 (3,1) and 1.234 (4,3) need 2
            // whole digits and scale 3, which gives (5,3).
            const int whole = std::max((a.length >> 8) - (a.length & 0xFF), (b.length >> 8) - (b.length & 0xFF));
            a.length = whole + scale > kMaxDecimalDigits ? (kMaxDecimalDigits << 8) | 0xFF : ((whole + scale) << 8) | scale;
        } else if (a.code == SQLT_DECIMAL || b.code == SQLT_DECIMAL) {
            // Whole numbers beside fixed ones: a floating DECIMAL holds both (unless FLOAT already does).
            const bool floating = a.code == SQLT_FLOAT || b.code == SQLT_FLOAT;
            a = floating ? scalarOf(SQLT_FLOAT, 8) : scalarOf(SQLT_DECIMAL, (kMaxDecimalDigits << 8) | 0xFF);
        } else if (rank(b.code) > rank(a.code)) {
            a.code = b.code;
            a.length = b.length;
        }
    } else {
        // Reached when at least one side is a text: 5 beside 'abcd' gives max(32, 4), a
        // VARCHAR(32).
        const int32_t longest = std::max(textLength(a), textLength(b));
        a = textType(static_cast<size_t>(longest));
    }
    a.field = field;
    a.notNull = notNull;
    return 0;
}

// The position from at() is the end of the literal only after nested has returned 0; on an error
// the cursor stays where reading stopped.
class Inferrer {
public:
    explicit Inferrer(const std::vector<Token> &tokens, size_t at) : cursor_(tokens, at) {}

    size_t at() const { return cursor_.pos(); }

    int nested(CollType &type, int depth)
    {
        // The startsCollLiteral test comes before the two unchecked next() calls below and lets
        // the last case of the word test stand for ROW.
        if (depth > kMaxDepth || !startsCollLiteral(cursor_.tokens(), cursor_.pos()))
            return errnum::kSyntax;
        const Token &word = cursor_.next();
        type = CollType{};
        type.code = word.is("set") ? SQLT_SET : word.is("multiset") ? SQLT_MULTISET : word.is("list") ? SQLT_LIST : SQLT_ROW;
        cursor_.next(); // the opening brace or parenthesis
        const std::string_view close = type.code == SQLT_ROW ? ")" : "}";
        std::optional<CollType> element;
        bool any = false;
        if (!cursor_.peek().isSymbol(close)) {
            do {
                CollType member;
                if (int rc = value(member, depth); rc != 0)
                    return rc;
                if (type.code == SQLT_ROW) {
                    // A NULL field is settled as INTEGER at once, so in SET{ROW(NULL), ROW('abc')}
                    // unify later meets INTEGER and VARCHAR and makes the field VARCHAR(32).
                    if (member.code == kUnknown)
                        member = scalarOf(SQLT_INTEGER, 4);
                    member.notNull = false; // a field may hold NULL whatever this literal holds
                    member.field = "field" + std::to_string(type.members.size() + 1);
                    type.members.push_back(std::move(member));
                } else if (!element) {
                    element = std::move(member);
                } else if (int rc = unify(*element, member); rc != 0) {
                    return rc;
                }
                any = true;
            } while (cursor_.acceptSymbol(","));
        }
        // An empty collection is accepted, but a ROW needs at least one field.
        if (!cursor_.acceptSymbol(close) || (type.code == SQLT_ROW && !any))
            return errnum::kSyntax;
        if (type.code != SQLT_ROW) {
            if (!element || element->code == kUnknown) {
                // Nothing but NULLs: nullable; no element at all: a set of NOT NULL integers.
                const bool notNull = !element;
                // notNull had to be worked out first, because this assignment fills element. SET{}
                // thus gives set(integer not null) and SET{NULL} gives set(integer).
                element = scalarOf(SQLT_INTEGER, 4);
                element->notNull = notNull;
            }
            type.members.push_back(std::move(*element));
        }
        return 0;
    }

private:
    int value(CollType &type, int depth)
    {
        if (startsCollLiteral(cursor_.tokens(), cursor_.pos())) {
            if (int rc = nested(type, depth + 1); rc != 0)
                return rc;
            // Set after the call, since nested starts by resetting the type.
            type.notNull = true;
            return 0;
        }
        const Token &t = cursor_.next();
        if (t.is("null")) {
            type = CollType{};
            type.code = kUnknown;
            return 0;
        }
        if (t.kind == TokenKind::String || t.kind == TokenKind::Word)
            type = textType(t.text.size());
        else if ((t.isSymbol("-") || t.isSymbol("+")) && cursor_.peek().kind == TokenKind::Number)
            type = numberType(cursor_.next().text);
        else if (t.kind == TokenKind::Number)
            type = numberType(t.text);
        else
            return errnum::kSyntax;
        type.notNull = true;
        return 0;
    }

    TokenCursor cursor_;
};

} // namespace

int inferLiteralType(const std::vector<Token> &tokens, size_t begin, CollType &type, size_t &next)
{
    Inferrer inferrer(tokens, begin);
    if (int rc = inferrer.nested(type, 0); rc != 0)
        return rc;
    // next is written only on success, while type may be left half built by a failure.
    next = inferrer.at();
    return 0;
}

} // namespace tsn::engine
