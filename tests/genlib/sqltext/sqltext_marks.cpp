// Parameter markers of statement texts and the opening of collection literals.
#include <gtest/gtest.h>

#include <cstring>

#include "sqlkeywords.h"

namespace {

struct MarkerCase {
    const char *text;
    int markers;
};

constexpr MarkerCase kMarkerCases[] = {
    {"select ? from t where a = ?", 2},
    {"select '?' from t -- ?", 0},
    {"select \"?\" from t where b = ?", 1},
    {"select 'it''s ?' from t", 0},
    {"select 'a\"?' , \"b'?\" , ?", 1},
    {"select {?} ? from t", 1},
    {"select {a\n?\n} from t", 0},
    {"select a -- ?\n, ? from t", 1},
    {"select /* ? */ ? from t", 1},
    {"select /*/ ? */ ?", 1},
    {"insert into t values (set{?, ?})", 2},
    {"insert into t values (LIST {?})", 1},
    {"insert into t values (MultiSet\t{?})", 1},
    // Once a literal has opened, later braces are no longer comments.
    {"insert into t values (set{1}) {?}", 1},
    // A word that only begins like a literal keeps braces as comments.
    {"select setting {?} from t", 0},
    {"select listing {?} from t", 0},
    // A literal inside a comment or a string opens nothing.
    {"select 'set{' {?}", 0},
    {"select -- set{\n {?}", 0},
    // Unterminated strings and comments hide the rest of the text.
    {"select 'abc ?", 0},
    {"select ? {?", 1},
    {"select ? /* ?", 1},
    {"select ? -- ?", 1},
    {"", 0},
    {"?", 1},
    {"???", 3},
    {"-?-", 1},
    {"/?/", 1},
};

TEST(ParameterMarkers, CountsMarkersOutsideStringsAndComments)
{
    for (const MarkerCase &c : kMarkerCases)
        EXPECT_EQ(gstrqmarks(c.text), c.markers) << c.text;
}

TEST(ParameterMarkers, NullTextHasNoMarkers) { EXPECT_EQ(gstrqmarks(nullptr), 0); }

struct LiteralCase {
    const char *text;
    int result;
};

constexpr LiteralCase kLiteralCases[] = {
    {"LIST {1,2}", 1},
    {"listing {1}", 0},
    {"set{}", 1},
    {"SET {", 1},
    {"multiset \n {1}", 1},
    {"MULTISET(1)", 0},
    {"sets {1}", 0},
    {"row {1}", 0},
    {"se", 0},
    {"list ", 0},
};

TEST(CollectionLiteral, RecognisesSetListAndMultisetBeforeABrace)
{
    for (const LiteralCase &c : kLiteralCases) {
        const char *end = c.text + std::strlen(c.text) - 1;
        EXPECT_EQ(collection_literal(c.text, end), c.result) << c.text;
    }
}

TEST(CollectionLiteral, LooksOnlyAtTheGivenRange)
{
    // A byte before the text, so that a range ending before its start is still a pointer into the array.
    const char buffer[] = "-set {1}";
    const char *text = buffer + 1;
    // The brace lies just past the range's end.
    EXPECT_EQ(collection_literal(text, text + 3), 0);
    EXPECT_EQ(collection_literal(text, text + 4), 1);
    EXPECT_EQ(collection_literal(text, text - 1), 0);
    EXPECT_EQ(collection_literal(nullptr, text), 0);
}

} // namespace
