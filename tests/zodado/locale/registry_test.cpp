// Code-set registry and locale specifications: the built-in table, registry files, and file names.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zodado/gllocale.h"
#include "zodado/locale/lcoformat.h"
#include "zodado/names/registry.h"
#include "zodado/names/registry_memo.h"

namespace {

// Checks code-set lookups, the rewriting of locale specifications and the making of file names by
// calling the library and comparing numbers, strings and error codes. Results come back in caller
// buffers, error codes through a one-word object cast to the library's locale type. The registry
// cache is shared by the whole process, so tests either fill it first and look names up with a
// null path, or free it first and pass a file path. Files with chosen texts come from a
// scratch-file helper, and the last registry test compares two readers of the same text field by
// field.
struct ErrorWord {
    int error = 0;
};
// The cast gives the library an object that is one int long, so it fits only calls that touch
// nothing of the locale but its leading error word.
gl_locale_obj *holder(ErrorWord &w) { return reinterpret_cast<gl_locale_obj *>(&w); }

// A registry file in a scratch directory, removed at the end.
class RegistryFile {
public:
    explicit RegistryFile(const std::string &text)
    {
        // mkstemp writes the chosen name over the X's, so the pattern must be a writable array and
        // is copied into path_ only after the call.
        char pattern[] = "/tmp/tsn_registry_XXXXXX";
        const int fd = mkstemp(pattern);
        path_ = pattern;
        if (fd >= 0) {
            (void)!write(fd, text.data(), text.size());
            close(fd);
        }
    }
    ~RegistryFile() { unlink(path_.c_str()); }
    const char *path() const { return path_.c_str(); }

private:
    std::string path_;
};

// Fills the cache with the built-in table before each test, so the bodies can pass a null registry
// path.
class BuiltInRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        ErrorWord w;
        // The path does not exist, so caching reports error 15 and falls back to the built-in
        // table. Error 15 is the expected outcome here, and a different code ends the test before
        // its body runs.
        gl_cache_registry(holder(w), "/nonexistent/registry");
        ASSERT_EQ(w.error, 15);
    }
    // The cache outlives a test, so it is dropped here; otherwise later tests that read registry
    // files would start with it set.
    void TearDown() override { gl_free_registry_cache(); }
};

TEST_F(BuiltInRegistry, HoldsEveryCannedName)
{
    // The table ends at a row with a null name. Looking each row up by its own name also shows
    // that no earlier row with the same name gives another number.
    int rows = 0;
    for (const gl_registry_row *r = rir_canned_registry; r->name != nullptr; ++r, ++rows) {
        ErrorWord w;
        EXPECT_EQ(gl_cs_name2cs_num(holder(w), r->name, nullptr), r->number) << r->name;
    }
    // Pins the table's size: adding or removing a row means changing this count too.
    EXPECT_EQ(rows, 123);
    // Names match whatever their case, and a decimal number such as "819" is accepted as a name
    // for itself.
    struct {
        const char *name;
        int number;
    } aliases[] = {{"LATIN-1", 819}, {"c", 819}, {"ccsid28709", 29709}, {"tchhstexsbcs", 28709},
                   {"csid933", 933}, {"utf8", 57372}, {"Shift-JIS", 57350}, {"819", 819}};
    for (const auto &a : aliases) {
        ErrorWord w;
        EXPECT_EQ(gl_cs_name2cs_num(holder(w), a.name, nullptr), a.number) << a.name;
    }
}

TEST_F(BuiltInRegistry, GivesNumbersOfSpecifications)
{
    // A list is accepted here with a closing " ; " and refused without it. Its categories may
    // spell the code set differently as long as the number agrees: 8859-1 and latin-1 both give
    // 819. A repeated category, or 8859-1 beside sjis, gives error 7.
    struct Case {
        const char *spec;
        int number;
        int error;
    } cases[] = {
        {"EN_us.LATIN-1", 819, 0},
        {"en_US.819", 819, 0},
        {"en_US.70000", GL_CS_UNKNOWN, 7},
        {"utf8", 57372, 0},
        {"GL_CTYPE = en_US.8859-1 ; GL_COLLATE = en_US.latin-1 ; ", 819, 0},
        {"GL_CTYPE = en_US.8859-1 ; GL_COLLATE = en_US.latin-1", GL_CS_UNKNOWN, 7},
        {"GL_CTYPE = en_US.8859-1 ; GL_CTYPE = en_US.8859-1 ; ", GL_CS_UNKNOWN, 7},
        {"GL_CTYPE = en_US.8859-1 ; GL_TIME = ja_JP.sjis ; ", GL_CS_UNKNOWN, 7},
        {"en_US.nosuchset", GL_CS_UNKNOWN, 7},
    };
    for (const Case &c : cases) {
        // A new error word for each case keeps an earlier 7 from being taken for this case's
        // result.
        ErrorWord w;
        EXPECT_EQ(gl_lc_spec2cs_num(holder(w), c.spec, nullptr), c.number) << c.spec;
        EXPECT_EQ(w.error, c.error) << c.spec;
    }
}

TEST_F(BuiltInRegistry, MakesFileNames)
{
    // The name is the locale in lower case, a slash, the code-set number as four hex digits, the
    // modifier and ".lco". For ja_JP.sjis@mod1 the number is 57350 = 0xE006, giving
    // ja_jp/e006mod1.lco. A modifier of four characters passes and one of five is refused. Unlike
    // the number lookup above, this call takes a list without the closing separator.
    struct Case {
        const char *spec;
        const char *name; // nullptr: error 7
    } cases[] = {
        {"EN_us.LATIN-1", "en_us/0333.lco"},
        {"ja_JP.sjis@mod1", "ja_jp/e006mod1.lco"},
        {"de_DE.8859-1@euro", "de_de/0333euro.lco"},
        {"de_DE.8859-1@euro1", nullptr},
        {"de_DE.abcdefghijklmnopqrstuv", nullptr}, // 22 characters
        {"GL_CTYPE = en_US.8859-1 ; GL_COLLATE = en_US.latin-1",
         "GL_CTYPE = en_us/0333.lco ; GL_COLLATE = en_us/0333.lco"},
        {"en_US.8859-1 x", nullptr},
    };
    for (const Case &c : cases) {
        ErrorWord w;
        char out[256] = {};
        const int rc = gl_lc_spec2lc_fname(holder(w), c.spec, out, nullptr, nullptr);
        if (c.name == nullptr) {
            EXPECT_EQ(rc, -1) << c.spec;
            EXPECT_EQ(w.error, 7) << c.spec;
        } else {
            EXPECT_EQ(rc, 0) << c.spec;
            EXPECT_STREQ(out, c.name);
        }
    }
    char out[256];
    ErrorWord w;
    ASSERT_EQ(gl_lc_spec2lc_fname(holder(w), "en_US.utf8", out, nullptr, "/x"), 0);
    // The byte 0xFF stands between the directory and the name. The literal is split after \xFF
    // because a hex escape runs on through following hex digits and would swallow the "e" of
    // "en_us".
    EXPECT_EQ(std::string(out), std::string("/x\xFF") + "en_us/e01c.lco");
    // A conversion's file name joins both numbers in argument order, four hex digits each: 819 =
    // 0x0333 and 57372 = 0xE01C.
    gl_cs_nums2cv_fname(holder(w), 819, 57372, out, nullptr);
    EXPECT_STREQ(out, "0333e01c.cvo");
    gl_cs_nums2cv_fname(holder(w), 819, 57372, out, "/x");
    EXPECT_EQ(std::string(out), std::string("/x\xFF") + "0333e01c.cvo");
}

TEST_F(BuiltInRegistry, NamesMessageDirectories)
{
    // Sixteen bytes are enough: "en_us/0333" takes ten characters and the closing zero.
    char out[16];
    ErrorWord w;
    ASSERT_EQ(gl_lc_spec2msg_dname(holder(w), "en_US.8859-1", out, nullptr, nullptr), 0);
    EXPECT_STREQ(out, "en_us/0333");
    // In a list the GL_MESSAGES entry decides the directory: GL_CTYPE says en_US here, yet the
    // result is de_de.
    ASSERT_EQ(gl_lc_spec2msg_dname(holder(w), "GL_CTYPE = en_US.utf8 ; GL_MESSAGES = de_DE.utf8 ; ", out,
                                   nullptr, nullptr),
              0);
    EXPECT_STREQ(out, "de_de/e01c");
    // A list without GL_MESSAGES is refused; the locale of GL_CTYPE is not used in its place.
    EXPECT_EQ(gl_lc_spec2msg_dname(holder(w), "GL_CTYPE = en_US.utf8 ; ", out, nullptr, nullptr), -1);
    EXPECT_EQ(w.error, 7);
}

TEST(RegistryFile, CachesEntriesOrFallsBackToTheBuiltInTable)
{
    // Error 11 throws away the whole file, good lines included: in the second case myset was well
    // formed but is unknown afterwards, because the built-in table took over. A number above 16
    // bits is cut, not refused: 70000 becomes 4464. A name that is too long ends the reading
    // without an error, so "later" is never reached.
    struct Case {
        const char *text;
        int error;          // left by caching
        const char *name;   // looked up afterwards
        int number;
    } cases[] = {
        {"# a comment\nmyset 4711 trailing words\nUTF8 57372\n", 0, "myset", 4711},
        {"myset 4711\nutf8 57372", 11, "myset", GL_CS_UNKNOWN},  // no newline after the last number
        {"myset 4711\nutf8 57372 ", 0, "utf8", 57372},
        {"myset 57344\n", 11, "utf8", 57372},                    // 0xE000 is no number
        {"myset 70000\n", 0, "myset", 70000 & 0xFFFF},
        {"abcdefghijklmnopqrstuvw 5\nlater 6\n", 0, "later", GL_CS_UNKNOWN}, // 22 characters end the file
    };
    for (const Case &c : cases) {
        RegistryFile file(c.text);
        ErrorWord w;
        gl_cache_registry(holder(w), file.path());
        EXPECT_EQ(w.error, c.error) << c.text;
        // The lookup gets its own error word, so the caching error checked above cannot mix with
        // it.
        ErrorWord lookup;
        EXPECT_EQ(gl_cs_name2cs_num(holder(lookup), c.name, nullptr), c.number) << c.text;
        // Freed in each round so that the next case starts without this one's entries.
        gl_free_registry_cache();
    }
}

TEST(RegistryFile, IsReadAfreshWithoutACache)
{
    // With no cache set, the lookups below must read the file whose path they are given.
    gl_free_registry_cache();
    RegistryFile file("alpha 10\nbeta 20\n");
    ErrorWord w;
    EXPECT_EQ(gl_cs_name2cs_num(holder(w), "BETA", file.path()), 20);
    EXPECT_EQ(gl_cs_name2cs_num(holder(w), "gamma", file.path()), GL_CS_UNKNOWN);
    EXPECT_EQ(w.error, 7);
    ErrorWord missing;
    // Even a plain number fails with error 15 when the registry file cannot be opened, although
    // "819" names itself once a file has been read.
    EXPECT_EQ(gl_cs_name2cs_num(holder(missing), "819", "/nonexistent/registry"), GL_CS_UNKNOWN);
    EXPECT_EQ(missing.error, 15);
}

// Each lookup without a cache gives what the file's text says, the first time and again (the process
// keeps what each text holds), and a file rewritten with the same size gives its new numbers.
TEST(RegistryFile, LookupsWithoutACacheFollowTheFileText)
{
    // A lookup that reaches a clean end without a match gives 7, one that meets malformed text on
    // its way gives 11. In the fifth case the line "alpha" is passed over, "10" matches as a name
    // and "beta" is no number, hence 11. It also shows that the file is searched before a number
    // is taken to name itself, or the answer would be 10.
    struct Case {
        const char *text;
        const char *name;
        int number;
        int error;
    } cases[] = {
        {"alpha 10\nbeta 20\n", "BETA", 20, 0},
        {"alpha 10\nalpha 30\n", "alpha", 10, 0},                // the first line of a name counts
        {"# alpha 5\nalpha 10\n", "alpha", 10, 0},               // comments where a name is expected
        {"alpha\n10\nbeta 20\n", "alpha", 10, 0},                // a number may follow on the next line
        {"alpha\n10\nbeta 20\n", "10", GL_CS_UNKNOWN, 11},       // ... and is a name to a lookup of others
        {"alpha 10\nbeta 20", "beta", GL_CS_UNKNOWN, 11},         // the number runs into the end of the file
        {"alpha 10\nbeta 20", "gamma", GL_CS_UNKNOWN, 11},        // the last line has no newline
        {"alpha x\nbeta 20\n", "alpha", GL_CS_UNKNOWN, 11},      // no number
        {"alpha x\nbeta 20\n", "beta", 20, 0},                    // a bad line of another name is skipped
        {"alpha 10\n", "gamma", GL_CS_UNKNOWN, 7},
        {"alpha 10\n", "819", 819, 0},                             // a number names itself
        {"", "alpha", GL_CS_UNKNOWN, 7},
    };
    gl_free_registry_cache();
    for (const Case &c : cases) {
        RegistryFile file(c.text);
        // The second round asks the same file again, so an answer from a kept reading must equal
        // the first, error code included.
        for (int round = 0; round < 2; ++round) {
            ErrorWord w;
            EXPECT_EQ(gl_cs_name2cs_num(holder(w), c.name, file.path()), c.number) << c.text << " " << c.name;
            EXPECT_EQ(w.error, c.error) << c.text << " " << c.name;
        }
    }
    // Both texts are 17 bytes long, so a kept reading recognised by path and size alone would
    // still answer 20 after the rewrite.
    RegistryFile file("alpha 10\nbeta 20\n");
    ErrorWord w;
    EXPECT_EQ(gl_cs_name2cs_num(holder(w), "beta", file.path()), 20);
    FILE *rewrite = std::fopen(file.path(), "w");
    ASSERT_NE(rewrite, nullptr);
    std::fputs("alpha 10\nbeta 21\n", rewrite);
    // Closing flushes the buffered text; the lookup below would otherwise find the file truncated
    // and empty.
    std::fclose(rewrite);
    EXPECT_EQ(gl_cs_name2cs_num(holder(w), "beta", file.path()), 21);
    EXPECT_EQ(w.error, 0);
}

// Within one load's scope the registry file is read once: a rewrite during the scope is not seen, errors
// of the kept reading still reach each caller, another registry is read as always, and after the scope
// the file's new text counts again.
TEST(RegistryFile, IsReadOncePerLoad)
{
    gl_free_registry_cache();
    RegistryFile file("alpha 10\nbeta 20\nbroken x\n");
    RegistryFile other("beta 40\n");
    // ASSERT_NE needs a function returning void, and on failure it leaves the lambda alone, not
    // the test around it.
    const auto rewrite = [&](const char *text) {
        FILE *out = std::fopen(file.path(), "w");
        ASSERT_NE(out, nullptr);
        std::fputs(text, out);
        std::fclose(out);
    };
    {
        // The scope lasts as long as this object, so it has to be a named variable that lives to
        // the end of the block.
        const gl::registry::ReadingPerLoad load;
        ErrorWord w;
        EXPECT_EQ(gl_cs_name2cs_num(holder(w), "beta", file.path()), 20);
        rewrite("alpha 11\nbeta 21\n");
        {
            // A nested scope shares the outer one's reading, hence 10 and not 11. Its end must not
            // drop that reading, which the next lookup of beta checks by still expecting 20.
            const gl::registry::ReadingPerLoad inner;
            EXPECT_EQ(gl_cs_name2cs_num(holder(w), "alpha", file.path()), 10);
        }
        EXPECT_EQ(gl_cs_name2cs_num(holder(w), "beta", file.path()), 20);
        EXPECT_EQ(w.error, 0);
        // The rewritten file no longer has this line and would give error 7. Error 11 shows that
        // the answer comes from the reading made before the rewrite.
        EXPECT_EQ(gl_cs_name2cs_num(holder(w), "broken", file.path()), GL_CS_UNKNOWN);
        EXPECT_EQ(w.error, 11);
        ErrorWord elsewhere;
        EXPECT_EQ(gl_cs_name2cs_num(holder(elsewhere), "beta", other.path()), 40);
        EXPECT_EQ(elsewhere.error, 0);
    }
    ErrorWord after;
    EXPECT_EQ(gl_cs_name2cs_num(holder(after), "beta", file.path()), 21);
    EXPECT_EQ(after.error, 0);
}

// Setting the cache twice from one text gives the same entries; a malformed text gives the built-in table.
TEST(RegistryFile, CachingTheSameTextAgainGivesTheSameEntries)
{
    RegistryFile good("alpha 10\nbeta 20 trailing words\n");
    RegistryFile bad("alpha 10\nbeta x\n");
    // Good and bad texts alternate without freeing in between, so each caching call must replace
    // what the one before it left.
    for (int round = 0; round < 2; ++round) {
        ErrorWord w;
        gl_cache_registry(holder(w), good.path());
        EXPECT_EQ(w.error, 0);
        EXPECT_EQ(gl_cs_name2cs_num(holder(w), "alpha", nullptr), 10);
        EXPECT_EQ(gl_cs_name2cs_num(holder(w), "beta", nullptr), 20);
        // The file's rows replace the built-in table and are not added to it, so utf8 is unknown
        // while the good file is cached.
        EXPECT_EQ(gl_cs_name2cs_num(holder(w), "utf8", nullptr), GL_CS_UNKNOWN);
        ErrorWord fallback;
        gl_cache_registry(holder(fallback), bad.path());
        EXPECT_EQ(fallback.error, 11);
        EXPECT_EQ(gl_cs_name2cs_num(holder(fallback), "utf8", nullptr), 57372);
        EXPECT_EQ(gl_cs_name2cs_num(holder(fallback), "alpha", nullptr), GL_CS_UNKNOWN);
    }
    gl_free_registry_cache();
}

// Turns rows into text, one per line and in order, so that one comparison covers names, numbers,
// order and the malformed mark, and a failure prints readably: alpha 10 becomes "alpha=10", with
// "!" after it when malformed.
std::string rowsOf(const std::vector<gl::registry::Row> &rows)
{
    std::string out;
    for (const gl::registry::Row &row : rows)
        out += std::string(row.name) + "=" + std::to_string(row.number) + (row.malformed ? "!" : "") + "\n";
    return out;
}

// The reader's one walk gives what its two walks over the whole text give: lookups, their malformed end,
// the cache's rows and its error. Texts where the walks part (a number on a later line than its name), end
// early or meet malformed numbers, and the staged registry with a byte replaced or removed at each place
// of its first lines.
TEST(RegistryFile, OneWalkReadsAsBothWalks)
{
    // Texts with zero bytes are built with an explicit length, since construction from a plain
    // literal would stop at the first zero.
    std::vector<std::string> texts = {
        "",
        "alpha 10\nbeta 20\n",
        "alpha 10\nbeta 20",
        "alpha\n10\nbeta 20\n",
        "alpha 10\nbeta\n\n 20 21\ngamma 30\n",
        "# comment\nalpha 10 words after\n  # indented comment\nbeta 57344\ngamma 5\n",
        "alpha x\nbeta\n20\n",
        "alpha 10\nbeta 70000\n",
        "alpha 10\nthis-name-is-longer-than-the-registry-allows 3\nbeta 4\n",
        "alpha 10\nbeta",
        "alpha 10\nbeta ",
        "\n\n\t alpha\t10\r\nbeta\v20\f\n",
        std::string("alpha\0 10\nbeta 20\n", 18),
        std::string("alpha 1\0 0\nbeta 2", 18),
        std::string("\0", 1),
        "abcdefghijklmnopqrstu 7\nbeta 8\n",
        "abcdefghijklmnopqrstuv 7\nbeta 8\n",
        "beta 8\nabcdefghijklmnopqrstu",
        "\x80\xff 5\n\x7f\x01 6\nAlPhA 7\n",
        "alpha 10\n#",
        "alpha 10\n  # no newline after this comment",
        "alpha 99999999999 tail\n",
    };
    // Without the variable the path starts at the root directory. A file that cannot be opened
    // leaves the text empty and fails the size check below.
    const char *root = std::getenv("RIRAVAROVIR");
    std::ifstream in(std::string(root != nullptr ? root : "") + "/rir/cm3/registry", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string staged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // More than 600 bytes are required so that the head taken below is a full 600 bytes long.
    ASSERT_GT(staged.size(), 600u);
    texts.push_back(staged);
    const std::string head = staged.substr(0, 600);
    for (size_t at = 0; at < head.size(); ++at) {
        // Each byte can split a line or a name, spoil a number, start a comment or change a digit.
        // With the removal below that makes six variants per place, 3600 texts in all.
        for (char replaced : {'\n', ' ', 'x', '#', '7'}) {
            std::string text = head;
            text[at] = replaced;
            texts.push_back(text);
        }
        // Removing a byte can join what it kept apart: without a newline, two lines become one.
        texts.push_back(head.substr(0, at) + head.substr(at + 1));
    }
    for (const std::string &text : texts) {
        gl::registry::FileReading one;
        gl::registry::FileReading each;
        gl::registry::readText(text, one);
        // The walker that goes over the text separately for each purpose is the reference for the
        // single walk.
        gl::registry::readTextWalkingEach(text, each);
        // These checks stop at the first text that differs, since one cause would otherwise show
        // up in a great many of the variants.
        ASSERT_EQ(rowsOf(one.lookups), rowsOf(each.lookups)) << text;
        ASSERT_EQ(one.lookupsEndMalformed, each.lookupsEndMalformed) << text;
        ASSERT_EQ(rowsOf(one.cached), rowsOf(each.cached)) << text;
        ASSERT_EQ(one.cacheError, each.cacheError) << text;
    }
}

} // namespace

namespace {

// Six categories with mixed case, three different locales, one modifier and no closing separator,
// so each conversion below has something to change or refuse.
const char *kSixUtf8 = "GL_CTYPE = en_US.utf8 ; GL_COLLATE = en_US.UTF8 ; GL_NUMERIC = de_DE.utf8 ; "
                       "GL_MONETARY = en_US.utf8 ; GL_TIME = en_US.utf8 ; GL_MESSAGES = FR_fr.utf8@euro";

TEST_F(BuiltInRegistry, RewritesBetweenFormsOfASpecification)
{
    char out[512];
    ErrorWord w;
    // The normal form writes the locale as ll_TT and the code set as its number.
    ASSERT_EQ(_gl_lc_short_spec2lc_short_norm(holder(w), "en_us.latin-1", out, nullptr), 0);
    EXPECT_STREQ(out, "en_US.819");
    // The list is accepted without a closing separator, but its normal form ends with one.
    ASSERT_EQ(gl_lc_spec2lc_norm(holder(w), kSixUtf8, out, nullptr), 0);
    EXPECT_STREQ(out, "GL_CTYPE = en_US.57372 ; GL_COLLATE = en_US.57372 ; GL_NUMERIC = de_DE.57372 ; "
                      "GL_MONETARY = en_US.57372 ; GL_TIME = en_US.57372 ; GL_MESSAGES = fr_FR.57372@euro ; ");
    // The long form repeats the short one for all six categories in lower case. It keeps the code
    // set's name and adds no closing separator.
    ASSERT_EQ(gl_lc_short2lc_long(holder(w), "EN_US.UTF8", out, nullptr), 0);
    EXPECT_STREQ(out, "GL_CTYPE = en_us.utf8 ; GL_COLLATE = en_us.utf8 ; GL_NUMERIC = en_us.utf8 ; "
                      "GL_MONETARY = en_us.utf8 ; GL_TIME = en_us.utf8 ; GL_MESSAGES = en_us.utf8");
    ASSERT_EQ(gl_lc_spec2category(holder(w), kSixUtf8, GL_LC_MESSAGES, out, nullptr), 0);
    EXPECT_STREQ(out, "fr_fr.utf8@euro");
    ASSERT_EQ(gl_lc_spec2category(holder(w), kSixUtf8, GL_LC_NUMERIC, out, nullptr), 0);
    EXPECT_STREQ(out, "de_de.utf8");
    // Both halves of the buffer are in use, so input and output do not overlap. The long form of
    // de_de.utf8 takes 150 characters and fits in 256 bytes.
    ASSERT_EQ(gl_lc_short2lc_long(holder(w), out, out + 256, nullptr), 0);
    ASSERT_EQ(gl_lc_spec2lc_short(holder(w), out + 256, out, nullptr), 0);
    EXPECT_STREQ(out, "de_de.utf8");
    EXPECT_EQ(gl_is_lc_spec(holder(w), kSixUtf8), 0);

    // Lambdas without captures convert to one plain function pointer type, which lets calls with
    // different parameters share the table. The short form is refused for kSixUtf8 because its
    // categories differ, and the normal form for a list with two of the six categories.
    struct Refused {
        int (*call)(gl_locale_obj *, const char *, char *);
        const char *spec;
    } refused[] = {
        {[](gl_locale_obj *l, const char *s, char *o) { return gl_lc_spec2lc_short(l, s, o, nullptr); }, kSixUtf8},
        {[](gl_locale_obj *l, const char *s, char *o) { return gl_lc_short2lc_long(l, s, o, nullptr); },
         "en_US.nosuchset"},
        {[](gl_locale_obj *l, const char *s, char *o) { return gl_lc_spec2lc_norm(l, s, o, nullptr); },
         "GL_CTYPE = en_US.utf8 ; GL_COLLATE = en_US.utf8 ; "},
        {[](gl_locale_obj *l, const char *s, char *) { return gl_is_lc_spec(l, s); }, "en_US.utf8"},
        {[](gl_locale_obj *l, const char *s, char *) { return gl_is_lc_spec(l, s); },
         "GL_CTYPE = en_US ; GL_CTYPE = en_US"},
    };
    for (const Refused &r : refused) {
        // The word is shared by the cases, so it is cleared first; a 7 left by the case before
        // would otherwise satisfy the check.
        w.error = 0;
        EXPECT_EQ(r.call(holder(w), r.spec, out), -1) << r.spec;
        EXPECT_EQ(w.error, 7) << r.spec;
    }
}

TEST_F(BuiltInRegistry, TurnsLocaleFileNamesBackIntoSpecifications)
{
    char pattern[] = "/tmp/tsn_lcfiles_XXXXXX";
    const std::string dir = mkdtemp(pattern);
    // The files are empty, so the specification can only come from their names: 0333 is 819, and
    // e01cx is 57372 with the modifier x.
    std::system(("mkdir -p " + dir + "/en_us && touch " + dir + "/en_us/0333.lco " + dir + "/en_us/e01cx.lco").c_str());
    const std::string list = "GL_CTYPE = en_us/0333.lco ; GL_COLLATE = en_us/0333.lco ; GL_NUMERIC = en_us/0333.lco ; "
                             "GL_MONETARY = en_us/0333.lco ; GL_TIME = en_us/0333.lco ; GL_MESSAGES = en_us/e01cx.lco";
    char out[512];
    ErrorWord w;
    ASSERT_EQ(gl_lc_fname2lc_spec(holder(w), list.c_str(), out, dir.c_str()), 0);
    EXPECT_STREQ(out, "GL_CTYPE = en_us.819 ; GL_COLLATE = en_us.819 ; GL_NUMERIC = en_us.819 ; "
                      "GL_MONETARY = en_us.819 ; GL_TIME = en_us.819 ; GL_MESSAGES = en_us.57372@x");
    std::system(("rm -rf " + dir).c_str());
    // The same call fails with error 15 once the files are gone: they must exist even though their
    // names alone give the answer.
    EXPECT_EQ(gl_lc_fname2lc_spec(holder(w), list.c_str(), out, dir.c_str()), -1);
    EXPECT_EQ(w.error, 15);
}

} // namespace
