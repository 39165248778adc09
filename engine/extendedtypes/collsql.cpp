/*
 * Casts, literals anywhere, comparisons and the IN test of collection and row values, rewritten as calls
 * of the engine's functions (see collsql.h).
 */
#include "engine/extendedtypes/collsql.h"

#include <array>
#include <cstdio>
#include <optional>

#include "engine/extendedtypes/collcompare.h"
#include "engine/extendedtypes/collvalue.h"
#include "engine/values/coltypes.h"
#include "engine/session/errors.h"
#include "engine/dialect/sqlsides.h"
#include "engine/dialect/sqltokens.h"
#include "engine/values/valueconv.h"
#include "errnums.h"
#include "sqltypes.h"

namespace tsn::engine {
namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

Status failure(int rc, std::string parameter = {})
{
    return Status::error(rc, std::move(parameter));
}

Token made(TokenKind kind, std::string text, size_t offset)
{
    Token t;
    t.kind = kind;
    t.text = std::move(text);
    t.offset = offset;
    return t;
}

using sides::bindsTighterAfter;
using sides::closing;
using sides::isArithmetic;
using sides::isGroupWord;
using sides::opening;
using sides::operandAfter;
using sides::operandBefore;
using sides::sideAfter;
using sides::sideBefore;

std::string hexBlob(const std::string &data)
{
    std::string blob;
    writeBlobLiteral(data, blob);
    return blob;
}

bool isLiteralOperand(const std::vector<Token> &tokens, size_t begin, size_t end)
{
    return startsCollLiteral(tokens, begin)
           || (end == begin + 1 && (tokens[begin].kind == TokenKind::String || tokens[begin].kind == TokenKind::Number))
           || (end == begin + 2 && tokens[begin + 1].kind == TokenKind::Number);
}

class Rewriter {
public:
    Rewriter(std::vector<Token> &tokens, const std::vector<TableRef> &tables, RowTypes *rowTypes,
             std::vector<TypedRange> &typed)
        : tokens_(tokens), tables_(tables), rowTypes_(rowTypes), typed_(typed)
    {
    }

    Status casts();
    Status writtenValues(StatementKind kind, size_t body);
    Status comparisons(const std::vector<bool> &assignments);
    Status inTests();
    Status bareLiterals();

private:
    void castCallsAsOperators();
    // The type of the operand [begin, end) when it is a column or a call of tsn_cast.
    std::optional<ColumnType> typeOf(size_t begin, size_t end) const;
    // Whether [begin, end) is a collection or row: a column or cast of such a type, or a literal.
    bool isCollectionOperand(size_t begin, size_t end) const
    {
        const std::optional<ColumnType> type = typeOf(begin, end);
        return (type && isCollectionCode(type->code)) || startsCollLiteral(tokens_, begin);
    }
    // The data of the literal operand [begin, end) (a collection or row literal, or such a text quoted)
    // in type.
    Status literalData(size_t begin, size_t end, const CollType &type, std::string &data) const;
    // The type the literal operand suggests.
    Status literalType(size_t begin, size_t end, CollType &type) const;
    // The data of the literal collection of an IN test in type; a SET is read as the MULTISET of its
    // elements (type becomes that MULTISET), since equal elements do not change the test and keeping one
    // of them costs a comparison with every element kept.
    Status memberData(size_t begin, size_t end, CollType &type, std::string &data) const;
    // Replaces [begin, end) by tokens, whose first and last take the offsets of the range's.
    void replace(size_t begin, size_t end, std::vector<Token> with);
    // tokens of a typed value: tsn_cast(value, 'from', 'to'), typed for the description.
    std::vector<Token> castCall(size_t begin, size_t end, const std::string &from, const ColumnType &to);
    Status castLiteral(size_t begin, size_t end, const ColumnType &to, std::vector<Token> &out);
    // The value [begin, end) written into a column of type to; end receives the range's new end.
    Status writeInto(size_t begin, size_t &end, const ColumnType &to);

    std::vector<Token> &tokens_;
    const std::vector<TableRef> &tables_;
    RowTypes *rowTypes_;
    std::vector<TypedRange> &typed_;
};

std::optional<ColumnType> Rewriter::typeOf(size_t begin, size_t end) const
{
    if (end >= begin + 3 && tokens_[begin].isSymbol("(") && closing(tokens_, begin) == end - 1)
        return typeOf(begin + 1, end - 1);
    if (end >= begin + 4 && tokens_[begin].is("tsn_cast") && closing(tokens_, begin + 1) == end - 1
        && tokens_[end - 2].kind == TokenKind::String) {
        ColumnType type;
        if (typeFromDeclaration(tokens_[end - 2].text, type))
            return type;
        return std::nullopt;
    }
    std::string qualifier, name;
    if (end == begin + 1 && tokens_[begin].isName()) {
        name = tokens_[begin].text;
    } else if (end == begin + 3 && tokens_[begin].isName() && tokens_[begin + 1].isSymbol(".") && tokens_[begin + 2].isName()) {
        qualifier = tokens_[begin].text;
        name = tokens_[begin + 2].text;
    } else {
        return std::nullopt;
    }
    for (const TableRef &t : tables_) {
        if (!t.known || (!qualifier.empty() && qualifier != t.alias && qualifier != t.name))
            continue;
        if (int index = t.table.columnIndex(name); index >= 0)
            return t.table.columns[static_cast<size_t>(index)].type;
    }
    return std::nullopt;
}

Status Rewriter::literalData(size_t begin, size_t end, const CollType &type, std::string &data) const
{
    if (end == begin + 1 && tokens_[begin].kind == TokenKind::String) {
        int rc = collDataOfText(tokens_[begin].text, type, data);
        return rc == 0 ? Status::success() : failure(rc);
    }
    if (!startsCollLiteral(tokens_, begin))
        return failure(errnum::kNoCast, "to " + collTypeText(type));
    size_t next = 0;
    int rc = collDataOfLiteral(tokens_, begin, type, data, next);
    if (rc == 0 && next != end)
        rc = errnum::kSyntax;
    return rc == 0 ? Status::success() : failure(rc);
}

Status Rewriter::literalType(size_t begin, size_t end, CollType &type) const
{
    size_t next = 0;
    int rc = 0;
    if (end == begin + 1 && tokens_[begin].kind == TokenKind::String) {
        std::vector<Token> text;
        if (!tokenize(tokens_[begin].text, false, text))
            return failure(errnum::kSyntax);
        rc = inferLiteralType(text, 0, type, next);
        if (rc == 0 && next + 1 != text.size())
            rc = errnum::kSyntax;
    } else {
        rc = inferLiteralType(tokens_, begin, type, next);
        if (rc == 0 && next != end)
            rc = errnum::kSyntax;
    }
    return rc == 0 ? Status::success() : failure(rc);
}

Status Rewriter::memberData(size_t begin, size_t end, CollType &type, std::string &data) const
{
    if (type.code != SQLT_SET)
        return literalData(begin, end, type, data);
    std::vector<Token> text;
    if (end == begin + 1 && tokens_[begin].kind == TokenKind::String) {
        if (!tokenize(tokens_[begin].text, false, text))
            return failure(errnum::kSyntax);
    } else {
        text.assign(tokens_.begin() + static_cast<long>(begin), tokens_.begin() + static_cast<long>(end));
        text.push_back(made(TokenKind::End, "", 0));
    }
    if (!text[0].is("set"))
        return literalData(begin, end, type, data); // another kind: refused as such
    text[0].text = "multiset";
    CollType bag = type;
    bag.code = SQLT_MULTISET;
    size_t next = 0;
    int rc = collDataOfLiteral(text, 0, bag, data, next);
    if (rc == 0 && next + 1 != text.size())
        rc = errnum::kSyntax;
    if (rc != 0)
        return failure(rc);
    type = std::move(bag);
    return Status::success();
}

void Rewriter::replace(size_t begin, size_t end, std::vector<Token> with)
{
    const size_t first = tokens_[begin].offset, last = tokens_[end - 1].offset;
    for (Token &t : with)
        t.offset = first;
    with.back().offset = last;
    auto at = tokens_.erase(tokens_.begin() + static_cast<long>(begin), tokens_.begin() + static_cast<long>(end));
    tokens_.insert(at, with.begin(), with.end());
}

std::vector<Token> Rewriter::castCall(size_t begin, size_t end, const std::string &from, const ColumnType &to)
{
    std::vector<Token> call{made(TokenKind::Word, "tsn_cast", 0), made(TokenKind::Symbol, "(", 0)};
    call.insert(call.end(), tokens_.begin() + static_cast<long>(begin), tokens_.begin() + static_cast<long>(end));
    for (const std::string &type : {from, sqliteDeclaration(to)}) {
        call.push_back(made(TokenKind::Symbol, ",", 0));
        call.push_back(made(TokenKind::String, type, 0));
    }
    call.push_back(made(TokenKind::Symbol, ")", 0));
    return call;
}

// A literal cast to type to: its stored form made now, as a value of that type.
Status Rewriter::castLiteral(size_t begin, size_t end, const ColumnType &to, std::vector<Token> &out)
{
    const std::string declaration = sqliteDeclaration(to);
    Token value;
    if (CollType coll; collTypeOf(to, coll)) {
        std::string data;
        if (Status s = literalData(begin, end, coll, data); !s.ok()) {
            // A literal of another kind (LIST{1, 1}::SET(...)) is read in its own type and converted.
            CollType own;
            std::string ownData;
            if (s.code != errnum::kCollectionDiffers || !startsCollLiteral(tokens_, begin) || !literalType(begin, end, own).ok()
                || !literalData(begin, end, own, ownData).ok() || !collCastable(own, coll))
                return s;
            if (int rc = collConvert(own, ownData, coll, data); rc != 0)
                return failure(rc);
        }
        value = made(TokenKind::Symbol, hexBlob(data), 0);
    } else {
        if (startsCollLiteral(tokens_, begin))
            return failure(errnum::kNoCast, "to " + declaration);
        const Token &last = tokens_[end - 1];
        Value literal = last.kind == TokenKind::String ? Value::ofText(last.text)
                                                       : Value::ofDecimal((tokens_[begin].isSymbol("-") ? "-" : "") + last.text);
        StoredValue stored;
        if (int rc = literalToStored(literal, to, stored); rc != 0)
            return failure(rc);
        switch (stored.kind) {
        case StoredValue::Kind::Null:
            value = made(TokenKind::Word, "null", 0);
            break;
        case StoredValue::Kind::Integer:
            value = made(TokenKind::Number, std::to_string(stored.integer), 0);
            break;
        case StoredValue::Kind::Real: {
            char text[40];
            std::snprintf(text, sizeof text, "%.17g", stored.real);
            value = made(TokenKind::Number, text, 0);
            break;
        }
        case StoredValue::Kind::Text:
            value = made(TokenKind::String, stored.text, 0);
            break;
        case StoredValue::Kind::Blob:
            value = made(TokenKind::Symbol, hexBlob(stored.text), 0);
            break;
        }
    }
    out = {made(TokenKind::Word, "tsn_cast", 0), made(TokenKind::Symbol, "(", 0), value,
           made(TokenKind::Symbol, ",", 0), made(TokenKind::String, declaration, 0), made(TokenKind::Symbol, ",", 0),
           made(TokenKind::String, declaration, 0), made(TokenKind::Symbol, ")", 0)};
    return Status::success();
}

// Whether a value of type from may be cast to type to (values that do not convert fail when they come).
bool castable(const ColumnType &from, const ColumnType &to)
{
    CollType f, t;
    const bool fromNested = collTypeOf(from, f), toNested = collTypeOf(to, t);
    if (fromNested && toNested)
        return collCastable(f, t);
    if (toNested)
        return isCharacter(from.code) || from.code == sqlt::kLvarchar;
    return !fromNested;
}

// Casts applied one after another to a value (k::integer::char(5)); each wraps the value in another call,
// and SQLite's parser takes calls about 30 deep at most, so a longer chain could never run.
constexpr int kMaxChainedCasts = 16;

// The type a cast names: a column type, or a distinct type of the database (whose value is its source's).
int parseCastType(TokenCursor &cursor, DeclaredType &declared, RowTypes *rowTypes)
{
    const size_t start = cursor.pos();
    const int rc = parseColumnType(cursor, declared, rowTypes);
    if (rc == 0 || rowTypes == nullptr)
        return rc;
    cursor.seek(start);
    ColumnType distinct;
    if (cursor.peek().kind != TokenKind::Word || cursor.peek(1).isSymbol("(")
        || !rowTypes->findDistinct(cursor.peek().text, distinct))
        return rc;
    cursor.next();
    declared = DeclaredType{};
    declared.type = std::move(distinct);
    return 0;
}

// -201 when more than kMaxChainedCasts casts follow one another, before any is rewritten.
Status checkCastChains(const std::vector<Token> &tokens, RowTypes *rowTypes)
{
    int chain = 0;
    size_t chainEnd = kNone;
    for (size_t i = 1; i + 1 < tokens.size(); ++i) {
        if (!tokens[i].isSymbol("::"))
            continue;
        TokenCursor cursor(tokens, i + 1);
        DeclaredType declared;
        if (parseCastType(cursor, declared, rowTypes) != 0)
            return failure(errnum::kSyntax);
        chain = i == chainEnd ? chain + 1 : 1;
        if (chain > kMaxChainedCasts)
            return failure(errnum::kSyntax);
        chainEnd = cursor.pos();
        i = chainEnd - 1;
    }
    return Status::success();
}

// CAST(value AS type) becomes (value)::type, so that both forms convert, check and describe alike; SQLite's
// own CAST would hand out a value's stored text, order key and all. A type this system does not know is
// left to SQLite.
void Rewriter::castCallsAsOperators()
{
    for (size_t i = 0; i + 1 < tokens_.size(); ++i) {
        if (!tokens_[i].is("cast") || !tokens_[i + 1].isSymbol("("))
            continue;
        const size_t close = closing(tokens_, i + 1);
        if (close == kNone)
            continue;
        size_t as = kNone;
        for (size_t j = i + 2, depth = 0; j < close && as == kNone; ++j) {
            if (tokens_[j].isSymbol("("))
                ++depth;
            else if (tokens_[j].isSymbol(")"))
                --depth;
            else if (depth == 0 && tokens_[j].is("as"))
                as = j;
        }
        if (as == kNone || as == i + 2)
            continue;
        TokenCursor cursor(tokens_, as + 1);
        DeclaredType declared;
        if (parseColumnType(cursor, declared, rowTypes_) != 0 || cursor.pos() != close)
            continue;
        const size_t offset = tokens_[as].offset;
        tokens_[close - 1].offset = tokens_[close].offset; // the cast ends where the call did
        tokens_.erase(tokens_.begin() + static_cast<long>(close));
        tokens_[as] = made(TokenKind::Symbol, "::", offset);
        tokens_.insert(tokens_.begin() + static_cast<long>(as), made(TokenKind::Symbol, ")", offset));
        tokens_[i + 1].offset = tokens_[i].offset; // the "(" after it opens the value, where the call began
        tokens_.erase(tokens_.begin() + static_cast<long>(i));
    }
}

Status Rewriter::casts()
{
    castCallsAsOperators();
    if (Status s = checkCastChains(tokens_, rowTypes_); !s.ok())
        return s;
    for (size_t i = 1; i + 1 < tokens_.size(); ++i) {
        if (!tokens_[i].isSymbol("::"))
            continue;
        size_t begin = operandBefore(tokens_, i);
        if (begin == kNone)
            return failure(errnum::kSyntax);
        if (begin >= 1 && tokens_[i - 1].kind == TokenKind::Number && tokens_[begin - 1].isSymbol("-")) {
            // A sign where no operand comes before it: a negative number.
            const Token *before = begin >= 2 ? &tokens_[begin - 2] : nullptr;
            if (before == nullptr || isGroupWord(*before)
                || (before->kind == TokenKind::Symbol && !before->isSymbol(")") && !before->isSymbol("}")))
                --begin;
        }
        TokenCursor cursor(tokens_, i + 1);
        DeclaredType declared;
        if (parseCastType(cursor, declared, rowTypes_) != 0)
            return failure(errnum::kSyntax);
        const size_t end = cursor.pos();
        const ColumnType to = declared.type;
        std::vector<Token> with;
        if (isLiteralOperand(tokens_, begin, i)) {
            if (Status s = castLiteral(begin, i, to, with); !s.ok())
                return s;
        } else {
            const std::optional<ColumnType> from = typeOf(begin, i);
            if (from && !castable(*from, to))
                return failure(errnum::kNoCast, "from " + (isCollectionCode(from->code) ? from->extended : sqliteDeclaration(*from))
                                                 + " to " + sqliteDeclaration(to));
            with = castCall(begin, i, from ? sqliteDeclaration(*from) : std::string(), to);
        }
        typed_.push_back(TypedRange{tokens_[begin].offset, tokens_[end - 1].offset, to});
        replace(begin, end, std::move(with));
        i = begin;
    }
    return Status::success();
}

// A value other than a literal or a marker written into a collection or row column is converted to the
// column's type, so that only values of that type are stored (a value of another shape is refused).
Status Rewriter::writeInto(size_t begin, size_t &end, const ColumnType &to)
{
    const Token &first = tokens_[begin];
    const bool stored = first.kind == TokenKind::Symbol && first.text.rfind("X'", 0) == 0; // a literal, made already
    if (end <= begin || stored || first.is("tsn_refuse") || first.is("null")
        || (end == begin + 1 && first.kind == TokenKind::Marker))
        return Status::success();
    const std::optional<ColumnType> from = typeOf(begin, end);
    if (from && sqliteDeclaration(*from) == sqliteDeclaration(to))
        return Status::success();
    if (from && !castable(*from, to))
        return failure(errnum::kNoCast, "from " + sqliteDeclaration(*from) + " to " + sqliteDeclaration(to));
    std::vector<Token> call = castCall(begin, end, from ? sqliteDeclaration(*from) : std::string(), to);
    const size_t length = call.size();
    replace(begin, end, std::move(call));
    end = begin + length;
    return Status::success();
}

// The values INSERT ... VALUES and UPDATE ... SET write into collection and row columns of the target.
Status Rewriter::writtenValues(StatementKind kind, size_t body)
{
    if ((kind != StatementKind::Insert && kind != StatementKind::Update) || tables_.empty() || !tables_[0].known)
        return Status::success();
    const CatalogTable &table = tables_[0].table;
    auto columnType = [&](const std::string &name) -> std::optional<ColumnType> {
        const int index = table.columnIndex(name);
        if (index < 0 || !isCollectionCode(table.columns[static_cast<size_t>(index)].type.code))
            return std::nullopt;
        return table.columns[static_cast<size_t>(index)].type;
    };
    // The end of the value that starts at i: the next "," at its depth, or a closing group.
    auto valueEnd = [&](size_t i) {
        while (i < tokens_.size() && tokens_[i].kind != TokenKind::End && !tokens_[i].isSymbol(",")
               && !tokens_[i].isSymbol(")") && !(kind == StatementKind::Update && tokens_[i].is("where")))
            if (tokens_[i].isSymbol("(") || tokens_[i].isSymbol("{")) {
                const size_t close = closing(tokens_, i);
                i = close == kNone ? tokens_.size() - 1 : close + 1;
            } else {
                ++i;
            }
        return i;
    };
    size_t i = body + 1;
    if (kind == StatementKind::Update) {
        while (i + 1 < tokens_.size() && !(tokens_[i].is("set") && !tokens_[i + 1].isSymbol("{")))
            ++i;
        while (i + 2 < tokens_.size() && (tokens_[i].is("set") || tokens_[i].isSymbol(","))) {
            if (!tokens_[i + 1].isName() || !tokens_[i + 2].isSymbol("="))
                break;
            const std::optional<ColumnType> type = columnType(tokens_[i + 1].text);
            size_t end = valueEnd(i + 3);
            if (type)
                if (Status s = writeInto(i + 3, end, *type); !s.ok())
                    return s;
            i = end;
        }
        return Status::success();
    }
    // INSERT INTO t [(columns)] VALUES (values)
    std::vector<std::string> names;
    if (tokens_[i].isSymbol("(")) {
        for (++i; i < tokens_.size() && tokens_[i].isName(); i += tokens_[i + 1].isSymbol(",") ? 2 : 1)
            names.push_back(tokens_[i].text);
        if (!tokens_[i].isSymbol(")"))
            return Status::success();
        ++i;
    } else {
        for (const CatalogColumn &column : table.columns)
            names.push_back(column.name);
    }
    if (!tokens_[i].is("values") || !tokens_[i + 1].isSymbol("("))
        return Status::success();
    i += 2;
    for (size_t n = 0; n < names.size() && i < tokens_.size(); ++n) {
        size_t end = valueEnd(i);
        if (const std::optional<ColumnType> type = columnType(names[n]))
            if (Status s = writeInto(i, end, *type); !s.ok())
                return s;
        if (!tokens_[end].isSymbol(","))
            break;
        i = end + 1;
    }
    return Status::success();
}

// A side of a comparison or IN test: its range, its type when known, whether it is a literal.
struct Side {
    size_t begin = kNone, end = kNone;
    std::optional<ColumnType> type;
    bool literal = false;
    bool marker = false;
};

Status Rewriter::comparisons(const std::vector<bool> &assignments)
{
    for (size_t i = tokens_.size() - 1; i-- > 1;) {
        const Token &op = tokens_[i];
        const bool equal = op.isSymbol("=") || op.isSymbol("==");
        if ((!equal && !op.isSymbol("<>") && !op.isSymbol("!=")) || (i < assignments.size() && assignments[i]))
            continue;
        Side l, r;
        bool leftSound = false, rightSound = false;
        l.begin = sideBefore(tokens_, i, leftSound);
        l.end = i;
        r.begin = i + 1;
        r.end = sideAfter(tokens_, i + 1, rightSound);
        if (l.begin == kNone || r.end == kNone || !leftSound || !rightSound) {
            // A side whose extent is in doubt: refused when the operand next to the operator is a
            // collection, left to SQLite otherwise.
            const size_t left = operandBefore(tokens_, i), rightEnd = operandAfter(tokens_, i + 1);
            if ((left != kNone && isCollectionOperand(left, i)) || (rightEnd != kNone && isCollectionOperand(i + 1, rightEnd)))
                return failure(errnum::kSyntax);
            continue;
        }
        for (Side *s : {&l, &r}) {
            s->type = typeOf(s->begin, s->end);
            s->literal = isLiteralOperand(tokens_, s->begin, s->end);
            s->marker = s->end == s->begin + 1 && tokens_[s->begin].kind == TokenKind::Marker;
        }
        if (!isCollectionOperand(l.begin, l.end) && !isCollectionOperand(r.begin, r.end))
            continue;
        // A literal or a marker takes the type of the other side; two literals the left one's own.
        if (!l.type && !r.type && l.literal) {
            CollType inferred;
            if (Status s = literalType(l.begin, l.end, inferred); !s.ok())
                return s;
            l.type = collColumnType(inferred, false);
        }
        for (auto [self, other] : {std::pair<Side *, Side *>{&l, &r}, {&r, &l}})
            if (!self->type && (self->literal || self->marker) && other->type)
                self->type = other->type;
        CollType lt, rt;
        if (!l.type || !r.type || !collTypeOf(*l.type, lt) || !collTypeOf(*r.type, rt) || !collComparable(lt, rt))
            return failure(errnum::kCollectionKinds);
        std::vector<Token> call{made(TokenKind::Word, "tsn_coll_equal", 0), made(TokenKind::Symbol, "(", 0)};
        for (const Side *s : {&l, &r}) {
            if (s->literal) {
                std::string data;
                if (Status st = literalData(s->begin, s->end, s == &l ? lt : rt, data); !st.ok())
                    return st;
                call.push_back(made(TokenKind::Symbol, hexBlob(data), 0));
            } else {
                call.insert(call.end(), tokens_.begin() + static_cast<long>(s->begin), tokens_.begin() + static_cast<long>(s->end));
            }
            call.push_back(made(TokenKind::Symbol, ",", 0));
        }
        for (const Side *s : {&l, &r}) {
            call.push_back(made(TokenKind::String, sqliteDeclaration(*s->type), 0));
            call.push_back(made(TokenKind::Symbol, ",", 0));
        }
        call.push_back(made(TokenKind::Number, equal ? "0" : "1", 0));
        call.push_back(made(TokenKind::Symbol, ")", 0));
        replace(l.begin, r.end, std::move(call));
        i = l.begin;
    }
    return Status::success();
}

Status Rewriter::inTests()
{
    for (size_t i = tokens_.size() - 1; i-- > 1;) {
        if (!tokens_[i].is("in") || tokens_[i + 1].isSymbol("("))
            continue;
        const bool negate = tokens_[i - 1].is("not");
        Side probe, coll;
        probe.end = negate ? i - 1 : i;
        bool sound = false;
        probe.begin = sideBefore(tokens_, probe.end, sound);
        coll.begin = i + 1;
        coll.end = operandAfter(tokens_, i + 1);
        if (probe.begin == kNone || !sound || coll.end == kNone || bindsTighterAfter(tokens_[coll.end]))
            return failure(errnum::kSyntax);
        coll.type = typeOf(coll.begin, coll.end);
        coll.literal = isLiteralOperand(tokens_, coll.begin, coll.end);
        probe.type = typeOf(probe.begin, probe.end);
        probe.literal = isLiteralOperand(tokens_, probe.begin, probe.end);
        CollType ct;
        if (!coll.type && coll.literal) {
            if (Status s = literalType(coll.begin, coll.end, ct); !s.ok())
                return s;
            // Nested elements beside a typed probe take the probe's type, as a literal beside a column does.
            CollType probeType;
            if (ct.isCollection() && ct.members[0].isNested() && probe.type && collTypeOf(*probe.type, probeType)) {
                probeType.notNull = ct.members[0].notNull;
                ct.members[0] = std::move(probeType);
            }
            coll.type = collColumnType(ct, false);
        }
        if (!coll.type || !collTypeOf(*coll.type, ct) || !ct.isCollection())
            return failure(errnum::kCollectionKinds);
        const CollType element = ct.members[0];
        std::vector<Token> call{made(TokenKind::Word, "tsn_coll_in", 0), made(TokenKind::Symbol, "(", 0)};
        if (element.isNested() && probe.literal) {
            std::string data;
            if (Status s = literalData(probe.begin, probe.end, element, data); !s.ok())
                return s;
            call.push_back(made(TokenKind::Symbol, hexBlob(data), 0));
            probe.type = collColumnType(element, false);
        } else {
            if (element.isNested() && !probe.type)
                return failure(errnum::kCollectionKinds);
            call.insert(call.end(), tokens_.begin() + static_cast<long>(probe.begin), tokens_.begin() + static_cast<long>(probe.end));
        }
        call.push_back(made(TokenKind::Symbol, ",", 0));
        if (coll.literal) {
            std::string data;
            if (Status s = memberData(coll.begin, coll.end, ct, data); !s.ok())
                return s;
            coll.type = collColumnType(ct, false);
            call.push_back(made(TokenKind::Symbol, hexBlob(data), 0));
        } else {
            call.insert(call.end(), tokens_.begin() + static_cast<long>(coll.begin), tokens_.begin() + static_cast<long>(coll.end));
        }
        for (const std::string &type : {probe.type ? sqliteDeclaration(*probe.type) : std::string(), sqliteDeclaration(*coll.type)}) {
            call.push_back(made(TokenKind::Symbol, ",", 0));
            call.push_back(made(TokenKind::String, type, 0));
        }
        call.push_back(made(TokenKind::Symbol, ",", 0));
        call.push_back(made(TokenKind::Number, negate ? "1" : "0", 0));
        call.push_back(made(TokenKind::Symbol, ")", 0));
        // As a select item the test is a number, as comparisons are.
        typed_.push_back(TypedRange{tokens_[probe.begin].offset, tokens_[coll.end - 1].offset, makeType(sqlt::kInteger, 0)});
        replace(probe.begin, coll.end, std::move(call));
        i = probe.begin;
    }
    return Status::success();
}

Status Rewriter::bareLiterals()
{
    for (size_t i = 0; i + 1 < tokens_.size(); ++i) {
        if (!startsCollLiteral(tokens_, i))
            continue;
        CollType type;
        size_t end = 0;
        if (int rc = inferLiteralType(tokens_, i, type, end); rc != 0)
            return failure(rc);
        const ColumnType column = collColumnType(type, false);
        std::vector<Token> with;
        if (Status s = castLiteral(i, end, column, with); !s.ok())
            return s;
        typed_.push_back(TypedRange{tokens_[i].offset, tokens_[end - 1].offset, column});
        replace(i, end, std::move(with));
    }
    return Status::success();
}

// The "=" tokens of UPDATE's SET clause, which assign rather than compare.
std::vector<bool> assignmentsOf(const std::vector<Token> &tokens, StatementKind kind, size_t body)
{
    std::vector<bool> marks(tokens.size(), false);
    if (kind != StatementKind::Update)
        return marks;
    size_t i = body;
    while (i + 1 < tokens.size() && !(tokens[i].is("set") && !tokens[i + 1].isSymbol("{")))
        ++i;
    int depth = 0;
    for (; i < tokens.size() && !(depth == 0 && tokens[i].is("where")); ++i) {
        if (tokens[i].isSymbol("(") || tokens[i].isSymbol("{"))
            ++depth;
        else if (tokens[i].isSymbol(")") || tokens[i].isSymbol("}"))
            --depth;
        else if (depth == 0 && tokens[i].isSymbol("="))
            marks[i] = true;
    }
    return marks;
}

} // namespace

Status rewriteCollectionForms(std::vector<Token> &tokens, const std::vector<TableRef> &tables, RowTypes *rowTypes,
                              StatementKind kind, size_t body, std::vector<TypedRange> &typed)
{
    Rewriter rewriter(tokens, tables, rowTypes, typed);
    if (Status s = rewriter.casts(); !s.ok())
        return s;
    if (Status s = rewriter.writtenValues(kind, body); !s.ok())
        return s;
    if (Status s = rewriter.comparisons(assignmentsOf(tokens, kind, body)); !s.ok())
        return s;
    if (Status s = rewriter.inTests(); !s.ok())
        return s;
    return rewriter.bareLiterals();
}

std::vector<TableRef> withNestedSelectTables(TableLookup &catalog, const std::vector<Token> &tokens, size_t begin,
                                             size_t end, std::vector<TableRef> tables)
{
    for (size_t i = begin + 1; i < end; ++i) {
        if (!tokens[i].is("select"))
            continue;
        // A subquery ends at its parenthesis; a later branch of a UNION, or INSERT's SELECT, at the end.
        const size_t close = tokens[i - 1].isSymbol("(") ? closing(tokens, i - 1) : end;
        SelectOutline nested;
        if (close == kNone || close > end || !outlineSelect(catalog, tokens, i, close, nested).ok())
            continue;
        for (TableRef &t : nested.tables)
            if (t.known)
                tables.push_back(std::move(t));
    }
    return tables;
}

void describeTypedItems(const std::vector<Token> &tokens, const SelectOutline &outline,
                        const std::vector<TypedRange> &typed, std::vector<ColumnInfo> &columns)
{
    if (outline.items.size() != columns.size())
        return;
    for (size_t i = 0; i < columns.size(); ++i) {
        const auto [begin, end] = outline.items[i]; // without its alias
        if (end <= begin)
            continue;
        for (const TypedRange &r : typed)
            if (r.first == tokens[begin].offset && r.last == tokens[end - 1].offset)
                columns[i].type = r.type;
    }
}

} // namespace tsn::engine
