/*
 * Collection and row column types (see colltype.h).
 */
#include "engine/extendedtypes/colltype.h"

#include <cstdlib>
#include <cstring>
#include <functional>

#include "engine/values/coltypes.h"
#include "engine/session/errors.h"
#include "errnums.h"
#include "sqltypes.h"

namespace tsn::engine {
namespace {

// Converts collection and row types between text, the CollType tree and the client's flat type
// description. One recursive Parser reads both notations and differs only in its scalar reader:
// dialectScalar for statement texts, declaredScalar for SQLite declarations. A column keeps just
// the declaration text in extended, and collTypeOf parses it anew on each call, so whatever
// appendDeclaration writes has to stay readable by declaredScalar and Parser. For the client,
// appendEntries lays the tree out parent first and links entries by number.
constexpr int kMaxDepth = 32; // nesting a declaration may have; deeper texts are refused, not recursed into

// Returns -1 for a word that starts no such type; callers test the sign, both to refuse a text and
// to choose between a nested type and a scalar.
int16_t collectionCode(const Token &t)
{
    if (t.is("set"))
        return SQLT_SET;
    if (t.is("multiset"))
        return SQLT_MULTISET;
    if (t.is("list"))
        return SQLT_LIST;
    if (t.is("row"))
        return SQLT_ROW;
    return -1;
}

// The reverse of collectionCode. Anything unknown comes out as "row", so it may only be called
// with the code of a nested type.
std::string_view codeWord(int16_t code)
{
    switch (code) {
    case SQLT_SET:
        return "set";
    case SQLT_MULTISET:
        return "multiset";
    case SQLT_LIST:
        return "list";
    default:
        return "row";
    }
}

// Built-in types a collection may hold: not BYTE, TEXT or the serials, whose values live apart from rows,
// nor BLOB or CLOB, whose values are handles kept only in a table's own columns.
bool elementScalar(int16_t code)
{
    return code != sqlt::kByte && code != sqlt::kText && code != sqlt::kUdtFixed && !isSerial(code);
}

// Reads one scalar type at the cursor into type.
using ScalarReader = std::function<int(TokenCursor &, CollType &)>;

// The cursor is held by reference, so the caller's position moves along with the reading. A null
// rowTypes_ also switches off the name lookup in any(), which then leaves each word that starts no
// nested type to the scalar reader.
class Parser {
public:
    Parser(TokenCursor &cursor, ScalarReader scalar, RowTypes *rowTypes)
        : cursor_(cursor), scalar_(std::move(scalar)), rowTypes_(rowTypes)
    {
    }

    // A collection or row type at the cursor.
    int nested(CollType &type, int depth)
    {
        // The outermost type has depth 0, so 33 levels are read and the next one is refused.
        if (depth > kMaxDepth)
            return errnum::kSyntax;
        type = CollType{};
        type.code = collectionCode(cursor_.next());
        if (type.code < 0)
            return errnum::kSyntax;
        if (type.code == SQLT_ROW && cursor_.peek().kind == TokenKind::Word)
            type.rowName = cursor_.next().text;
        if (!cursor_.acceptSymbol("("))
            return errnum::kSyntax;
        // Only a ROW continues after a comma. A collection takes exactly one element type, so
        // set(integer, integer) fails at the closing parenthesis.
        do {
            CollType member;
            if (type.code == SQLT_ROW) {
                const Token &name = cursor_.next();
                if (!name.isName())
                    return errnum::kSyntax;
                member.field = name.text;
            }
            // The readers called by any() reset the whole member, which would lose the field name
            // without this copy.
            std::string field = member.field;
            if (int rc = any(member, depth + 1); rc != 0)
                return rc;
            member.field = std::move(field);
            if (cursor_.accept("not")) {
                if (!cursor_.accept("null"))
                    return errnum::kSyntax;
                member.notNull = true;
            }
            type.members.push_back(std::move(member));
        } while (type.code == SQLT_ROW && cursor_.acceptSymbol(","));
        if (!cursor_.acceptSymbol(")"))
            return errnum::kSyntax;
        return 0;
    }

private:
    int any(CollType &type, int depth)
    {
        if (collectionCode(cursor_.peek()) >= 0)
            return nested(type, depth);
        const Token &word = cursor_.peek();
        if (rowTypes_ != nullptr && word.kind == TokenKind::Word && word.text != "boolean") {
            const size_t at = cursor_.pos();
            // The scalar reader goes first, so a built-in type wins over a row type of the same
            // name. It may have consumed tokens before failing, hence the seek back before the
            // word is read again as a name.
            CollType scalar;
            if (scalar_(cursor_, scalar) == 0) {
                type = std::move(scalar);
                return 0;
            }
            cursor_.seek(at);
            CollType named;
            if (rowTypes_->find(cursor_.next().text, named)) {
                type = std::move(named);
                return 0;
            }
            return errnum::kSyntax;
        }
        return scalar_(cursor_, type);
    }

    TokenCursor &cursor_;
    ScalarReader scalar_;
    RowTypes *rowTypes_;
};

int dialectScalar(TokenCursor &cursor, CollType &type)
{
    type = CollType{};
    // BOOLEAN is handled before parseColumnType is asked. Its length of 1 makes scalarElementSize
    // come to 6 bytes.
    if (cursor.accept("boolean")) {
        type.code = SQLT_BOOLEAN;
        type.length = 1;
        return 0;
    }
    DeclaredType declared;
    if (int rc = parseColumnType(cursor, declared); rc != 0)
        return rc;
    if (!elementScalar(declared.type.code))
        return errnum::kSyntax;
    // Only the code and the length word are carried over; whether the member is NOT NULL is read
    // by Parser::nested.
    type.code = declared.type.code;
    type.length = declared.type.length;
    return 0;
}

// A scalar of a declaration: its SQLite declaration, a word with an optional (n) or (n,m).
int declaredScalar(TokenCursor &cursor, CollType &type)
{
    type = CollType{};
    const Token &word = cursor.next();
    if (word.kind != TokenKind::Word)
        return errnum::kSyntax;
    std::string text = word.text;
    // The declaration is put together again from its tokens without blanks, so decimal_text( 8, 2
    // ) is looked up as decimal_text(8,2). A parenthesis not followed by a number is left for the
    // caller, which then fails on it.
    if (cursor.peek().isSymbol("(") && cursor.peek(1).kind == TokenKind::Number) {
        cursor.next();
        text += '(' + cursor.next().text;
        if (cursor.acceptSymbol(",")) {
            if (cursor.peek().kind != TokenKind::Number)
                return errnum::kSyntax;
            text += ',' + cursor.next().text;
        }
        if (!cursor.acceptSymbol(")"))
            return errnum::kSyntax;
        text += ')';
    }
    ColumnType column;
    // Nested types belong to Parser::nested; accepting one here would lose its members, since just
    // code and length are copied.
    if (!typeFromDeclaration(text, column) || !elementScalar(column.code) || isCollectionCode(column.code))
        return errnum::kSyntax;
    type.code = column.code;
    type.length = column.length;
    return 0;
}

// NOT NULL is written for members only. The flag of the outermost type does not appear in the text
// and has to travel separately, as collColumnType does with its own parameter.
void appendDeclaration(const CollType &type, std::string &out)
{
    if (!type.isNested()) {
        out += sqliteDeclaration(makeType(type.code, type.length));
        return;
    }
    out += codeWord(type.code);
    if (!type.rowName.empty())
        out += ' ' + type.rowName;
    out += '(';
    for (size_t i = 0; i < type.members.size(); ++i) {
        const CollType &m = type.members[i];
        if (i > 0)
            out += ", ";
        if (type.code == SQLT_ROW)
            out += m.field + ' ';
        appendDeclaration(m, out);
        if (m.notNull)
            out += " not null";
    }
    out += ')';
}

// Adds the entry of a type and then those of its members, so a parent precedes its subtree. For
// row(a integer, b set(integer)) the entries are 0 the row, 1 a with parent 0 and field 1, 2 b
// with parent 0 and field 2, and 3 the set's element with parent 2, level 2 and field 0. The root
// names itself as parent.
void appendEntries(const CollType &type, int level, int parent, int fieldNo, std::vector<coll_typeentry> &out)
{
    coll_typeentry e{};
    e.seqno = static_cast<int16_t>(out.size());
    e.level_no = static_cast<int16_t>(level);
    e.parent_no = static_cast<int16_t>(parent);
    e.field_no = static_cast<int16_t>(fieldNo);
    // The NOT NULL flag shares the word with the type code, so a reader must mask it off before
    // comparing codes.
    e.type = static_cast<int16_t>(type.code | (type.notNull ? SQLT_NONULL : 0));
    e.length = static_cast<int16_t>(type.isNested() ? 0 : type.length);
    // Names longer than the entry's array are cut. A name that fills the array has no terminating
    // zero, so the stored length is what counts.
    const size_t nameLength = std::min(type.field.size(), sizeof e.fieldname);
    std::memcpy(e.fieldname, type.field.data(), nameLength);
    e.fieldnmlen = static_cast<int16_t>(nameLength);
    const size_t rowNameLength = std::min(type.rowName.size(), sizeof e.xtype_name);
    std::memcpy(e.xtype_name, type.rowName.data(), rowNameLength);
    e.xtype_nm_len = static_cast<int16_t>(rowNameLength);
    out.push_back(e);
    // The parent is remembered by number, as the recursion appends to out and may move its
    // storage.
    const int self = e.seqno;
    for (size_t i = 0; i < type.members.size(); ++i)
        appendEntries(type.members[i], level + 1, self, type.code == SQLT_ROW ? static_cast<int>(i) + 1 : 0, out);
}

} // namespace

bool isCollectionCode(int16_t code)
{
    return code == SQLT_SET || code == SQLT_MULTISET || code == SQLT_LIST || code == SQLT_ROW;
}

bool CollType::isCollection() const
{
    // ROW is left out on purpose: only for these three is members[0] the one element type.
    return code == SQLT_SET || code == SQLT_MULTISET || code == SQLT_LIST;
}

bool CollType::isNested() const
{
    return isCollectionCode(code);
}

bool startsCollType(const TokenCursor &cursor)
{
    // The word alone is not enough; it must be followed by an opening parenthesis, or for ROW by a
    // name and then the parenthesis. The test only peeks, so the cursor stays where it was.
    return (collectionCode(cursor.peek()) >= 0 && cursor.peek(1).isSymbol("("))
           || (cursor.peek().is("row") && cursor.peek(1).kind == TokenKind::Word && cursor.peek(2).isSymbol("("));
}

int parseCollType(TokenCursor &cursor, RowTypes *rowTypes, CollType &type)
{
    // Reading stops after the closing parenthesis; a NOT NULL that follows it is left to the
    // caller.
    return Parser(cursor, dialectScalar, rowTypes).nested(type, 0);
}

std::string collDeclaration(const CollType &type)
{
    std::string out;
    appendDeclaration(type, out);
    return out;
}

bool collTypeOfDeclaration(std::string_view declaration, CollType &type)
{
    std::vector<Token> tokens;
    if (!tokenize(declaration, false, tokens))
        return false;
    TokenCursor cursor(tokens);
    // The whole text must be used up, so a declaration with anything after its closing parenthesis
    // is refused. No row type lookup is needed, because a named row is written out with its
    // fields.
    return Parser(cursor, declaredScalar, nullptr).nested(type, 0) == 0 && cursor.atEnd();
}

ColumnType collColumnType(const CollType &type, bool notNull)
{
    ColumnType column;
    column.code = type.code;
    column.length = 0;
    // The parameter decides here; type.notNull is ignored.
    column.notNull = notNull;
    column.extended = collDeclaration(type);
    return column;
}

bool collTypeOf(const ColumnType &column, CollType &type)
{
    // The code is tested first, so scalar columns are turned down without parsing. On false, type
    // may hold a partly read tree.
    return isCollectionCode(column.code) && collTypeOfDeclaration(column.extended, type);
}

void TypeinfoDeleter::operator()(coll_typeinfo *ti) const
{
    // Matches the calloc in makeTypeinfo; delete would be wrong for this memory.
    std::free(ti);
}

Typeinfo makeTypeinfo(const CollType &type)
{
    std::vector<coll_typeentry> entries;
    appendEntries(type, 0, 0, 0, entries);
    // Allocated as the client library allocates its own descriptions (it may free or copy them), with
    // room for one more entry.
    auto *ti = static_cast<coll_typeinfo *>(
        std::calloc(1, sizeof(coll_typeinfo) + (entries.size() + 1) * sizeof(coll_typeentry)));
    // A failed allocation gives an empty pointer, which callers have to test for, as collTypeText
    // does.
    if (ti == nullptr)
        return nullptr;
    ti->ti_count = static_cast<int16_t>(entries.size());
    std::memcpy(tsn_ti_entry(ti, 0), entries.data(), entries.size() * sizeof(coll_typeentry));
    return Typeinfo(ti);
}

std::string collTypeText(const CollType &type)
{
    Typeinfo ti = makeTypeinfo(type);
    char *text = nullptr;
    // Without a description or a text from the client library, the canonical declaration is used
    // instead, so callers get a text in either case. The buffer is released on both paths, and
    // free accepts a null pointer.
    if (ti == nullptr || tsn_cltype2str(ti.get(), 0, &text, 0) != 0 || text == nullptr) {
        std::free(text);
        return collDeclaration(type);
    }
    std::string out(text);
    std::free(text);
    return out;
}

int32_t scalarElementSize(const CollType &type)
{
    switch (type.code) {
    case SQLT_DECIMAL:
    case SQLT_MONEY:
    case SQLT_DATETIME:
    case SQLT_INTERVAL:
        // The high byte holds the digits and the low byte the scale, and two digits share a byte;
        // an odd scale adds one digit so that the point falls between bytes. Precision 8 with
        // scale 2 gives (0 + 8 + 3) / 2 = 5 bytes, and with scale 3 it gives (1 + 8 + 3) / 2 = 6.
        return ((type.length & 1) + ((type.length >> 8) & 0xFF) + 3) / 2;
    case SQLT_LVARCHAR:
    case SQLT_BOOLEAN:
        return type.length + 5;
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR:
        // Only the low byte of the length word is the maximum size, so varchar(20,0) takes 21
        // bytes.
        return (type.length & 0xFF) + 1;
    case SQLT_SMALLINT:
        return 2;
    case SQLT_INTEGER:
    case SQLT_DATE:
    case SQLT_SMALLFLOAT:
        return 4;
    case SQLT_FLOAT:
        return 8;
    case SQLT_INT8:
        return 10;
    default:
        // The remaining scalars take their length word as the size. The function is meant for
        // scalars only; a nested type built by the Parser has length 0 and would give 0.
        return type.length;
    }
}

} // namespace tsn::engine
