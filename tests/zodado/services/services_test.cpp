// The library's services: replaceable slots, the dynamic loader wrapper, the data-file search, the log,
// the token readers, locale names in pieces and character descriptors.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "tests/zodado/stream_fixture.h"
#include "zodado/services/extfunc.h"
#include "zodado/gllocale.h"
#include "zodado/services/libsvc.h"

namespace {

// Calls the service layer through its C entry points, passing a struct of one int where a locale
// object is expected and reading the error number back from it. A slot registered through one
// object also serves calls that carry no object, so the slot tests register null to put the
// default back before they end. The search tests build a scratch tree in which each file holds its
// own relative path, so that the text read tells which file was opened. Tests that change the
// current directory or the log switch fork, act in the child and check rir.log in the parent after
// waitpid.
struct ErrorWord {
    // Has to stay the first member: the library takes the object's address as the address of its
    // error word, which the first slot test checks.
    int error = 0;
};

int mallocCalls = 0;
// Forwards to std::malloc, so a block obtained here can go to the standard free while the free
// slot keeps its default.
void *countingMalloc(size_t size)
{
    ++mallocCalls;
    return std::malloc(size);
}

// Running totals that nothing resets: the cookie test expects 1 and 1 after its first counted
// search and the same after the next one, which must bypass the slots.
int serviceOpens = 0;
int serviceCloses = 0;
FILE *countingFopen(const char *path, const char *mode)
{
    ++serviceOpens;
    return std::fopen(path, mode);
}
int countingFclose(FILE *file)
{
    ++serviceCloses;
    return std::fclose(file);
}

// An array with static storage, because the slot's routine hands out a writable char pointer that
// must stay valid after the call.
char fixedValue[] = "from-the-slot";
char *fixedGetenv(const char *) { return fixedValue; }

TEST(ServiceSlots, RegisteredSlotServesWhileOthersKeepTheirDefaults)
{
    ErrorWord w;
    EXPECT_EQ(_gl_ext_errno(&w), &w.error);
    ASSERT_EQ(gl_setextfunc(&w, GL_EXT_MALLOC, reinterpret_cast<gl_ext_func>(countingMalloc)), 0);
    // Zeroed after the registration, so that only the allocation on the next line is counted.
    mallocCalls = 0;
    void *block = _gl_ext_malloc(16);
    EXPECT_EQ(mallocCalls, 1);
    _gl_ext_free(block); // still the standard free
    ASSERT_EQ(gl_setextfunc(&w, GL_EXT_MALLOC, nullptr), 0);
    block = _gl_ext_malloc(16);
    // Still 1 after a second allocation, which shows that the null registration brought the
    // default back.
    EXPECT_EQ(mallocCalls, 1);
    _gl_ext_free(block);

    ASSERT_EQ(gl_setextfunc(&w, GL_EXT_GETENV, reinterpret_cast<gl_ext_func>(fixedGetenv)), 0);
    EXPECT_STREQ(_gl_ext_getenv("HOME"), "from-the-slot");
    ASSERT_EQ(gl_setextfunc(&w, GL_EXT_GETENV, nullptr), 0);
    // Compared with the real environment instead of a literal; EXPECT_STREQ also accepts two null
    // pointers, so an unset HOME passes.
    EXPECT_STREQ(_gl_ext_getenv("HOME"), std::getenv("HOME"));

    for (int slot : {20, -1}) {
        // Cleared on each pass, so the 9 seen for -1 cannot be the one left by slot 20.
        w.error = 0;
        EXPECT_EQ(gl_setextfunc(&w, slot, nullptr), -1);
        EXPECT_EQ(w.error, 9);
    }
}

// The two seek routines behave alike and differ only in being declared or not, so the library can
// tell them apart by address alone.
int undeclaredSeek(FILE *stream, long offset, int whence) { return std::fseek(stream, offset, whence); }
int declaredSeek(FILE *stream, long offset, int whence) { return std::fseek(stream, offset, whence); }

// File reading counts as plain while every reading slot holds its default or a routine declared to read
// files unchanged, whichever changes first: a slot or a declaration.
TEST(ServiceSlots, FileReadingIsPlainWhileEachReaderIsTheDefaultOrDeclared)
{
    // Installs the routine and returns the verdict at once; null installs the default.
    const auto seek = [](int (*routine)(FILE *, long, int)) {
        _gl_set_ext_funcptr(GL_EXT_FSEEK, reinterpret_cast<gl_ext_func>(routine));
        return _gl_file_reading_plain();
    };
    EXPECT_EQ(seek(nullptr), 1);
    EXPECT_EQ(seek(undeclaredSeek), 0);
    EXPECT_EQ(seek(declaredSeek), 0);
    // Declared while it already sits in the slot: the verdict must turn from 0 to 1 without the
    // slot being set again.
    ASSERT_EQ(_gl_declare_plain_reader(reinterpret_cast<gl_ext_func>(declaredSeek)), 0);
    EXPECT_EQ(_gl_file_reading_plain(), 1);
    // Declaring one routine vouches for no other, so changing the slot takes the verdict back to
    // 0.
    EXPECT_EQ(seek(undeclaredSeek), 0);
    // A slot that reads no file leaves the readers as they are.
    _gl_set_ext_funcptr(GL_EXT_MALLOC, reinterpret_cast<gl_ext_func>(countingMalloc));
    EXPECT_EQ(_gl_file_reading_plain(), 0);
    _gl_set_ext_funcptr(GL_EXT_MALLOC, nullptr);
    // The last step also leaves the default seek in place for the tests that follow.
    EXPECT_EQ(seek(nullptr), 1);
}

TEST(ServiceSlots, DefaultDateAndTimeAreTodays)
{
    gl_date date{};
    gl_broken_time now{};
    ASSERT_EQ(_gl_ext_currdate(&date), 0);
    ASSERT_EQ(_gl_ext_currtime(&now), 0);
    // The date counts months from 1 and gives the full year, while the time counts months from 0
    // and years from 1900: March 2031 is 3 and 2031 in one, 2 and 131 in the other.
    EXPECT_EQ(date.month, now.month + 1);
    EXPECT_EQ(date.year, now.year + 1900);
    EXPECT_EQ(now.fraction, 0);
}

TEST(DynamicLoader, KeepsTheLoaderErrorWithTheRecord)
{
    tsnm_dlhandle missing{};
    EXPECT_EQ(tsnm_dlopen(&missing, "/nonexistent/libnothing.so", -99), -1);
    EXPECT_EQ(missing.library, nullptr);
    EXPECT_EQ(missing.error_code, -1);
    ASSERT_NE(missing.error_text, nullptr);
    EXPECT_NE(std::strstr(missing.error_text, "libnothing"), nullptr);
    EXPECT_STREQ(missing.path, "/nonexistent/libnothing.so");
    // Starts as an address no lookup would give, so the check below can tell that a lookup without
    // a library leaves the output untouched.
    void *symbol = &missing;
    EXPECT_EQ(tsnm_dlsym(&missing, &symbol, "x"), -1);
    EXPECT_EQ(missing.error_code, -2);
    EXPECT_STREQ(missing.error_text, "Internal Error");
    EXPECT_EQ(symbol, &missing);
    EXPECT_EQ(tsnm_dlclose(&missing), -1);
    // After the failed close the record still holds its error text and path, and the caller has to
    // release both.
    _gl_ext_free(missing.error_text);
    _gl_ext_free(missing.path);

    tsnm_dlhandle libc{};
    ASSERT_EQ(tsnm_dlopen(&libc, "libc.so.6", -99), 0);
    EXPECT_EQ(tsnm_dlsym(&libc, &symbol, "strlen"), 0);
    EXPECT_NE(symbol, nullptr);
    // With a library loaded, a failed lookup sets the output to null, unlike the lookup on the
    // empty record above.
    EXPECT_EQ(tsnm_dlsym(&libc, &symbol, "no_such_symbol_here"), -1);
    EXPECT_EQ(symbol, nullptr);
    // Opening again on a record that holds a library releases the old one first.
    ASSERT_EQ(tsnm_dlopen(&libc, "libc.so.6", -99), 0);
    ASSERT_EQ(tsnm_dlopen(&libc, "libm.so.6", -99), 0);
    EXPECT_STREQ(libc.path, "libm.so.6");
    EXPECT_EQ(tsnm_dlsym(&libc, &symbol, "cos"), 0);
    EXPECT_EQ(tsnm_dlclose(&libc), 0);
    EXPECT_EQ(libc.path, nullptr);
    // A successful close clears the path itself, but the error text remains the caller's to free.
    _gl_ext_free(libc.error_text);
}

// A scratch installation tree with environment variables set for one test.
class SearchTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/tsn_glsearch_XXXXXX";
        root_ = mkdtemp(pattern);
        // Both values are saved before anything is changed; an inherited GL_PATH is then removed
        // because it would change where the searches look.
        saveEnv("GL_PATH");
        saveEnv("RIRAVAROVIR");
        unsetenv("GL_PATH");
    }
    void TearDown() override
    {
        restoreEnv("GL_PATH", savedGlPath_);
        restoreEnv("RIRAVAROVIR", savedRoot_);
        std::system(("rm -rf " + root_).c_str());
    }
    // Creates the file with its parent directories. The path goes unquoted into a shell command,
    // so relative must hold no blanks or shell characters.
    void file(const std::string &relative)
    {
        const std::string path = root_ + "/" + relative;
        std::system(("mkdir -p $(dirname " + path + ")").c_str());
        std::ofstream(path) << relative;
    }
    // Reads to the end and closes the stream, so the caller must not use or close f afterwards.
    std::string contents(FILE *f)
    {
        std::string text;
        int c;
        while ((c = std::fgetc(f)) != EOF)
            text.push_back(static_cast<char>(c));
        std::fclose(f);
        return text;
    }
    // Stores "\x01" for a variable that is not set, so that restoreEnv can tell it from one set to
    // an empty string. Any name other than GL_PATH lands in savedRoot_.
    void saveEnv(const char *name)
    {
        const char *v = std::getenv(name);
        (std::strcmp(name, "GL_PATH") == 0 ? savedGlPath_ : savedRoot_) = v != nullptr ? v : "\x01";
    }
    static void restoreEnv(const char *name, const std::string &value)
    {
        if (value == "\x01")
            unsetenv(name);
        else
            setenv(name, value.c_str(), 1);
    }
    std::string root_;
    std::string savedGlPath_;
    std::string savedRoot_;
};

TEST_F(SearchTree, TriesTheVersionedThenThePlainDirectory)
{
    setenv("RIRAVAROVIR", root_.c_str(), 1);
    file("rir/lc/en_us/0333.lco");
    ErrorWord w;
    // The directory name is the category with the version appended, then the category alone:
    // rir/lc11 holds nothing yet, so the file comes from rir/lc.
    FILE *f = gl_path_search(reinterpret_cast<gl_locale_obj *>(&w), "en_us/0333.lco", "lc", "11");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(contents(f), "rir/lc/en_us/0333.lco");
    // Now both directories hold the file, and the versioned one must win.
    file("rir/lc11/en_us/0333.lco");
    char *dir = gl_path_search_rpath(nullptr, reinterpret_cast<gl_locale_obj *>(&w), "en_us/0333.lco", "lc", "11");
    ASSERT_NE(dir, nullptr);
    // The returned directory stops before the name searched for: it ends in rir/lc11, without
    // en_us.
    EXPECT_EQ(std::string(dir), root_ + "/rir/lc11");
    _gl_ext_free(dir);
    EXPECT_EQ(gl_path_search(reinterpret_cast<gl_locale_obj *>(&w), "absent.lco", "lc", "11"), nullptr);
    EXPECT_EQ(w.error, 8);
}

// Without RIRAVAROVIR (or in a set-user-id program, which ignores it) the files come from the tree's
// built-in installation prefix, the one the build was configured for.
TEST_F(SearchTree, WithoutARootTheBuiltInPrefixIsSearched)
{
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(root_.c_str()) != 0)
            _exit(2);
        unsetenv("RIRAVAROVIR");
        unsetenv("GLSDEBUG");
        // Makes the library read the log variables again; without it the child could keep the
        // switch state inherited from the parent.
        rir_debug_initialized = 0;
        setenv("GLSLOG", "on", 1);
        ErrorWord w;
        // The child reports by exit code: 0 when the file was not found as expected, 3 when it
        // was, 2 when chdir failed. _exit keeps it from running the parent's exit handlers.
        _exit(gl_path_search(reinterpret_cast<gl_locale_obj *>(&w), "absent.lco", "lc", "11") == nullptr ? 0 : 3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream log(root_ + "/rir.log");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    // The prefix macro is a string literal joined to its neighbours, so a prefix of /opt/x would
    // look for "Could not open: /opt/x/rir/lc11/absent.lco".
    EXPECT_NE(text.find("Could not open: " TSN_TEST_INSTALL_PREFIX "/rir/lc11/absent.lco"), std::string::npos) << text;
}

TEST_F(SearchTree, GlPathEntriesAloneAreSearched)
{
    setenv("RIRAVAROVIR", root_.c_str(), 1);
    file("rir/cm3/registry");
    file("b/registry");
    // Empty entries, leading and in the middle, and the directory a, which does not exist, must
    // not stop the search from reaching b. An entry is used as it stands, with no rir/cm3 added.
    setenv("GL_PATH", ("::" + root_ + "/a::" + root_ + "/b").c_str(), 1);
    ErrorWord w;
    char *dir = gl_path_search_no_ext_rpath(nullptr, reinterpret_cast<gl_locale_obj *>(&w), "registry", "cm", "3");
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(std::string(dir), root_ + "/b");
    // This variant's result is released with std::free, while that of gl_path_search_rpath goes to
    // _gl_ext_free.
    std::free(dir);
    std::system(("rm " + root_ + "/b/registry").c_str());
    // The installation directory is not tried while GL_PATH is set.
    EXPECT_EQ(gl_path_search_no_ext(reinterpret_cast<gl_locale_obj *>(&w), "registry", "cm", "3"), nullptr);
    EXPECT_EQ(w.error, 8);
    // An empty GL_PATH counts as not set, so rir/cm3 under the root is searched again.
    setenv("GL_PATH", "", 1);
    FILE *f = gl_path_search_no_ext(reinterpret_cast<gl_locale_obj *>(&w), "registry", "cm", "3");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
}

TEST_F(SearchTree, OpensCookiePathsAndRefusesALongRoot)
{
    file("x/0333e01c.cvo");
    ErrorWord w;
    // The byte 0xFF takes the place of the last slash, and the search opens x/0333e01c.cvo. The
    // literal is split because the hex escape would otherwise swallow the digits after it.
    const std::string cookie = root_ + "/x\xFF" + "0333e01c.cvo";
    FILE *f = gl_path_search(reinterpret_cast<gl_locale_obj *>(&w), cookie.c_str(), "cv", "9");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(contents(f), "x/0333e01c.cvo");
    const std::string absolute = root_ + "/missing";
    char *dir = gl_path_search_rpath(nullptr, reinterpret_cast<gl_locale_obj *>(&w), absolute.c_str(), "lc", "11");
    EXPECT_EQ(dir, nullptr);
    EXPECT_EQ(w.error, 8);

    // A cookie path is opened and closed through the file functions of the search that was asked.
    ASSERT_EQ(gl_setextfunc(&w, GL_EXT_FOPEN, reinterpret_cast<gl_ext_func>(countingFopen)), 0);
    ASSERT_EQ(gl_setextfunc(&w, GL_EXT_FCLOSE, reinterpret_cast<gl_ext_func>(countingFclose)), 0);
    dir = gl_path_search_rpath(nullptr, reinterpret_cast<gl_locale_obj *>(&w), cookie.c_str(), "cv", "9");
    _gl_ext_free(dir);
    EXPECT_EQ(serviceOpens, 1);
    EXPECT_EQ(serviceCloses, 1);
    // The no_ext variant does not go through the registered file functions, so both counts stay at
    // 1.
    dir = gl_path_search_no_ext_rpath(nullptr, reinterpret_cast<gl_locale_obj *>(&w), cookie.c_str(), "cv", "9");
    std::free(dir);
    EXPECT_EQ(serviceOpens, 1);
    EXPECT_EQ(serviceCloses, 1);
    ASSERT_EQ(gl_setextfunc(&w, GL_EXT_FOPEN, nullptr), 0);
    ASSERT_EQ(gl_setextfunc(&w, GL_EXT_FCLOSE, nullptr), 0);

    setenv("RIRAVAROVIR", std::string(256, 'r').c_str(), 1);
    w.error = 0;
    EXPECT_EQ(gl_path_search(reinterpret_cast<gl_locale_obj *>(&w), "registry", "cm", "3"), nullptr);
    EXPECT_EQ(w.error, 8); // searched, not found
    // One character more than the longest root accepted: even the cookie path that opened above
    // now gives null, and a usable GL_PATH does not help. The error is the same 8 as for a file
    // not found.
    setenv("RIRAVAROVIR", std::string(257, 'r').c_str(), 1);
    setenv("GL_PATH", root_.c_str(), 1);
    w.error = 0;
    EXPECT_EQ(gl_path_search(reinterpret_cast<gl_locale_obj *>(&w), cookie.c_str(), "cv", "9"), nullptr);
    EXPECT_EQ(w.error, 8);
}

TEST(TokenReaders, ReadNumbersWordsAndHex)
{
    TextStream ints("  -12x 007 123456789012345678901234567890123456789012345;");
    // Leading blanks are skipped and reading stops at the first character that does not fit, which
    // stays in the stream: the x is still there for fgetc.
    EXPECT_EQ(_gl_get_int(ints.get()), -12);
    EXPECT_EQ(std::fgetc(ints.get()), 'x');
    // Leading zeros do not mean octal; the number is read as decimal.
    EXPECT_EQ(_gl_get_int(ints.get()), 7);
    EXPECT_EQ(_gl_get_int(ints.get()), 2147483647); // clamped, never undefined
    EXPECT_EQ(ints.rest(), ";");

    TextStream dbl(" 2.5e1x");
    EXPECT_DOUBLE_EQ(_gl_get_dbl(dbl.get()), 25.0);
    EXPECT_EQ(dbl.rest(), "x");

    TextStream hex("00ffAbc1 4g");
    EXPECT_EQ(_gl_get_hex(hex.get(), 8), 0x00ffabc1UL);
    // A width of 0 consumes nothing, so the byte reader still finds the blank and the 4. It skips
    // the blank, takes the single digit and leaves the g.
    EXPECT_EQ(_gl_get_hex(hex.get(), 0), 0UL);
    EXPECT_EQ(_gl_get_hex_byte(hex.get()), 0x04);
    EXPECT_EQ(hex.rest(), "g");

    TextStream words("word next");
    char buf[8];
    // Room for the terminator alone gives an empty string and takes no letter from the stream, so
    // the next call still reads the whole word.
    EXPECT_EQ(_gl_get_str(buf, 1, words.get()), 0);
    EXPECT_STREQ(buf, "");
    _gl_get_str(buf, sizeof buf, words.get());
    EXPECT_STREQ(buf, "word");
    EXPECT_EQ(words.rest(), " next");
}

TEST(LocaleNamePieces, BuildAndSplitNames)
{
    char spec[32];
    ErrorWord w;
    ASSERT_EQ(gl_lc_pieces2lc_spec(reinterpret_cast<gl_locale_obj *>(&w), "en_US", "819", "euro12", spec), 0);
    // The modifier euro12 comes out as euro.
    EXPECT_STREQ(spec, "en_US.819@euro");
    EXPECT_EQ(gl_lc_pieces2lc_spec(reinterpret_cast<gl_locale_obj *>(&w), "en_US", "8859-1", "", spec), -1);
    EXPECT_EQ(w.error, 7);

    // langTerr has room for exactly five characters and the terminator, as in en_US.
    char langTerr[6], codeset[8], modifier[8];
    // The four digits are hexadecimal and come out in decimal: 0333 is 3*256 + 3*16 + 3 = 819.
    // Letter case is normalised, a backslash separates like a slash, and what follows the digits
    // becomes the modifier.
    ASSERT_EQ(gl_lc_fname2lc_pieces(nullptr, "EN_us\\0333x.lco", langTerr, codeset, modifier), 0);
    EXPECT_STREQ(langTerr, "en_US");
    EXPECT_STREQ(codeset, "819");
    EXPECT_STREQ(modifier, "x");
    ASSERT_EQ(gl_lc_fname2lc_pieces(nullptr, "en_us/0333.lco", langTerr, codeset, modifier), 0);
    // The modifier is overwritten with an empty string, not left at the x of the call before.
    EXPECT_STREQ(modifier, "");
    w.error = 0;
    EXPECT_EQ(gl_lc_fname2lc_pieces(reinterpret_cast<gl_locale_obj *>(&w), "en_us.0333.lco", langTerr, codeset,
                                    modifier),
              -1);
    EXPECT_EQ(w.error, 7);
}

TEST(CharacterDescriptors, OffsetCarriesAndBorrows)
{
    gl_desc out{};
    // The first byte is the high one: 01 FF plus 1 carries into it and gives 02 00.
    const gl_desc up{2, {0x01, 0xFF}};
    _gl_desc_offset(&up, 1, &out);
    EXPECT_EQ(out.bytes[0], 0x02);
    EXPECT_EQ(out.bytes[1], 0x00);
    const gl_desc zero{2, {0x00, 0x00}};
    // Going below zero wraps within the descriptor's two bytes, 00 00 minus 1 giving FF FF.
    _gl_desc_offset(&zero, -1, &out);
    EXPECT_EQ(_gl_desc_to_gl_wchar(&out), 0xFFFFu);
    EXPECT_EQ(_gl_desc_eq(&out, &out), 1);
    EXPECT_EQ(_gl_desc_eq(&out, &zero), 0);
    EXPECT_EQ(_gl_digits(0, 10), 1);
    // Zero and negative numbers count as one digit, whatever their size.
    EXPECT_EQ(_gl_digits(-500, 10), 1);
    EXPECT_EQ(_gl_digits(1000, 10), 4);
    EXPECT_EQ(_gl_ipow(3, 4), 81);
    EXPECT_DOUBLE_EQ(_gl_fpow(2.0, -2), 0.25);
}

// The log switch and the file: run in a child, whose switches are read afresh.
TEST(LibraryLog, WritesOnlyWhenSwitchedOn)
{
    char pattern[] = "/tmp/tsn_gllog_XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(2);
        unsetenv("GLSDEBUG");
        // The child inherits the parent's log state, so both variables are cleared before the new
        // environment is tried.
        rir_debug_initialized = rir_logging = 0;
        setenv("GLSLOG", "no", 1);
        gl_message("not logged");
        rir_debug_initialized = 0;
        // Switches the log on as "on" does, in spite of the mixed case and the letters that
        // follow.
        setenv("GLSLOG", "oNward", 1);
        gl_message("first message");
        // _exit flushes no stdio buffers, so the lines checked below must have reached the file
        // before gl_message returned.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::ifstream log(dir + "/rir.log");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("RIR log started"), std::string::npos);
    EXPECT_NE(text.find("first message\n"), std::string::npos);
    EXPECT_EQ(text.find("not logged"), std::string::npos);
    struct stat st{};
    ASSERT_EQ(stat((dir + "/rir.log").c_str(), &st), 0);
    // The log must be readable and writable by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::system(("rm -rf " + dir).c_str());
}


// A load's lines about the plug-in are written when the log is on and not even formatted when it is off.
TEST(LibraryLog, ALoadsPlugInLinesFollowTheSwitch)
{
    char pattern[] = "/tmp/tsn_gllog_XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(2);
        // A real locale object is needed here, since set_categories_glu works on the locale it is
        // given. The child ends without releasing it.
        gl_locale_obj *loc = nullptr;
        if (gl_create_null_locale_4(&loc) != 0 || loc == nullptr)
            _exit(3);
        unsetenv("GLSDEBUG");
        rir_debug_initialized = rir_logging = 0;
        setenv("GLSLOG", "no", 1);
        if (gl_messages_wanted() != 0)
            _exit(4);
        // The two calls use different names, so the log shows which of them wrote: "silent" must
        // not appear, "logged" must.
        set_categories_glu(loc, GL_LC_CTYPE, "silent/e01c.lco");
        rir_debug_initialized = 0;
        setenv("GLSLOG", "on", 1);
        // The answer must follow the new environment once the initialized mark is cleared; exit
        // codes 4 and 5 tell which of the two answers was wrong.
        if (gl_messages_wanted() != 1)
            _exit(5);
        set_categories_glu(loc, GL_LC_CTYPE, "logged/e01c.lco");
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream log(dir + "/rir.log");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("locale_name = logged/e01c.lco\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ll_tt = "), std::string::npos) << text;
    EXPECT_EQ(text.find("silent"), std::string::npos) << text;
    std::system(("rm -rf " + dir).c_str());
}

} // namespace
