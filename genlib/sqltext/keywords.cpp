/*
 * keywords.cpp: the ANSI reserved words and the SQL keyword table with their lookups.
 *
 * Both tables are sorted by byte value ('_' before the letters) and searched by halving; the order and
 * the counts are checked when the library is compiled.
 */
#include <algorithm>
#include <cstring>
#include <string_view>

#include "oslib/locale/charclass.h"
#include "sqlkeywords.h"

extern "C" {

// Searched by a_kwcheck, which folds its argument first, so the entries have to be in lower case
// to be found. Each of these words also stands in sqlkwtab with its reserved mark set; a word
// added here needs a marked row there to keep the two in step. The closing null pointer is left
// out of the count.
constexpr const char *ansikw[] = {
    "all", "and", "any", "as", "asc", "authorization", "avg", "begin", "between", "by", "char", "character",
    "check", "close", "cobol", "commit", "continue", "count", "create", "current", "cursor", "dec", "decimal",
    "declare", "default", "delete", "desc", "distinct", "double", "end", "escape", "exec", "exists", "fetch",
    "float", "for", "foreign", "fortran", "found", "from", "go", "goto", "grant", "group", "having", "in",
    "indicator", "insert", "int", "integer", "into", "is", "key", "language", "like", "max", "min", "module",
    "not", "null", "numeric", "of", "on", "open", "option", "or", "order", "pascal", "pli", "precision",
    "primary", "privileges", "procedure", "public", "real", "references", "rollback", "schema", "section",
    "select", "set", "smallint", "some", "sql", "sqlcode", "sqlerror", "sum", "table", "to", "union", "unique",
    "update", "user", "values", "view", "whenever", "where", "with", "work",
    nullptr,
};

// Each row holds the word, its reserved mark (1 or 0) and its group: 1 for the embedded group, 2
// for the load group, 0 for neither. The mark and the group are independent: "input" is reserved
// and embedded, "cast" is neither. Reserved here is wider than the ANSI list, with words such as
// "case", "join" and "type" added. gkwlook returns a row's position, so a new word shifts the
// result for every word sorted after it.
constexpr sqlkw_entry sqlkwtab[] = {
    {"absolute", 0, 1}, {"access", 0, 0}, {"access_method", 0, 0}, {"add", 0, 0}, {"after", 0, 0},
    {"aggregate", 0, 0}, {"alignment", 0, 0}, {"all", 1, 0}, {"all_rows", 0, 0}, {"allocate", 0, 1},
    {"alter", 0, 0}, {"and", 1, 0}, {"ansi", 0, 0}, {"any", 1, 0}, {"append", 0, 0}, {"as", 1, 0},
    {"asc", 1, 0}, {"at", 0, 0}, {"attach", 0, 0}, {"audit", 0, 0}, {"authorization", 1, 0}, {"auto", 0, 1},
    {"autofree", 0, 1}, {"avg", 1, 0}, {"avoid_execute", 0, 0}, {"before", 0, 0}, {"begin", 1, 0},
    {"between", 1, 0}, {"binary", 0, 1}, {"boolean", 0, 1}, {"both", 0, 0}, {"buffered", 0, 0},
    {"builtin", 0, 1}, {"by", 1, 0}, {"byte", 0, 0}, {"cache", 0, 0}, {"call", 0, 0}, {"cannothash", 0, 0},
    {"cardinality", 0, 0}, {"cascade", 0, 0}, {"case", 1, 0}, {"cast", 0, 0}, {"char", 1, 0},
    {"char_length", 1, 0}, {"character", 1, 0}, {"character_length", 1, 0}, {"check", 1, 0}, {"class", 0, 0},
    {"client", 0, 0}, {"close", 1, 0}, {"cluster", 0, 0}, {"clustersize", 0, 0}, {"coarse", 0, 2},
    {"cobol", 1, 0}, {"codeset", 0, 2}, {"collation", 0, 0}, {"collection", 0, 0}, {"column", 0, 0},
    {"commit", 1, 0}, {"committed", 0, 0}, {"commutator", 0, 0}, {"concurrent", 0, 1}, {"connect", 0, 0},
    {"connection", 0, 1}, {"const", 0, 1}, {"constraint", 0, 0}, {"constraints", 0, 0}, {"constructor", 0, 0},
    {"continue", 1, 0}, {"copy", 0, 2}, {"costfunc", 0, 0}, {"count", 1, 0}, {"crcols", 0, 0},
    {"create", 1, 0}, {"cross", 1, 0}, {"current", 1, 0}, {"cursor", 1, 0}, {"cycle", 0, 0},
    {"database", 0, 0}, {"datafiles", 0, 2}, {"dataskip", 0, 0}, {"date", 0, 0}, {"datetime", 0, 0},
    {"day", 0, 0}, {"dba", 0, 0}, {"dbdate", 0, 2}, {"dbmoney", 0, 2}, {"dbpassword", 0, 0},
    {"deallocate", 0, 1}, {"debug", 0, 0}, {"dec", 1, 0}, {"dec_t", 0, 1}, {"decimal", 1, 0},
    {"declare", 1, 0}, {"decode", 0, 0}, {"default", 1, 0}, {"deferred", 0, 0}, {"deferred_prepare", 0, 1},
    {"define", 0, 0}, {"delay", 0, 0}, {"delete", 1, 0}, {"delimiter", 0, 2}, {"deluxe", 0, 2},
    {"deref", 0, 0}, {"desc", 1, 0}, {"describe", 0, 1}, {"descriptor", 0, 1}, {"detach", 0, 0},
    {"diagnostics", 0, 1}, {"dirty", 0, 0}, {"disabled", 0, 0}, {"disconnect", 0, 1}, {"distinct", 1, 0},
    {"distributebinary", 0, 0}, {"distributesreferences", 0, 0}, {"distributions", 0, 0}, {"document", 0, 0},
    {"domain", 1, 0}, {"donotdistribute", 0, 0}, {"dormant", 0, 1}, {"double", 1, 0}, {"drop", 0, 0},
    {"dtime_t", 0, 1}, {"duplicate", 0, 2}, {"each", 0, 0}, {"elif", 0, 0}, {"else", 0, 0}, {"enabled", 0, 0},
    {"end", 1, 0}, {"enum", 0, 1}, {"environment", 0, 2}, {"error", 0, 0}, {"escape", 1, 0},
    {"exception", 0, 0}, {"exclusive", 0, 0}, {"exec", 1, 0}, {"execute", 0, 0}, {"executeanywhere", 0, 0},
    {"exists", 1, 0}, {"exit", 0, 0}, {"explain", 0, 0}, {"explicit", 0, 0}, {"express", 0, 2},
    {"expression", 0, 0}, {"extend", 0, 0}, {"extent", 0, 0}, {"extern", 0, 1}, {"external", 0, 0},
    {"far", 1, 1}, {"fetch", 1, 0}, {"file", 0, 0}, {"fillfactor", 0, 0}, {"filtering", 0, 0}, {"first", 0, 1},
    {"first_rows", 0, 0}, {"fixchar", 0, 1}, {"fixed", 0, 1}, {"float", 1, 0}, {"flush", 1, 1}, {"for", 1, 0},
    {"foreach", 0, 0}, {"foreign", 1, 0}, {"format", 0, 2}, {"fortran", 1, 0}, {"found", 1, 0},
    {"fraction", 0, 0}, {"fragment", 0, 0}, {"free", 0, 1}, {"from", 1, 0}, {"full", 1, 0}, {"function", 1, 0},
    {"general", 0, 0}, {"get", 0, 1}, {"gk", 0, 2}, {"global", 0, 0}, {"go", 1, 0}, {"goto", 1, 0},
    {"grant", 1, 0}, {"group", 1, 0}, {"handlesnulls", 0, 0}, {"hash", 0, 2}, {"having", 1, 0}, {"high", 0, 0},
    {"hold", 0, 0}, {"hour", 0, 0}, {"hybrid", 0, 2}, {"if", 0, 0}, {"immediate", 0, 0}, {"implicit", 0, 0},
    {"in", 1, 0}, {"increment", 0, 0}, {"index", 0, 0}, {"indexes", 0, 0}, {"indicator", 1, 0}, {"init", 0, 0},
    {"inner", 1, 0}, {"input", 1, 1}, {"insert", 1, 0}, {"instead", 0, 0}, {"int", 1, 0}, {"int8", 0, 0},
    {"integ", 0, 0}, {"integer", 1, 0}, {"internal", 0, 0}, {"internallength", 0, 0}, {"interval", 0, 0},
    {"into", 1, 0}, {"intrvl_t", 0, 1}, {"is", 1, 0}, {"iscanonical", 0, 0}, {"isolation", 0, 0},
    {"item", 0, 0}, {"iterator", 0, 0}, {"join", 1, 0}, {"keep", 0, 0}, {"key", 1, 0}, {"labeleq", 0, 0},
    {"labelge", 0, 0}, {"labelglb", 0, 0}, {"labelgt", 0, 0}, {"labelle", 0, 0}, {"labellt", 0, 0},
    {"labellub", 0, 0}, {"labeltostring", 0, 0}, {"language", 1, 0}, {"last", 0, 1}, {"leading", 0, 0},
    {"left", 1, 0}, {"let", 0, 0}, {"level", 0, 0}, {"like", 1, 0}, {"list", 1, 0}, {"listing", 0, 0},
    {"loc_t", 0, 1}, {"local", 0, 2}, {"locator", 0, 1}, {"lock", 0, 0}, {"locks", 0, 0}, {"log", 0, 0},
    {"long", 0, 1}, {"low", 0, 0}, {"lvarchar", 0, 1}, {"matches", 0, 0}, {"max", 1, 0}, {"maxerrors", 0, 2},
    {"maxlen", 0, 0}, {"maxvalue", 0, 0}, {"mdy", 0, 1}, {"median", 0, 0}, {"medium", 0, 0},
    {"memory_resident", 0, 0}, {"middle", 0, 2}, {"min", 1, 0}, {"minute", 0, 0}, {"minvalue", 0, 0},
    {"mode", 0, 0}, {"moderate", 0, 0}, {"modify", 0, 0}, {"module", 1, 0}, {"money", 0, 0}, {"month", 0, 0},
    {"mounting", 0, 0}, {"multiset", 1, 0}, {"name", 0, 0}, {"nchar", 0, 0}, {"negator", 0, 0}, {"new", 0, 0},
    {"next", 0, 0}, {"no", 0, 0}, {"nocache", 0, 0}, {"nocycle", 0, 0}, {"nomaxvalue", 0, 0},
    {"nomigrate", 0, 0}, {"nominvalue", 0, 0}, {"non_resident", 0, 0}, {"none", 0, 0}, {"noorder", 0, 0},
    {"normal", 0, 2}, {"not", 1, 0}, {"notemplatearg", 0, 0}, {"null", 1, 0}, {"numeric", 1, 0},
    {"nvarchar", 0, 0}, {"nvl", 0, 0}, {"octet_length", 1, 0}, {"of", 1, 0}, {"off", 0, 0}, {"old", 0, 0},
    {"on", 1, 0}, {"only", 0, 0}, {"opaque", 0, 0}, {"opclass", 0, 0}, {"open", 1, 0}, {"operational", 0, 2},
    {"optical", 0, 0}, {"optimization", 0, 0}, {"option", 1, 0}, {"or", 1, 0}, {"order", 1, 0}, {"out", 0, 0},
    {"outer", 0, 0}, {"output", 1, 1}, {"page", 0, 0}, {"parallelizable", 0, 0}, {"parameter", 0, 0},
    {"pascal", 1, 0}, {"passedbyvalue", 0, 0}, {"pdqpriority", 0, 0}, {"percall_cost", 0, 0}, {"pli", 1, 0},
    {"pload", 0, 2}, {"precision", 1, 0}, {"prepare", 0, 1}, {"previous", 0, 1}, {"primary", 1, 0},
    {"prior", 0, 1}, {"private", 0, 0}, {"privileges", 1, 0}, {"procedure", 1, 0}, {"public", 1, 0},
    {"put", 0, 0}, {"raise", 0, 0}, {"range", 0, 0}, {"raw", 0, 0}, {"read", 0, 0}, {"real", 1, 0},
    {"recordend", 0, 2}, {"recover", 0, 0}, {"ref", 0, 0}, {"references", 1, 0}, {"referencing", 0, 0},
    {"register", 0, 1}, {"rejectfile", 0, 2}, {"relative", 0, 1}, {"release", 0, 0}, {"remainder", 0, 0},
    {"rename", 0, 0}, {"reoptimization", 0, 1}, {"repeatable", 0, 0}, {"replication", 0, 0}, {"reserve", 0, 0},
    {"resolution", 0, 0}, {"resource", 0, 0}, {"restart", 0, 0}, {"restrict", 0, 0}, {"resume", 0, 0},
    {"retain", 0, 0}, {"return", 0, 0}, {"returning", 0, 0}, {"returns", 0, 0}, {"reuse", 0, 0},
    {"revoke", 0, 0}, {"right", 1, 0}, {"robin", 0, 0}, {"role", 0, 0}, {"rollback", 1, 0},
    {"rollforward", 0, 0}, {"round", 0, 0}, {"routine", 0, 0}, {"row", 0, 0}, {"rowid", 0, 1},
    {"rowids", 0, 0}, {"rows", 0, 0}, {"sameas", 0, 2}, {"samples", 0, 2}, {"schedule", 0, 2},
    {"schema", 1, 0}, {"scratch", 0, 2}, {"scroll", 0, 1}, {"second", 0, 0}, {"secondary", 0, 0},
    {"section", 1, 0}, {"selconst", 0, 0}, {"select", 1, 0}, {"selfunc", 0, 0}, {"sequence", 0, 0},
    {"serial", 0, 0}, {"serial8", 0, 0}, {"serializable", 0, 0}, {"serveruuid", 0, 0}, {"session", 0, 0},
    {"set", 1, 0}, {"share", 0, 0}, {"short", 0, 1}, {"signed", 0, 1}, {"size", 0, 0}, {"skall", 0, 0},
    {"skinhibit", 0, 0}, {"skshow", 0, 0}, {"smallfloat", 0, 0}, {"smallint", 1, 0}, {"some", 1, 0},
    {"specific", 0, 0}, {"sql", 1, 0}, {"sqlcode", 1, 0}, {"sqlcontext", 0, 1}, {"sqlerror", 1, 0},
    {"sqlwarning", 0, 1}, {"stability", 0, 0}, {"stack", 0, 0}, {"standard", 0, 0}, {"start", 0, 0},
    {"static", 0, 1}, {"statistics", 0, 0}, {"stdev", 0, 0}, {"step", 0, 0}, {"stop", 0, 0}, {"storage", 0, 0},
    {"strategies", 0, 0}, {"string", 0, 1}, {"stringtolabel", 0, 0}, {"struct", 0, 1}, {"style", 0, 0},
    {"substr", 0, 0}, {"substring", 0, 0}, {"sum", 1, 0}, {"support", 0, 0}, {"sync", 0, 2}, {"synonym", 0, 0},
    {"system", 0, 0}, {"table", 1, 0}, {"table_space", 0, 2}, {"table_type", 0, 2}, {"temp", 0, 0},
    {"tessaran", 0, 0}, {"text", 0, 0}, {"then", 0, 0}, {"time", 0, 0}, {"timeout", 0, 0}, {"to", 1, 0},
    {"today", 0, 1}, {"trace", 0, 0}, {"trailing", 0, 0}, {"transaction", 0, 0}, {"trigger", 0, 0},
    {"triggers", 0, 0}, {"trim", 0, 0}, {"truncate", 0, 0}, {"tsn_int8_t", 0, 1},
    {"tsn_lo_create_spec_t", 0, 1}, {"tsn_lo_stat_t", 0, 1}, {"type", 1, 0}, {"typedef", 0, 1},
    {"uncommitted", 0, 0}, {"under", 0, 0}, {"union", 1, 0}, {"unique", 1, 0}, {"units", 0, 0},
    {"unlock", 0, 0}, {"unsigned", 0, 1}, {"update", 1, 0}, {"usage", 0, 0}, {"user", 1, 1}, {"using", 0, 0},
    {"value", 0, 1}, {"values", 1, 0}, {"var", 0, 1}, {"varchar", 0, 0}, {"variable", 0, 0},
    {"variance", 0, 0}, {"variant", 0, 0}, {"varying", 0, 0}, {"view", 1, 0}, {"violations", 0, 0},
    {"void", 0, 1}, {"volatile", 0, 1}, {"wait", 0, 0}, {"warning", 0, 0}, {"when", 0, 0}, {"whenever", 1, 0},
    {"where", 1, 0}, {"while", 0, 0}, {"with", 1, 0}, {"without", 0, 0}, {"work", 1, 0}, {"write", 0, 0},
    {"xload", 0, 2}, {"xunload", 0, 2}, {"year", 0, 0},
    {nullptr, 0, 0},
};

// One less than the array's size, because the closing null pointer is no word. The searches and
// the order checks stop at this count and so never read the null entry as text.
constexpr int16_t ansikwsize = static_cast<int16_t>(std::size(ansikw) - 1);
constexpr int32_t gsqlkwsize = static_cast<int32_t>(std::size(sqlkwtab) - 1);

} // extern "C"

namespace {

// The longest word, without its NUL, that a_kwcheck looks at; its stack buffer is one byte larger
// for the NUL.
constexpr size_t kMaxWordBytes = 256;

// Compares each word with the one before it. Equal neighbours fail as well as reversed ones, so a
// passing table has no duplicates. The comparison runs over bytes and puts a prefix before its
// longer forms, as in "char" and then "character", which is the order std::lower_bound relies on
// in a_kwcheck.
constexpr bool ansiWordsSorted()
{
    for (int16_t i = 1; i < ansikwsize; ++i) {
        if (std::string_view(ansikw[i - 1]) >= std::string_view(ansikw[i]))
            return false;
    }
    return true;
}

// The same strict check for the keyword table. It compares plain bytes, where '_' (95) is above
// the digits and below 'a' (97), so "char", "char_length", "character" is the accepted order.
// compareKeyword has to agree with this order, or the halving in gkwlook would turn the wrong way
// and miss words that are present.
constexpr bool keywordsSorted()
{
    for (int32_t i = 1; i < gsqlkwsize; ++i) {
        if (std::string_view(sqlkwtab[i - 1].kw_word) >= std::string_view(sqlkwtab[i].kw_word))
            return false;
    }
    return true;
}

// Counts the rows for which pred holds, leaving out the closing null row. Being constexpr, it can
// run inside the static_asserts below, which pass it lambdas.
template <typename Pred>
constexpr int countRows(Pred pred)
{
    int n = 0;
    for (int32_t i = 0; i < gsqlkwsize; ++i)
        n += pred(sqlkwtab[i]) ? 1 : 0;
    return n;
}

// These totals pin the tables: adding, dropping or re-marking a word stops the build until the
// matching number is changed too. A new embedded, reserved keyword, for example, alters the row
// total, the reserved total and the embedded total.
static_assert(ansikwsize == 99 && ansiWordsSorted());
static_assert(gsqlkwsize == 479 && keywordsSorted());
static_assert(countRows([](const sqlkw_entry &e) { return e.kw_reserved == 1; }) == 118);
static_assert(countRows([](const sqlkw_entry &e) { return e.kw_group == SQLKW_GROUP_EMBEDDED; }) == 63);
static_assert(countRows([](const sqlkw_entry &e) { return e.kw_group == SQLKW_GROUP_LOAD; }) == 32);

// Orders a word against a table word as the keyword lookup does: letters of the word in either case
// meet the table's lower-case letters, and '_' orders below the letters.
int compareKeyword(const char *word, const char *tableWord)
{
    // Both texts advance together for as long as their characters match. The walk cannot pass the
    // end of either one, since a NUL on one side alone gives a nonzero order below and a NUL on
    // both sides returns 0. Callers use the sign of the result, not its size.
    for (;; ++word, ++tableWord) {
        const unsigned char w = static_cast<unsigned char>(*word);
        const unsigned char t = static_cast<unsigned char>(*tableWord);
        if (w == t) {
            if (w == '\0')
                return 0;
            continue;
        }
        // '_' has to be answered before the folding below, because '_' | 0x20 is 127, which would
        // put it above the letters. For "char_length" against "character" the difference is 95 -
        // 97 = -2, so the search goes to the lower half, where the word is.
        if (w == '_')
            return w - t;
        // Setting bit 0x20 turns 'S' (0x53) into 's' (0x73) and leaves lower-case letters and
        // digits as they are. An order of 0 means the characters differ only by that bit, and the
        // loop goes on. A word that ends first gives 32 minus a larger table character, so "int"
        // sorts below "integer"; a word that runs on past the table word gives a positive order.
        if (const int order = (w | 0x20) - t; order != 0)
            return order;
    }
}

} // namespace

extern "C" int cntansikw(void) { return ansikwsize; }

extern "C" int gcntsqlkw(void) { return gsqlkwsize; }

// Returns 0 for an ANSI reserved word in either letter case, and -1 for an unknown, null or
// over-long word. The result is a status and not a position, unlike that of gkwlook.
extern "C" int a_kwcheck(const char *word)
{
    if (word == nullptr)
        return -1;
    // The scan stops one byte past the limit, which is enough to tell a word of 256 bytes, still
    // accepted, from a longer one, without reading a long text to its end.
    const size_t length = strnlen(word, kMaxWordBytes + 1);
    if (length > kMaxWordBytes)
        return -1;
    // The folding is done in place, so it works on a copy and the caller's word stays unchanged.
    char folded[kMaxWordBytes + 1];
    std::memcpy(folded, word, length);
    folded[length] = '\0';
    rdownshift(folded);
    const std::string_view key(folded);
    const auto *first = std::begin(ansikw);
    const auto *last = first + ansikwsize;
    const auto *found = std::lower_bound(first, last, key, [](const char *a, std::string_view b) { return a < b; });
    // lower_bound gives the first entry not below the key, which need not be equal to it: "axe"
    // lands on "begin" and is refused. The test against last comes first because a key above
    // "work" lands on the closing null pointer, which must not be compared as text.
    return found != last && key == *found ? 0 : -1;
}

// Returns the word's row in sqlkwtab, or -1 for a null or unknown word. Row 0, "absolute", is a
// valid find, so a caller has to test for a negative result and not for zero. The word is compared
// where it stands, with no copy and no length limit.
extern "C" int gkwlook(const char *word, int *reserved)
{
    // Cleared before anything else, so a null or unknown word reports not reserved. The pointer
    // itself may be null when only the position is wanted.
    if (reserved != nullptr)
        *reserved = 0;
    if (word == nullptr)
        return -1;
    int low = 0;
    // The last real row, which keeps the closing null row out of the search. The bounds are signed
    // because high falls to -1 when the word sorts below the first row, as an empty word does;
    // that ends the loop.
    int high = gsqlkwsize - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const int order = compareKeyword(word, sqlkwtab[middle].kw_word);
        if (order == 0) {
            if (reserved != nullptr)
                *reserved = sqlkwtab[middle].kw_reserved;
            return middle;
        }
        // The row just compared is left out of the next range on either side, so the range shrinks
        // at each step and the loop ends.
        if (order < 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return -1;
}
