// The locale environment: the client and database locales chosen from the locale settings, their
// defaults, the conversions between them, environments shared by equal settings, and locale specs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "envtable.h"
#include "errnums.h"
#include "genlib/control/gentcb.h"
#include "genlib/numbers/numtext.h"
#include "genlib/locale/rirenv.h"

namespace {

// SetUp and TearDown both unset these names, so neither the calling shell nor an earlier test can
// steer a fixture test. A test that sets a variable outside this list has to clear or restore it
// itself, as the RIRAVAROVIR and putenv tests do.
const char *const kLocaleVariables[] = {"CLIENT_LOCALE", "DB_LOCALE", "DBNLS", "DBDATE", "GL_DATE", "LC_CTYPE",
                                        "LC_COLLATE",    "LC_NUMERIC", "LC_MONETARY", "LC_TIME", "DBMONEY", "LANG"};

// Every test starts from the default environment with no locale variable set and none created.
class LocaleEnv : public ::testing::Test {
protected:
    // The variables go first, so that whatever is built again after the two freeing calls reads an
    // environment without locale settings.
    void SetUp() override
    {
        for (const char *name : kLocaleVariables)
            unsetenv(name);
        gFreeEVars();
        FreeAllRirEnv();
    }
    void TearDown() override
    {
        FreeAllRirEnv();
        for (const char *name : kLocaleVariables)
            unsetenv(name);
    }
    // A null value removes the variable, which lets a case table write nullptr for "not set" and
    // clears what the previous case left.
    static void set(const char *name, const char *value)
    {
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // The lookup goes through the current environment at the time of the call. A reference kept
    // across FreeAllRirEnv or a switch of environment may no longer describe the current one, so
    // loops fetch it anew after resetting.
    static RirEnvSettings &settings() { return *CheckRirEnv()->settings; }
};

TEST_F(LocaleEnv, WithoutLocaleVariablesTheDefaultLocaleNeedsNoConversion)
{
    ASSERT_EQ(chkglsinit(), 0);
    const RirEnv *env = CheckRirEnv();
    ASSERT_NE(env->locale, nullptr);
    const RirEnvSettings &s = *env->settings;
    // The setting keeps the locale name with its code set spelled 8859-1, while the category slots
    // below hold the normalised form, where the code set is the number 819.
    EXPECT_STREQ(s.setting[RIRENV_CLIENT_LOCALE], "en_US.8859-1");
    // The whole mask is compared, not one bit: only the client locale counts as defaulted here.
    // DB_LOCALE stays null and unmarked, unlike the case of a named CLIENT_LOCALE without a
    // DB_LOCALE, where it is filled in and marked.
    EXPECT_EQ(s.defaulted, RIRENV_DEFAULTED(RIRENV_CLIENT_LOCALE));
    EXPECT_EQ(s.setting[RIRENV_DB_LOCALE], nullptr);
    for (const auto &slot : s.cat_spec)
        EXPECT_STREQ(slot, "en_US.819");
    for (int registered : s.cat_registered)
        EXPECT_EQ(registered, 1);
    EXPECT_EQ(s.cv_client_to_db, nullptr);
    EXPECT_EQ(s.cv_db_to_client, nullptr);
    EXPECT_EQ(s.cv_client_to_fs, nullptr);
    EXPECT_EQ(s.cv_fs_to_client, nullptr);
    // With no code set to convert between, the database and file-system locales are the client's
    // object itself, not copies of it.
    EXPECT_EQ(s.db_locale, env->locale);
    EXPECT_EQ(s.fs_locale, env->locale);
    EXPECT_EQ(s.init_done & 1, 1);
    EXPECT_EQ(s.dbnls_mode, 0);
    EXPECT_EQ(env->locale->single_byte, 1);
    // Initialised once: a second check finds it done and keeps the same object.
    gl_locale_obj *first = env->locale;
    EXPECT_EQ(chkglsinit(), 0);
    EXPECT_EQ(CheckRirEnv()->locale, first);
}

TEST_F(LocaleEnv, SettingsChooseTheClientAndDatabaseLocales)
{
    // One row gives the two variables and the state expected after initialisation. In a failing
    // row only client and result are used, since the loop leaves before it reads the other fields.
    struct Case {
        const char *client;
        const char *db;
        int result;
        const char *dbSetting; // the recorded DB_LOCALE copy
        int defaulted;
        bool singleByte;
    };
    // A named DB_LOCALE is recorded as written, but one derived from the client is recorded in
    // normalised form with mask 0x2: "EN_us.UTF8" alone gives "en_US.57372". In the de_DE and
    // en_US row the languages differ and the code set does not, which is enough to need no
    // conversion.
    const Case cases[] = {
        {"en_US.8859-1", nullptr, 0, "en_US.819", 0x2, true},
        {"en_US.utf8", "en_US.utf8", 0, "en_US.utf8", 0, false},
        {"EN_us.UTF8", nullptr, 0, "en_US.57372", 0x2, false},
        {"ja_JP.ujis", "ja_JP.ujis", 0, "ja_JP.ujis", 0, false},
        {"de_DE.8859-1", "en_US.8859-1", 0, "en_US.8859-1", 0, true},
        {"xx_XX.8859-1", nullptr, errnum::kLocaleLoad, nullptr, 0, false},
        {"nonsense", nullptr, errnum::kLocaleLoad, nullptr, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.client);
        // Initialisation is done once per environment, so without this reset the second row would
        // be answered from the first row's finished state.
        FreeAllRirEnv();
        set("CLIENT_LOCALE", c.client);
        set("DB_LOCALE", c.db);
        ASSERT_EQ(chkglsinit(), c.result);
        const RirEnvSettings &s = settings();
        // The client setting is recorded exactly as given, even in the rows that fail and even
        // where its letter case is unusual.
        EXPECT_STREQ(s.setting[RIRENV_CLIENT_LOCALE], c.client);
        if (c.result != 0) {
            // A failed start leaves init_done at 0, so the next check tries again, and the mapped
            // library error can still be read through get_glserror.
            EXPECT_EQ(s.init_done, 0);
            EXPECT_EQ(get_glserror(), c.result);
            continue;
        }
        EXPECT_STREQ(s.setting[RIRENV_DB_LOCALE], c.dbSetting);
        EXPECT_EQ(s.defaulted, c.defaulted);
        EXPECT_EQ(CheckRirEnv()->locale->single_byte, c.singleByte ? 1 : 0);
        // Same code set on both sides: no conversion and no database object of its own.
        EXPECT_EQ(s.cv_client_to_db, nullptr);
        EXPECT_EQ(s.cv_db_to_client, nullptr);
        // This holds even for a client of de_DE and a database of en_US: sharing is decided by the
        // code set, so the database side then uses the client's object.
        EXPECT_EQ(s.db_locale, CheckRirEnv()->locale);
    }
}

// A locale file damaged inside one of its tables is a locale that cannot be loaded, not a machine out of
// memory: the tree's files, with the client locale's file damaged, in a scratch tree of links.
TEST_F(LocaleEnv, ADamagedLocaleFileIsALoadFailureNotAMemoryOne)
{
    namespace fs = std::filesystem;
    // The path copies the variable's text, so it still names the real tree after RIRAVAROVIR is
    // pointed elsewhere below.
    const fs::path stage = std::getenv("RIRAVAROVIR");
    const fs::path scratch = fs::path(::testing::TempDir()) / "damaged_locale_tree";
    // A tree left by an interrupted run would make the link creation below fail on names that
    // exist. remove_all deletes the links themselves and does not follow them into the real tree.
    fs::remove_all(scratch);
    // These are the nested folders that lead to the damaged file, outermost first. The empty first
    // entry stands for the root of the tree.
    const fs::path folders[] = {"", "rir", "rir/lc11", "rir/lc11/en_us"};
    // At each level everything is linked except the next folder on the way down, which the
    // following pass creates as a real directory. Level 0 links the root's entries but not rir,
    // level 1 those of rir but not lc11, level 2 those of lc11 but not en_us. Writing through a
    // linked en_us would change the real tree.
    for (size_t level = 0; level + 1 < std::size(folders); ++level) {
        fs::create_directories(scratch / folders[level]);
        for (const fs::directory_entry &entry : fs::directory_iterator(stage / folders[level])) {
            if (entry.path().filename() != folders[level + 1].filename())
                fs::create_directory_symlink(entry.path(), scratch / folders[level] / entry.path().filename());
        }
    }
    // The innermost folder receives no links, only the damaged 0333.lco, which is the file that
    // the spec en_US.8859-1 asks for.
    fs::create_directories(scratch / folders[3]);
    std::ifstream in(stage / folders[3] / "0333.lco");
    // The stream-buffer iterators keep white space and line ends, so the text is written back
    // unchanged but for one byte. The parentheses around the first argument stop the line from
    // being parsed as a function declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t table = text.find("\n0000110004\n"); // a line of the LC_CTYPE table
    ASSERT_NE(table, std::string::npos);
    // The match starts at the line break, so offset 3 is the third digit of 0000110004, which
    // turns into 00q0110004. The length stays the same, so the damage lies inside the table and
    // does not shift what follows.
    text[table + 3] = 'q';
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the locale is loaded from it.
    std::ofstream(scratch / folders[3] / "0333.lco") << text;

    const std::string tree = stage.string();
    setenv("RIRAVAROVIR", scratch.c_str(), 1);
    gFreeEVars();
    set("CLIENT_LOCALE", "en_US.8859-1");
    // The result is only stored here and checked at the end, once the real tree is back in
    // RIRAVAROVIR and the scratch tree is gone. The fixture does not restore that variable, so
    // leaving early would send later tests to the damaged tree.
    const int result = chkglsinit();
    setenv("RIRAVAROVIR", tree.c_str(), 1);
    gFreeEVars();
    fs::remove_all(scratch);
    EXPECT_EQ(result, errnum::kLocaleLoad);
}

TEST_F(LocaleEnv, DatabaseCodeSetOtherThanTheClientsLoadsBothConversions)
{
    set("CLIENT_LOCALE", "en_US.utf8");
    set("DB_LOCALE", "de_DE.8859-1");
    ASSERT_EQ(chkglsinit(), 0);
    const RirEnvSettings &s = settings();
    // UTF-8 against 8859-1 needs a conversion in both directions, and the database side gets a
    // locale object of its own, single-byte although the client's is not. The two file-system
    // conversions stay null, as DB_LOCALE has no bearing on them.
    ASSERT_NE(s.cv_client_to_db, nullptr);
    ASSERT_NE(s.cv_db_to_client, nullptr);
    EXPECT_EQ(s.cv_client_to_fs, nullptr);
    EXPECT_EQ(s.cv_fs_to_client, nullptr);
    ASSERT_NE(s.db_locale, nullptr);
    EXPECT_NE(s.db_locale, CheckRirEnv()->locale);
    EXPECT_EQ(s.db_locale->single_byte, 1);
}

TEST_F(LocaleEnv, MissingConversionFailsTheInitialisationUntilTheSettingsChange)
{
    // No conversion file is installed between these two single-byte code sets.
    set("CLIENT_LOCALE", "ru_RU.8859-5");
    set("DB_LOCALE", "en_US.8859-1");
    EXPECT_EQ(chkglsinit(), errnum::kLocaleConversionFile);
    // Leaving init_done at 0 is what makes the retry below possible. With 8859-5 on both sides no
    // conversion file is needed, so the same environment then initialises.
    EXPECT_EQ(settings().init_done, 0);
    EXPECT_EQ(settings().cv_client_to_db, nullptr);
    // The next check tries again.
    set("DB_LOCALE", "ru_RU.8859-5");
    EXPECT_EQ(chkglsinit(), 0);
}

TEST_F(LocaleEnv, DbnlsCategoriesMakeACompositeLocale)
{
    set("DBNLS", "1");
    set("LC_CTYPE", "en_US.8859-1");
    set("LC_COLLATE", "de_DE.8859-1");
    set("LC_NUMERIC", "fr_FR.8859-1");
    set("LC_MONETARY", "de_DE.8859-1");
    set("LC_TIME", "es_ES.8859-1");
    ASSERT_EQ(chkglsinit(), 0);
    const RirEnvSettings &s = settings();
    EXPECT_EQ(s.dbnls_mode, 1);
    // The slots run in the order ctype, collate, numeric, monetary, time, messages, and hold
    // normalised names. Slot 5 has no variable set in this test and still ends up with a usable
    // locale.
    EXPECT_STREQ(s.cat_spec[0], "en_US.819");
    EXPECT_STREQ(s.cat_spec[1], "de_DE.819");
    EXPECT_STREQ(s.cat_spec[2], "fr_FR.819");
    EXPECT_STREQ(s.cat_spec[4], "es_ES.819");
    EXPECT_STREQ(s.cat_spec[5], "en_US.819");
    // The setting beside the slot keeps the text as given: de_DE.8859-1 here against de_DE.819 in
    // slot 1.
    EXPECT_STREQ(s.setting[RIRENV_LC_COLLATE], "de_DE.8859-1");

}

// A category value longer than its slot is cut in the slot only: the setting keeps the whole value, so
// that the same settings find the environment again.
TEST_F(LocaleEnv, DbnlsSettingCopiesKeepWholeValues)
{
    // The prefix has 13 characters, so the value has 53, more than RIRENV_CAT_SPEC_MAX allows in a
    // slot.
    const std::string longValue = "en_US.8859-1@" + std::string(40, 'm');
    set("DBNLS", "1");
    set("LC_TIME", longValue.c_str());
    int unset = 0;
    // The snapshot below reads every category, so the environment must hold them all. The process's
    // start-up records them only when it first runs under DBNLS, which an earlier test may have done
    // without it: they are recorded here as the start-up records them.
    ASSERT_EQ(get_nlslocsp(0, &unset), 0);
    // The 4 is the slot number of LC_TIME, the same index that is read from cat_spec below.
    ASSERT_EQ(get_nlscat("LC_TIME", 4, 0, &unset, 1), 0);
    EXPECT_EQ(settings().setting[RIRENV_LC_TIME], longValue);
    EXPECT_EQ(std::string(settings().cat_spec[4]), longValue.substr(0, RIRENV_CAT_SPEC_MAX));
    // DBNLS is put in by hand because chkglsinit is not run here, and the comparison with the
    // snapshot would otherwise find it missing. It is a heap copy because the loop at the end
    // releases it with free.
    settings().setting[RIRENV_DBNLS] = strdup("1");
    RirEnvLocale *snap = CreateRirEnvLocale();
    ASSERT_NE(snap, nullptr);
    RirEnv *found = nullptr;
    EXPECT_EQ(CheckExistingRirEnv(snap, &found), 0);
    EXPECT_EQ(found, &rir_env);
    std::free(snap);
    // Settings recorded without a start-up are not the teardown's to clear.
    for (int index : {RIRENV_DBNLS, RIRENV_LC_CTYPE, RIRENV_LC_COLLATE, RIRENV_LC_NUMERIC, RIRENV_LC_MONETARY,
                      RIRENV_LC_TIME}) {
        std::free(settings().setting[index]);
        // Clearing the pointer matters as much as freeing it: the default environment outlives
        // this test, and a later comparison would read the freed text.
        settings().setting[index] = nullptr;
    }
}

TEST_F(LocaleEnv, OnlyClientSideInitialisationIsAccepted)
{
    EXPECT_EQ(initgls(2), -1);
    EXPECT_EQ(settings().init_done, 0);
    // The refused mode leaves nothing half done: no locale object is attached and the environment
    // still counts as uninitialised.
    EXPECT_EQ(CheckRirEnv()->locale, nullptr);
    EXPECT_EQ(setup_glext_funcs(0), -1);
}

TEST_F(LocaleEnv, LocaleErrorsMapToLibraryErrors)
{
    struct Case {
        int glsError;
        int expected;
    };
    // Several locale errors fold into one library error, and codes without a mapping pass through
    // unchanged. The rows -8 and -9 lie on either side of that line: the first becomes the
    // environment error, the second stays -9.
    const Case cases[] = {
        {3, errnum::kLocaleNoMemory},  {-2, errnum::kLocaleNoMemory}, {8, errnum::kLocaleLoad},          {9, errnum::kLocaleLoad},
        {11, errnum::kLocaleLoad},         {21, errnum::kLocaleLoad},         {12, errnum::kLocaleCodeSets},     {58, errnum::kLocaleCodeSets},
        {-1, errnum::kLocaleEnvironment},  {-3, errnum::kLocaleEnvironment},  {-8, errnum::kLocaleEnvironment},  {-9, -9},
        {1, 1},                     {-23104, -23104},
    };
    for (const Case &c : cases) {
        set_glserror(c.glsError);
        // getiniterr also stores the mapped value back, which the next line reads, so the order of
        // these two checks matters.
        EXPECT_EQ(getiniterr(), c.expected) << c.glsError;
        EXPECT_EQ(get_glserror(), c.expected) << c.glsError;
    }
}

TEST_F(LocaleEnv, PutenvServiceTakesOnlyANameAndAValue)
{
    // The limit on a name is 80 characters: this one with 81 is refused, and the name of 80 in the
    // table is accepted.
    const std::string longName(81, 'N');
    struct Case {
        std::string text;
        int result;
    };
    const std::vector<Case> cases = {
        {"=value", -1}, {"NOEQUALS", -1}, {longName + "=v", -1}, {std::string(80, 'M') + "=v", 0},
        {"TSN_LOCALE_TEST_PUTENV=yes", 0},
    };
    for (const Case &c : cases) {
        // The service takes a writable buffer and the table is const, so each row is copied first.
        std::string text = c.text;
        EXPECT_EQ(cl_ext_putenv(text.data()), c.result) << c.text;
    }
    // The buffers passed in have been destroyed by now, so finding the value shows that the
    // environment does not depend on the caller's text.
    EXPECT_STREQ(std::getenv("TSN_LOCALE_TEST_PUTENV"), "yes");
    unsetenv("TSN_LOCALE_TEST_PUTENV");
    unsetenv(std::string(80, 'M').c_str());
    int word = 5;
    // Given a pointer, the call hands the same one back; given null, it supplies a location of its
    // own.
    EXPECT_EQ(cl_ext_errno(&word), &word);
    EXPECT_NE(cl_ext_errno(nullptr), nullptr);
}

TEST_F(LocaleEnv, EqualSettingsShareAnEnvironment)
{
    ASSERT_EQ(chkglsinit(), 0);
    // The caller owns the snapshot and releases it with free, whether or not a matching
    // environment is found.
    RirEnvLocale *snap = CreateRirEnvLocale();
    ASSERT_NE(snap, nullptr);
    RirEnv *found = nullptr;
    // No CLIENT_LOCALE matches the default environment, whose copy of it was a default.
    EXPECT_EQ(CheckExistingRirEnv(snap, &found), 0);
    EXPECT_EQ(found, &rir_env);
    std::free(snap);

    set("DBDATE", "Y4MD-");
    snap = CreateRirEnvLocale();
    EXPECT_EQ(CheckExistingRirEnv(snap, &found), -1);
    // A failed search also overwrites the result with null, so the environment found earlier does
    // not linger in it.
    EXPECT_EQ(found, nullptr);
    RirEnv *made = nullptr;
    // Only the growth of the counter is checked, so the test does not rely on where it starts.
    const int before = glsenv_count;
    // With 1 as the last argument the new environment is initialised and made current at once,
    // which the locale and CheckRirEnv checks show. With 0, InitRirEnv has to follow separately.
    ASSERT_EQ(CreateRirEnv(snap, &made, 1), 0);
    std::free(snap);
    EXPECT_EQ(glsenv_count, before + 1);
    EXPECT_EQ(CheckRirEnv(), made);
    EXPECT_STREQ(made->settings->setting[RIRENV_DBDATE], "Y4MD-");
    EXPECT_NE(made->locale, nullptr);

    // A value that differs only in letter case finds the same environment.
    set("DBDATE", "y4md-");
    snap = CreateRirEnvLocale();
    EXPECT_EQ(CheckExistingRirEnv(snap, &found), 0);
    EXPECT_EQ(found, made);
    std::free(snap);

    SetRirEnv(&rir_env);
    EXPECT_EQ(CheckRirEnv(), &rir_env);
    EXPECT_EQ(CheckSaveAreaInit(), glsenv_savearea);
}

// The first connection takes over the default environment when that holds its locales: the database
// locale is then named as a default, so settings that name none still find the environment.
TEST_F(LocaleEnv, TheFirstConnectionTakesOverTheDefaultEnvironmentOfItsLocales)
{
    struct Names {
        const char *client;
        const char *db;
    };
    // The snapshot is built by hand: the braces null every value, and filled marks it as ready to
    // compare. Its values point at string literals, so there is nothing to free.
    RirEnvLocale snap{};
    snap.filled = 1;
    RirEnv *found = nullptr;
    // Before initialisation, and for other locales, nothing is taken over.
    snap.snap_value[RIRENV_CLIENT_LOCALE] = "en_US.8859-1";
    snap.snap_value[RIRENV_DB_LOCALE] = "en_US.8859-1";
    EXPECT_EQ(AdoptDefaultRirEnv(&snap, &found), -1);
    ASSERT_EQ(chkglsinit(), 0);
    // Each row breaks the match in its own way: another database locale, both locales different, a
    // client of another code set, and no database locale named at all.
    const Names others[] = {{"en_US.8859-1", "de_DE.8859-1"}, {"de_DE.8859-1", "de_DE.8859-1"},
                            {"en_US.utf8", "en_US.8859-1"}, {"en_US.8859-1", nullptr}};
    for (const Names &n : others) {
        snap.snap_value[RIRENV_CLIENT_LOCALE] = n.client;
        snap.snap_value[RIRENV_DB_LOCALE] = n.db;
        EXPECT_EQ(AdoptDefaultRirEnv(&snap, &found), -1) << n.client << " " << (n.db ? n.db : "-");
        // A refused takeover must leave no trace, since a recorded database locale would spoil the
        // attempt that is meant to succeed.
        EXPECT_EQ(rir_env.settings->setting[RIRENV_DB_LOCALE], nullptr);
    }
    // The odd letter case is deliberate: the names are compared without regard to case, so this
    // matches the environment's en_US.8859-1.
    snap.snap_value[RIRENV_CLIENT_LOCALE] = "EN_us.8859-1";
    snap.snap_value[RIRENV_DB_LOCALE] = "en_US.8859-1";
    ASSERT_EQ(AdoptDefaultRirEnv(&snap, &found), 0);
    EXPECT_EQ(found, &rir_env);
    EXPECT_EQ(CheckRirEnv(), &rir_env);
    EXPECT_STREQ(rir_env.settings->setting[RIRENV_DB_LOCALE], "en_US.8859-1");
    // A second connection of those locales finds it; so do settings that name no locale.
    EXPECT_EQ(CheckExistingRirEnv(&snap, &found), 0);
    EXPECT_EQ(found, &rir_env);
    RirEnvLocale *unnamed = CreateRirEnvLocale();
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(CheckExistingRirEnv(unnamed, &found), 0);
    EXPECT_EQ(found, &rir_env);
    std::free(unnamed);
    // Taken over once only.
    EXPECT_EQ(AdoptDefaultRirEnv(&snap, &found), -1);
}

// A created environment owns its conventions record from creation on, before it is initialised; the
// default environment uses the process's record.
TEST_F(LocaleEnv, CreatedEnvironmentsOwnTheirConventions)
{
    RirEnv *made = nullptr;
    // Without a snapshot and with 0 as the last argument, the environment is created and listed
    // but not yet initialised.
    ASSERT_EQ(CreateRirEnv(nullptr, &made, 0), 0);
    ASSERT_NE(made->settings->conventions, nullptr);
    EXPECT_NE(made->settings->conventions, &g_lconv_default);
    EXPECT_EQ(rir_env.settings->conventions, &g_lconv_default);
    EXPECT_EQ(RirEnv_List->next->env, made);

    set("DBMONEY", "DM,");
    ASSERT_EQ(InitRirEnv(made), 0);
    // The decimal sign comes from DBMONEY, where "DM," ends in a comma. The default environment's
    // record must not change with it, which the last line checks after switching back.
    EXPECT_STREQ(made->settings->conventions->decimal_point, ",");
    SetRirEnv(&rir_env);
    unsetenv("DBMONEY");
    EXPECT_STREQ(tsn_local_lconv()->decimal_point, ".");
}

TEST_F(LocaleEnv, FailedEnvironmentIsNotListedAndThePreviousOneStaysCurrent)
{
    // The default environment is initialised first, so there is a working one to stay current when
    // the second fails.
    ASSERT_EQ(chkglsinit(), 0);
    set("CLIENT_LOCALE", "xx_XX.8859-1");
    RirEnvLocale *snap = CreateRirEnvLocale();
    RirEnv *made = nullptr;
    EXPECT_EQ(CreateRirEnv(snap, &made, 1), errnum::kLocaleLoad);
    std::free(snap);
    EXPECT_EQ(made, nullptr);
    // The list holds the default environment at its head, so a null next means the failed one was
    // not left behind.
    EXPECT_EQ(RirEnv_List->next, nullptr);
    EXPECT_EQ(CheckRirEnv(), &rir_env);
    EXPECT_STREQ(rir_env.settings->setting[RIRENV_CLIENT_LOCALE], "en_US.8859-1");
    EXPECT_NE(rir_env.settings->defaulted & RIRENV_DEFAULTED(RIRENV_CLIENT_LOCALE), 0);
}

TEST(LocaleCompare, FieldsMatchByValueIgnoringCaseOrByDefault)
{
    struct Case {
        const char *own;
        int defaulted;
        const char *other;
        int result;
    };
    // The default flag works one way only. A defaulted "a" matches a missing value, but a missing
    // own value does not match "a", and a defaulted en_US.utf8 still differs from en_US.8859-1.
    const Case cases[] = {
        {nullptr, 0, nullptr, 0}, {"a", 0, nullptr, -1},   {"a", 1, nullptr, 0},   {nullptr, 1, "a", -1},
        {"en_US.utf8", 0, "EN_us.UTF8", 0},                 {"en_US.utf8", 1, "en_US.8859-1", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CompareLocaleField(c.own, c.defaulted, c.other), c.result)
            << (c.own ? c.own : "NULL") << " " << (c.other ? c.other : "NULL");
    EXPECT_EQ(CompareLocale(&rir_env, nullptr), 0);
    EXPECT_EQ(CompareLocale(nullptr, nullptr), 0);
    RirEnvLocale snap{};
    EXPECT_EQ(CompareLocale(nullptr, &snap), -1);
}

TEST(LocaleSpecs, AliasesNameTheirLocales)
{
    struct Case {
        const char *alias;
        const char *locale;
    };
    // Unlike locale names, aliases are matched with their letter case: big5 is known and BIG5 is
    // not.
    const Case cases[] = {
        {"big5", "zh_TW.big5"}, {"ascii", "en_US.8859-1"}, {"ksc1", "ko_KR.ksc"}, {"sjis208", "ja_JP.sjis"},
        {"ujis", "ja_JP.ujis"}, {"gb2312", "zh_CN.gb"},     {"BIG5", nullptr},     {"unknown", nullptr},
        {nullptr, nullptr},
    };
    for (const Case &c : cases) {
        const char *found = getalsloc(c.alias);
        if (c.locale == nullptr)
            EXPECT_EQ(found, nullptr) << (c.alias ? c.alias : "NULL");
        else
            EXPECT_STREQ(found, c.locale) << c.alias;
    }
}

TEST(LocaleSpecs, SpecsBecomeLoadRequests)
{
    struct Case {
        const char *spec;
        const char *request;
        int registered[RIRENV_CATEGORIES];
        int os;
    };
    // A registered locale becomes a folder in lower case and a file named by the code set number
    // in hexadecimal: 819 is 0x333, giving 0333.lco, and 57372 is 0xe01c, giving e01c.lco. Other
    // names go under os/ with registered 0, and one such category is enough to set the os flag for
    // a whole composite.
    const Case cases[] = {
        {"en_US.8859-1", "en_us/0333.lco", {1, 1, 1, 1, 1, 1}, 0},
        {"C.UTF-8", "os/C.UTF-8", {0, 0, 0, 0, 0, 0}, 1},
        {"GL_CTYPE = en_US.utf8 ; GL_COLLATE = C ; GL_NUMERIC = en_US.utf8 ; GL_MONETARY = en_US.utf8 ; "
         "GL_TIME = en_US.utf8 ; GL_MESSAGES = en_US.utf8 ; ",
         "GL_CTYPE = en_us/e01c.lco ; GL_COLLATE = os/C ; GL_NUMERIC = en_us/e01c.lco ; GL_MONETARY = "
         "en_us/e01c.lco ; GL_TIME = en_us/e01c.lco ; GL_MESSAGES = en_us/e01c.lco ; ",
         {1, 0, 1, 1, 1, 1}, 1},
    };
    for (const Case &c : cases) {
        std::string request;
        // The nines are values the function does not produce, so an entry it failed to write shows
        // up in the comparison.
        int registered[RIRENV_CATEGORIES] = {9, 9, 9, 9, 9, 9};
        int os = 9;
        spec2fname(c.spec, request, registered, &os);
        EXPECT_EQ(request, c.request) << c.spec;
        EXPECT_EQ(os, c.os) << c.spec;
        for (int i = 0; i < RIRENV_CATEGORIES; ++i)
            EXPECT_EQ(registered[i], c.registered[i]) << c.spec << " category " << i;
        // The C form gives the same request where it fits and refuses a buffer one byte short.
        std::vector<char> buffer(request.size() + 1);
        EXPECT_EQ(spec2fname(c.spec, buffer.data(), static_cast<int>(buffer.size()), registered, &os), 0);
        EXPECT_EQ(std::string(buffer.data()), c.request);
        EXPECT_EQ(spec2fname(c.spec, buffer.data(), static_cast<int>(buffer.size()) - 1, registered, &os), -1);
    }
}

TEST(LocaleSpecs, LoadingRefusesOverlongSpecsAndReportsUnknownOnes)
{
    gl_locale_obj *loc = nullptr;
    int registered[RIRENV_CATEGORIES] = {};
    const std::string overlong(286, 'a');
    EXPECT_EQ(get_locale(&loc, overlong.c_str(), registered), errnum::kLocaleLoad);
    EXPECT_EQ(loc, nullptr);
    EXPECT_EQ(get_glserror(), errnum::kLocaleLoad);
    // The error is cleared so that the next check sees one raised by the null spec, not the one
    // left by the overlong spec.
    set_glserror(0);
    EXPECT_EQ(get_locale(&loc, nullptr, registered), errnum::kLocaleLoad);
    EXPECT_EQ(get_glserror(), errnum::kLocaleLoad);
    // A name the registry does not know is loaded as an operating-system locale; one the system has
    // not either fails with the locale error.
    EXPECT_EQ(get_locale(&loc, "xx_YY.UTF-8", registered), -1);
    EXPECT_EQ(loc, nullptr);
    EXPECT_EQ(get_glserror(), 8);
    ASSERT_EQ(get_locale(&loc, "de_DE.8859-1", registered), 0);
    ASSERT_NE(loc, nullptr);
    EXPECT_EQ(loc->error, 0);
    EXPECT_EQ(registered[0], 1);
    gl_lc_unload(loc);
}

TEST(LocaleSpecs, OperatingSystemLocalesLoadUnderTheirOwnNames)
{
    struct Case {
        const char *spec;
        int longest; // bytes of the longest character
    };
    for (const Case &c : {Case{"C", 1}, Case{"POSIX", 1}, Case{"C.UTF-8", 4}, Case{"C.utf8", 4}}) {
        gl_locale_obj *loc = nullptr;
        int registered[RIRENV_CATEGORIES] = {9, 9, 9, 9, 9, 9};
        ASSERT_EQ(get_locale(&loc, c.spec, registered), 0) << c.spec << " error " << get_glserror();
        // The name table is indexed by the category constant less 2. Each spelling is kept as
        // asked for, so C.UTF-8 and C.utf8 stay distinct.
        EXPECT_EQ(std::string(loc->lc_name[GL_LC_TIME - 2]), std::string("os/") + c.spec);
        EXPECT_EQ(gl_mb_loc_max(loc), c.longest) << c.spec;
        for (int r : registered)
            EXPECT_EQ(r, 0) << c.spec;
        gl_lc_unload(loc);
    }
    // An operating-system locale stands beside registered ones in a composite spec of one code set.
    gl_locale_obj *loc = nullptr;
    int registered[RIRENV_CATEGORIES] = {};
    ASSERT_EQ(get_locale(&loc,
                         "GL_CTYPE = en_US.utf8 ; GL_COLLATE = C.UTF-8 ; GL_NUMERIC = en_US.utf8 ; "
                         "GL_MONETARY = en_US.utf8 ; GL_TIME = en_US.utf8 ; GL_MESSAGES = en_US.utf8 ; ",
                         registered),
              0);
    EXPECT_STREQ(loc->lc_name[GL_LC_COLLATE - 2], "os/C.UTF-8");
    EXPECT_EQ(registered[1], 0);
    EXPECT_EQ(registered[0], 1);
    // The system's C collation orders by code: 'B' before 'a'.
    EXPECT_LT(loc->mbscoll_fp(loc, "B", "a"), 0);
    gl_lc_unload(loc);
}

TEST(LocaleSpecs, SpecTextsSplitAndNormalise)
{
    char out[RIRENV_CAT_SPEC_MAX + 1];
    struct Normal {
        const char *spec;
        const char *normal;
    };
    // The code set name is replaced by its number, while an operating-system name keeps its
    // spelling and is only cut to the 36 characters that a slot holds.
    const Normal normals[] = {
        {"en_US.8859-1", "en_US.819"}, {"en_US.utf8", "en_US.57372"}, {"ja_JP.sjis", "ja_JP.57350"},
        {"C.UTF-8", "C.UTF-8"},        {"a_very_long_operating_system_locale_name.UTF-8", "a_very_long_operating_system_locale_"},
    };
    for (const Normal &n : normals) {
        togensp(n.spec, out);
        EXPECT_STREQ(out, n.normal) << n.spec;
    }

    int registered = -1;
    // This is the way back from a file name: 0333 is hexadecimal for 819, and the territory
    // regains its capitals, so de_de becomes de_DE.
    chglcfile2sp("de_de/0333.lco", out, &registered);
    EXPECT_STREQ(out, "de_DE.819");
    EXPECT_EQ(registered, 1);
    chglcfile2sp("os/C.UTF-8", out, &registered);
    EXPECT_STREQ(out, "C.UTF-8");
    EXPECT_EQ(registered, 0);

    char wide[40];
    const char *composite = "GL_CTYPE = en_US.819 ; GL_COLLATE = de_DE.819 ; GL_TIME = x ; ";
    EXPECT_EQ(extrspec(composite, "GL_COLLATE", wide, 0), 0);
    EXPECT_STREQ(wide, "de_DE.819");
    // A category missing from the composite gives -1 and empties the buffer, so the previous
    // answer cannot be taken for this one.
    EXPECT_EQ(extrspec(composite, "GL_MESSAGES", wide, 0), -1);
    EXPECT_STREQ(wide, "");

    char lang[8], codeset[8], modifier[8];
    ASSERT_EQ(spec2pieces("ja_JP.ujis", lang, codeset, modifier), 0);
    EXPECT_STREQ(lang, "ja_JP");
    EXPECT_STREQ(codeset, "57351");
    EXPECT_EQ(spec2pieces("nonsense", lang, codeset, modifier), -1);

    char os[64];
    prependos("C.UTF-8", os, sizeof os);
    EXPECT_STREQ(os, "os/C.UTF-8");

    char slots[RIRENV_CATEGORIES][RIRENV_CAT_SPEC_MAX + 1];
    const std::string longSpec(40, 'x');
    lcspec2longsp(longSpec.c_str(), slots);
    for (const auto &slot : slots)
        EXPECT_EQ(std::string(slot), std::string(36, 'x'));
}

TEST_F(LocaleEnv, CompositeSpecsFollowTheClientLocale)
{
    set("CLIENT_LOCALE", "de_DE.8859-1");
    ASSERT_EQ(chkglsinit(), 0);
    std::string out;
    // GL_CTYPE of the client locale's code set and equal to GL_COLLATE: a plain spec for every slot.
    EXPECT_EQ(mklocspec("de_DE.819", "de_DE.819", out, 0, 0, 1), 0);
    EXPECT_EQ(out, "de_DE.819");
    EXPECT_EQ(settings().spec_flags & 1, 1);
    EXPECT_STREQ(settings().cat_spec[4], "de_DE.819");

    EXPECT_EQ(mklocspec("de_DE.819", "fr_FR.819", out, 0, 0, 1), 0);
    EXPECT_EQ(out, "GL_CTYPE = de_DE.819 ; GL_COLLATE = fr_FR.819 ; GL_NUMERIC = de_DE.819 ; GL_MONETARY = "
                   "de_DE.819 ; GL_TIME = de_DE.819 ; GL_MESSAGES = de_DE.819 ; ");
    EXPECT_STREQ(settings().cat_spec[1], "fr_FR.819");

    // Another GL_CTYPE: the other categories take the client locale's language in its code set.
    set("CLIENT_LOCALE", "fr_FR.8859-1");
    // CLIENT_LOCALE is changed without a new initialisation, yet fr_FR appears in the result, so
    // the variable is read at the call. The code set 57372 comes from the utf8 of GL_CTYPE, and
    // the two specs passed in keep their spelling.
    EXPECT_EQ(mklocspec("de_DE.utf8", "de_DE.utf8", out, 0, 0, 0), 0);
    EXPECT_EQ(out, "GL_CTYPE = de_DE.utf8 ; GL_COLLATE = de_DE.utf8 ; GL_NUMERIC = fr_FR.57372 ; GL_MONETARY = "
                   "fr_FR.57372 ; GL_TIME = fr_FR.57372 ; GL_MESSAGES = fr_FR.57372 ; ");

    // Read before by mklocspec and no CLIENT_LOCALE: the other categories are re-coded to GL_CTYPE's code
    // set in their slots.
    unsetenv("CLIENT_LOCALE");
    // Unsetting the variable is not enough, as the environment still holds its recorded copy; that
    // has to go too before the slots become the source.
    std::free(settings().setting[RIRENV_CLIENT_LOCALE]);
    settings().setting[RIRENV_CLIENT_LOCALE] = nullptr;
    settings().spec_flags = 2;
    for (int c = 2; c < RIRENV_CATEGORIES; ++c)
        std::strcpy(settings().cat_spec[c], "fr_FR.819");
    // Slots 2 to 5 keep their language and change code set, from fr_FR.819 to fr_FR.57372, while
    // the collation passed in stays at 819.
    EXPECT_EQ(mklocspec("de_DE.utf8", "de_DE.819", out, 0, 0, 0), 0);
    EXPECT_EQ(out, "GL_CTYPE = de_DE.utf8 ; GL_COLLATE = de_DE.819 ; GL_NUMERIC = fr_FR.57372 ; GL_MONETARY = "
                   "fr_FR.57372 ; GL_TIME = fr_FR.57372 ; GL_MESSAGES = fr_FR.57372 ; ");
    for (int c = 2; c < RIRENV_CATEGORIES; ++c)
        EXPECT_STREQ(settings().cat_spec[c], "fr_FR.57372") << c;

    // The C forms write into the caller's buffer, refusing one too small.
    char buffer[64];
    EXPECT_EQ(mklocspec("de_DE.utf8", "de_DE.utf8", buffer, sizeof buffer, 1, 1, 0), 0);
    EXPECT_STREQ(buffer, "de_DE.utf8");
    // Differing specs need the composite form, which is far longer than 64 bytes. The refusal
    // leaves an empty string, not a cut one.
    EXPECT_EQ(mklocspec("de_DE.utf8", "de_DE.819", buffer, sizeof buffer, 0, 0, 0), -1);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(mk1loccat("a.819", 0, buffer, sizeof buffer, 0, nullptr, 0), 0);
    // The second call adds to what the first wrote, so the categories have to be given in order,
    // starting with 0.
    EXPECT_EQ(mk1loccat("b.819", 1, buffer, sizeof buffer, 0, nullptr, 0), 0);
    EXPECT_STREQ(buffer, "GL_CTYPE = a.819 ; GL_COLLATE = b.819 ; ");
    // The piece for GL_COLLATE alone has 21 characters, so it cannot fit in 20 bytes.
    EXPECT_EQ(mk1loccat("b.819", 1, buffer, 20, 0, nullptr, 0), -1);

    int n = 0;
    // Slot 3 is spoilt beforehand, so finding es_ES.819 in it afterwards shows that the call
    // rewrote it.
    settings().cat_spec[3][0] = '0';
    filongspec("es_ES.819", &n);
    EXPECT_EQ(n, 7);
    EXPECT_STREQ(settings().cat_spec[3], "es_ES.819");
}

TEST_F(LocaleEnv, RestoringALocaleKeepsTheSlotsInStep)
{
    ASSERT_EQ(chkglsinit(), 0);
    gl_locale_obj *client = CheckRirEnv()->locale;
    gl_locale_obj *other = nullptr;
    int registered[RIRENV_CATEGORIES] = {};
    ASSERT_EQ(get_locale(&other, "de_DE.8859-1", registered), 0);
    // The switch makes the other locale current, remembers the client's in saved_locale and
    // rewrites the slots to match. restoreploc undoes all three.
    ASSERT_EQ(restorelang(1, other, client, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(CheckRirEnv()->locale, other);
    EXPECT_STREQ(settings().cat_spec[0], "de_DE.819");
    EXPECT_EQ(settings().saved_locale, client);
    EXPECT_EQ(restoreploc(), 0);
    EXPECT_EQ(CheckRirEnv()->locale, client);
    EXPECT_EQ(settings().saved_locale, nullptr);
    EXPECT_STREQ(settings().cat_spec[0], "en_US.819");
    // The test loaded this object itself and unloads it only now, when the environment has gone
    // back to the client locale and no longer points at it.
    gl_lc_unload(other);
}

} // namespace
