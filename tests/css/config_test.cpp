// The concsm.cfg grammar: entries, cascades, names, strings, the library selected for this side, and
// every error code of reading and checking the file.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "css_fixture.h"

using csstest::Library;

namespace {

// name, library, global, connection parameters, members
struct Expected {
    std::string name;
    // Null here leaves the library unchecked, which serves cascades as well as the entry whose
    // path is about a thousand characters long.
    const char *library;
    // Unlike the library, a null in this field or the next is compared: the descriptor must then
    // have no such string either.
    const char *global;
    const char *conn;
    std::vector<std::string> members;
};

// One row of the grammar table: the file's text, the status code that reading it must give (0 for
// success) and the descriptors in index order. The descriptors are looked at when the code is 0;
// failing rows leave them empty.
struct ConfigCase {
    const char *title;
    std::string text;
    int code;
    std::vector<Expected> descrs;
};

// Lets null strings take part in comparisons and failure messages, since building a std::string
// from a null pointer is undefined. A real string "(null)" would compare equal to a null one.
std::string text(const char *s)
{
    return s != nullptr ? s : "(null)";
}

// Four runs of ten letters. Cut to 31 characters it is the first three runs and the "A" that opens
// the fourth. It has to stay above kCases, whose initializer reads it: objects of one source file
// are initialized in the order of their definitions.
const std::string kLong40 = "abcdefghijABCDEFGHIJabcdefghijABCDEFGHIJ";

// Descriptors are expected in the order their names first appear, so a cascade with an inline
// member comes before that member: A, CASC, B. The two length rows sit around the limit of 1023,
// not counting the newline: the entry has six characters besides the run of a's (A, two
// parentheses, two quotes, a slash), so 1023 - 6 = 1017 of them fill the line exactly, while 1100
// make 1106 and are refused.
const std::vector<ConfigCase> kCases = {
    {"comments and empty lines only", "# a comment\n\n   \n# another\n", 0, {}},
    {"single letter line is ignored", "x\n", 0, {}},
    {"one entry, three strings",
     "AUTH(\"/lib/a.so\", \"key=1\", \"conn\")  # trailing comment\n", 0,
     {{"AUTH", "/lib/a.so", "key=1", "conn", {}}}},
    {"two entries on a line", "A(\"/a.so\"), B(\"/b.so\", \"g\")\n", 0,
     {{"A", "/a.so", nullptr, nullptr, {}}, {"B", "/b.so", "g", nullptr, {}}}},
    {"names differ only in case", "AUTH(\"/a.so\")\nauth(\"/b.so\")\n", CSS_E_REDEFINED, {}},
    {"cascade of earlier names", "A(\"/a.so\")\nB(\"/b.so\")\nCASC A, B\n", 0,
     {{"A", "/a.so", nullptr, nullptr, {}}, {"B", "/b.so", nullptr, nullptr, {}}, {"CASC", nullptr, nullptr, nullptr, {"A", "B"}}}},
    {"cascade with an inline member", "A(\"/a.so\")\nCASC A, B(\"/b.so\")\n", 0,
     {{"A", "/a.so", nullptr, nullptr, {}}, {"CASC", nullptr, nullptr, nullptr, {"A", "B"}}, {"B", "/b.so", nullptr, nullptr, {}}}},
    {"cascade with an undefined member", "A(\"/a.so\")\nCASC A, B\n", CSS_E_UNDEFINED, {}},
    {"new name without a definition", "A\n", 0, {}},  // one character: skipped as a line
    {"new name without a definition, longer", "AB, C(\"/c.so\")\n", CSS_E_UNDEFINED, {}},
    {"client and server libraries", "M(\"client=/c/x.so, server=/s/x.so\")\n", 0,
     {{"M", "/c/x.so", nullptr, nullptr, {}}}},
    {"key text inside another item's path", "M(\"server=/lib/client=/x.so, client=/c.so\")\n", 0,
     {{"M", "/c.so", nullptr, nullptr, {}}}},
    {"only the other side's library", "M(\"server=/s.so\")\n", CSS_E_NOLIB, {}},
    {"blanks around a key go, blanks after = stay", "M(\" Client = /c.so ,server=/s.so\")\n", 0,
     {{"M", " /c.so ", nullptr, nullptr, {}}}},
    {"identifier of 40 characters keeps 31", kLong40 + "(\"/a.so\")\n", 0,
     {{kLong40.substr(0, 31), "/a.so", nullptr, nullptr, {}}}},
    {"four strings", "A(\"/a\", \"b\", \"c\", \"d\")\n", CSS_E_SYNTAX, {}},
    {"empty parentheses", "A()\n", CSS_E_NOLIB, {}},
    {"a comma before the closing parenthesis", "A(\"/a.so\",)\n", CSS_E_SYNTAX, {}},
    {"a comma alone in the parentheses", "A(,)\n", CSS_E_SYNTAX, {}},
    {"missing closing parenthesis", "A(\"/a.so\"\n", CSS_E_SYNTAX, {}},
    {"a string where a name must be", "\"x\"(\"/a.so\")\n", CSS_E_SYNTAX, {}},
    {"a character outside the grammar", "A(\"/a.so\") ; B\n", CSS_E_SYNTAX, {}},
    {"a name after an entry must be defined", "A(\"/a.so\"), A\n", CSS_E_REDEFINED, {}},
    {"line longer than 1023 characters", "A(\"/" + std::string(1100, 'a') + "\")\n", CSS_E_SYNTAX, {}},
    {"line of 1023 characters", "A(\"/" + std::string(1023 - 6, 'a') + "\")\n", 0,
     {{"A", nullptr, nullptr, nullptr, {}}}},
    {"a cascade listing itself", "A(\"/a.so\")\nC A, C\n", CSS_E_SELFCASCADE, {}},
    {"carriage returns end lines", "A(\"/a.so\")\r\n", 0, {{"A", "/a.so", nullptr, nullptr, {}}}},
};

TEST(CssConfig, GrammarTable)
{
    for (const ConfigCase &c : kCases) {
        SCOPED_TRACE(c.title);
        // The file exists only while this constructor runs, so the descriptors checked below must
        // not depend on it any more.
        Library lib(c.text);
        ASSERT_EQ(lib.code, c.code) << lib.st.text;
        // A refused file must leave no context behind, and with none there are no descriptors to
        // compare.
        if (c.code != 0) {
            EXPECT_EQ(lib.ctx, nullptr);
            continue;
        }
        // Fatal on purpose: a wrong count would make the index loop compare the wrong entries or
        // run past the last one.
        ASSERT_EQ(css_descr_count(lib.ctx), static_cast<int>(c.descrs.size()));
        for (size_t i = 0; i < c.descrs.size(); ++i) {
            css_descr_view v{};
            ASSERT_EQ(css_descr_at(lib.ctx, static_cast<int>(i), &v), 0);
            const Expected &e = c.descrs[i];
            EXPECT_EQ(v.name, e.name);
            if (e.library != nullptr) {
                EXPECT_EQ(text(v.library), e.library);
            }
            EXPECT_EQ(text(v.global_params), text(e.global));
            EXPECT_EQ(text(v.conn_params), text(e.conn));
            // Members are compared by position, so the count has to agree before they are asked
            // for by index.
            ASSERT_EQ(v.members, static_cast<int>(e.members.size()));
            for (size_t m = 0; m < e.members.size(); ++m)
                EXPECT_EQ(text(css_descr_member(lib.ctx, static_cast<int>(i), static_cast<int>(m))), e.members[m]);
        }
    }
}

TEST(CssConfig, ServerSideTakesTheServerLibrary)
{
    // The kind has to be set before the Library is built, because the library for this side is
    // chosen while the file is read. With no kind set, the same text gives /c/x.so in the grammar
    // table.
    css_set_caller_kind("server");
    Library lib("M(\"client=/c/x.so, server=/s/x.so\")\n");
    // Put back before the first assertion: a failing ASSERT returns at once and would leave the
    // server kind set for the tests that follow.
    css_set_caller_kind(nullptr);
    ASSERT_EQ(lib.code, 0);
    css_descr_view v{};
    ASSERT_EQ(css_descr_at(lib.ctx, 0, &v), 0);
    EXPECT_STREQ(v.library, "/s/x.so");
}

TEST(CssConfig, UnknownCallerKindIsAnAllocationFailure)
{
    css_set_caller_kind("other");
    // The entry is valid and names no side, so the failure can come from the caller kind alone.
    Library lib("M(\"/x.so\")\n");
    css_set_caller_kind(nullptr);
    EXPECT_EQ(lib.code, CSS_E_NOMEM);
}

TEST(CssConfig, FileLinesThroughTheFileOperations)
{
    // The index of each line's last character once newlines and carriage returns are gone; a line
    // longer than 1023 characters is refused whole; -1 at the end.
    csstest::ConfigFile file("\nx\nab\r\n" + std::string(1024, 'y') + "\nlast");
    css_file_ops io{};
    cssio_init(&io);
    EXPECT_EQ(io.open("/nonexistent/concsm.cfg"), nullptr);
    void *handle = io.open(file.path().c_str());
    ASSERT_NE(handle, nullptr);
    // Larger than the 1024 characters of the long line, so that its refusal shows the limit on
    // lines and not a full buffer.
    char line[2048];
    // An empty line and a line of one character both give 0, so the result alone can't tell them
    // apart; this agrees with the table's rows where a single letter is skipped. "ab" gives 1 with
    // its carriage return and newline removed, the 1024 y's give -2, and "last" gives 3 without a
    // closing newline.
    const int expected[] = {0, 0, 1, -2, 3, -1};
    for (const int result : expected)
        EXPECT_EQ(io.read_line(handle, line, sizeof line), result);
    // Checked after the call that returned -1: reaching the end must leave the previous line in
    // the buffer.
    EXPECT_STREQ(line, "last");
    EXPECT_EQ(io.close(handle), 0);
}

// A path that names no file, or a directory (which would read as an empty configuration), is refused.
TEST(CssConfig, MissingFileOrDirectoryNamesThePath)
{
    const std::string directory = ::testing::TempDir();
    // The first element is spelled as a std::string so that both have one type, which the loop's
    // braced list needs.
    for (const std::string &path : {std::string("/nonexistent/concsm.cfg"), directory}) {
        csslibctx *ctx = nullptr;
        css_status st{};
        EXPECT_EQ(css_init(&ctx, path.c_str(), &st), -1) << path;
        EXPECT_EQ(st.code, CSS_E_OPEN) << path;
        EXPECT_EQ(std::string(st.text), path);
        EXPECT_EQ(ctx, nullptr);
    }
}

TEST(CssConfig, FindIgnoresCase)
{
    Library lib("Auth(\"/a.so\")\n");
    ASSERT_EQ(lib.code, 0);
    EXPECT_NE(css_find_csm_descr(lib.ctx, "AUTH"), nullptr);
    // A leading part of a name is no match; the whole name has to agree.
    EXPECT_EQ(css_find_csm_descr(lib.ctx, "AUT"), nullptr);
}

TEST(CssConfig, ErrorTexts)
{
    css_status st{};
    // The result is always -1 here, the same value css_init returns on failure. The arguments
    // after the code depend on it: a number for CSS_E_PARSE, a name and a number for CSS_E_RESULT,
    // a number and a name for CSS_E_VERSION.
    EXPECT_EQ(css_err(&st, CSS_E_PARSE, -7L), -1);
    EXPECT_STREQ(st.text, "-7");
    css_err(&st, CSS_E_RESULT, "XOR", 9L);
    EXPECT_STREQ(st.text, "XOR : 9");
    css_err(&st, CSS_E_VERSION, 2L, "BAD");
    EXPECT_STREQ(st.text, "2: BAD");
    // A code of 0 would read as success, so it is recorded as CSS_E_CASCADE, and the text keeps
    // the 0 that was passed.
    css_err(&st, 0);
    EXPECT_EQ(st.code, CSS_E_CASCADE);
    EXPECT_STREQ(st.text, "0");
    css_err(&st, CSS_E_CASCADE);
    EXPECT_STREQ(st.text, "-14500");
    // A module's own status is carried over in two ways: -5020 becomes CSM_E_OTHER with the
    // original number kept in modcode, while -5008 further down stays the status code itself. The
    // system error and the text are copied along.
    csm_status module{};
    module.code = -5020;
    module.oserr = 4;
    std::snprintf(module.text, sizeof module.text, "refused");
    css_csm_err(&st, &module);
    EXPECT_EQ(st.code, CSM_E_OTHER);
    EXPECT_EQ(st.modcode, -5020);
    EXPECT_EQ(st.oserr, 4);
    EXPECT_STREQ(st.text, "refused");
    module.code = -5008;
    css_csm_err(&st, &module);
    EXPECT_EQ(st.code, -5008);
}

}  // namespace

// The tree's sample file defines no module, and the module entries its comments show, taken out of the
// comments, read as the entries they describe.
TEST(CssConfig, SampleFileReadsAndItsDocumentedEntryIsValid)
{
    std::ifstream in(TSN_SAMPLE_CONCSM);
    ASSERT_TRUE(in.good()) << TSN_SAMPLE_CONCSM;
    std::stringstream whole;
    whole << in.rdbuf();
    Library sample(whole.str());
    ASSERT_EQ(sample.code, 0) << sample.st.text;
    EXPECT_EQ(css_descr_count(sample.ctx), 0);

    // The documented lines are the indented ones that hold an entry's parentheses.
    std::string documented;
    std::istringstream lines(whole.str());
    for (std::string line; std::getline(lines, line);) {
        // rfind with position 0 tests whether the line starts with "#" and three blanks, which
        // passes over prose set closer to the mark. Dropping the first character leaves the blanks
        // in place, so the entries are read with leading blanks.
        if (line.rfind("#   ", 0) == 0 && line.find("(\"") != std::string::npos)
            documented += line.substr(1) + "\n";
    }
    // Text without entries reads without error, as the sample itself does, so finding no
    // documented line is reported here.
    ASSERT_NE(documented, "");
    Library entry(documented);
    ASSERT_EQ(entry.code, 0) << entry.st.text << "\n" << documented;
    // The form line and the example both read as what they show.
    ASSERT_EQ(css_descr_count(entry.ctx), 2);
    const Expected expected[] = {
        {"NAME", "library", "global parameters", "connection parameters", {}},
        {"SCRAMBLE", "lib/csm/scramble.so", "key=42", nullptr, {}},
    };
    for (int i = 0; i < 2; ++i) {
        css_descr_view v{};
        ASSERT_EQ(css_descr_at(entry.ctx, i, &v), 0);
        EXPECT_EQ(text(v.name), expected[i].name);
        // No null check as in the grammar table: both documented entries must name a library.
        EXPECT_EQ(text(v.library), expected[i].library);
        EXPECT_EQ(text(v.global_params), text(expected[i].global));
        EXPECT_EQ(text(v.conn_params), text(expected[i].conn));
        EXPECT_EQ(v.members, 0);
    }
}
