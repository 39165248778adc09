// The environment table through real configuration files: the order of precedence, the file grammar,
// ENVIGNORE, over-long values, the DBNLS derivation, the caller's additional rows, the connect-time
// variable lists and the stored database locale settings. Each test builds the table afresh from its own
// installation folder and home folder, with the variables it reads cleared from the process environment.

#include <gtest/gtest.h>

#include <pwd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "envtable.h"
#include "genlib/locale/rirenv.h"
#include "oslib/control/ostcb.h"
#include "oslib/hosts/users.h"
#include "scratchdir.h"

namespace {

using tsn::test::EnvGuard;
using tsn::test::ScratchDir;

// Every variable these tests read or expect to be unset.
const char *const kTouchedVariables[] = {
    "ENVIGNORE", "RIRAVAROVIR", "DBPATH", "DBPRINT", "DBTEMP", "DBDELIMITER", "TERM", "TESSARANSERVER",
    "DBNLS", "LANG", "LC_COLLATE", "LC_CTYPE", "LC_MONETARY", "LC_NUMERIC", "LC_TIME", "LC_ALL",
    "DB_LOCALE", "CLIENT_LOCALE", "MY_VAR", "MY_FLAG", "SQLIDEBUG", "CDRSITES_731", "CDRSITES_92x",
    // the connection-request list
    "DBDATE", "DBMONEY", "DBALSBC", "DBCONNECT", "DBCSCONV", "TESSARANSTACKSIZE", "DBSPACETEMP", "GL_DATE",
    "COLLCHAR", "SLABEL", "SINGLELEVEL", "LKNOTIFY", "LOCKDOWN", "NODEFDAC", "DELIMIDENT", "SKINHIBIT",
    "SKALL", "SKSHOW", "RASHELP", "STMT_CACHE", "STMT_CACHE_DEBUG", "TSN_LONGID", "TSN_PAD_VARCHAR",
    "CLNT_PAM_CAPABLE", "TESSARANCONTIME",
    // the after-connect list
    "DBTIME", "DBLANG", "DBMAXPROC", "DEBUG", "DUMPCORE", "DUMPDIR", "DUMPMEM", "DUMPSHMEM", "GCORE",
    "TSN_NOZEROMDY", "NOSHMSG", "PSORT_DBTEMP", "PSORT_NPROCS", "SHELL", "TZ", "W1", "W2", "NOSORTINDEX",
    "SORTINDEX", "DBUPSPACE", "SUBQCACHESZ", "NO_KEYFIRST", "NO_KEYSTART", "NO_PREDPROMOTE", "NO_SUBQF",
    "TSN_FLAT_UCSQ", "ANSIOWNER", "UVIEW_CRTTMP", "PDQPRIORITY", "TSN_DIRECTIVES", "TSN_DW_OPT",
    "TSN_NO_OROPT", "TSN_UPDDESC", "OPTCOMPIND", "OPTOFC", "TESSARANCONRETRY", "TESSARANOPCACHE",
    "GL_DATETIME", "GL_MATCHES", "SQLSTATS", "DBCENTURY", "PLCONFIG", "DBANSIWARN", "PATH", "CR_LOCKBLOB",
    "LOCKSSFU", "LIGHT_SCANS", "SQL_FROM_DBIMPORT", "PLOAD_LO_PATH", "DBTODAY", "OPT_GOAL", "DEFAULT_ATTACH",
    "USE_DTENV", "TRACECUDRARG", "FORCE_DB_DROP", "DC_SESSION_MAX", "TSN_DEF_TABLE_LOCKMODE",
    "TSN_IMPLICIT_TRANSACTION", "FET_BUF_SIZE", "BIG_FET_BUF_SIZE", "GL_USEGLU",
};

// The password entry of every user points at the test's home folder.
std::string fakeHome;
struct passwd fakeEntry;
// Refills the one shared entry on each call, so pw_dir follows the current text of fakeHome. A
// pointer kept from an earlier call would see the new contents.
struct passwd *fakeLookup()
{
    fakeEntry = {};
    fakeEntry.pw_name = const_cast<char *>("tester");
    fakeEntry.pw_passwd = const_cast<char *>("x");
    fakeEntry.pw_uid = getuid();
    fakeEntry.pw_gid = getgid();
    fakeEntry.pw_dir = fakeHome.data();
    fakeEntry.pw_shell = const_cast<char *>("/bin/sh");
    return &fakeEntry;
}
struct passwd *fakeGetpwnam(const char *) { return fakeLookup(); }
struct passwd *fakeGetpwuid(uid_t) { return fakeLookup(); }

// Keeps a null result apart from an empty string, which the tests treat as different answers. The
// lookup also builds the table if none exists, and sets gerrno.
std::string value(const char *name)
{
    const char *v = ggetenv(name);
    return v ? std::string(v) : std::string("<unset>");
}

// Isolates each test from the real environment, home folder and locale settings. SetUp clears the
// variables before pointing RIRAVAROVIR at the scratch folder, then drops any table already built,
// so the first lookup in the test reads the files written by then. A test that changes a file or
// ENVIGNORE later must call gFreeEVars again. The folders are declared before env and therefore
// outlive it.
class EnvTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *name : kTouchedVariables)
            env.unset(name);
        env.set("RIRAVAROVIR", root.path());
        fakeHome = home.path();
        osuserdb db{};
        db.getpwnam = fakeGetpwnam;
        db.getpwuid = fakeGetpwuid;
        _ossetuserdb(&db);
        settings = CheckRirEnv()->settings;
        // A plain member copy: tests overwrite pointers and modes in the live settings, and
        // TearDown assigns this snapshot back.
        savedSettings = *settings;
        gFreeEVars();
    }
    void TearDown() override
    {
        gFreeEVars();
        // Takes out rows a test added with gsetudenv, so the next table is built without them.
        gsetudenv(nullptr);
        _ossetuserdb(nullptr);
        *settings = savedSettings;
    }
    void systemFile(const std::string &text) { root.write("etc/tessaran.rc", text); }
    void userFile(const std::string &text) { home.write(".tessaran", text); }

    ScratchDir root;
    ScratchDir home;
    EnvGuard env;
    RirEnvSettings *settings = nullptr;
    RirEnvSettings savedSettings{};
};

// Checks the built-in table itself: as many rows as positions, a null name as terminator, and no
// duplicate names. A limit of 0 means unlimited, not zero characters, and -1 means that no such
// row exists.
TEST(EnvDefaults, TableHasOneRowPerPositionWithDefaultsAndLimits)
{
    ASSERT_EQ(Num_DVals, TSN_ENV_COUNT);
    EXPECT_EQ(Tes_DVals[Num_DVals].name, nullptr);
    std::set<std::string> names;
    for (int i = 0; i < Num_DVals; ++i) {
        EXPECT_TRUE(names.insert(Tes_DVals[i].name).second) << Tes_DVals[i].name;
        // Every row is found by its exact name, whatever its place in the order of names.
        EXPECT_EQ(ggetmaxlenbyname(Tes_DVals[i].name), Tes_DVals[i].maxlen) << Tes_DVals[i].name;
    }
    EXPECT_STREQ(Tes_DVals[TSN_ENV_DBPATH].name, "DBPATH");
    EXPECT_STREQ(Tes_DVals[TSN_ENV_XTRACE].name, "XTRACE");

    struct Case {
        const char *name;
        const char *def;
        int max;
    };
    const Case cases[] = {
        {"DBPATH", ".", 0},          {"DBPRINT", "lp -s", 0},      {"DBTEMP", "/tmp", 0},
        {"RIRAVAROVIR", TSN_TEST_INSTALL_PREFIX, 256}, {"TESSARANSERVER", nullptr, 128}, {"TESSARANTERM", "termcap", 0},
        {"LKNOTIFY", "yes", 0},      {"LOCKDOWN", "no", 0},        {"NODEFDAC", "no", 0},
        {"NON_M6_ATTRS_OK", "1", 0}, {"SINGLELEVEL", "no", 0},     {"SUBQCACHESZ", "10", 0},
        {"TERM", "dumb", 0},         {"TERMCAP", "/etc/termcap", 0}, {"DBDELIMITER", "|", 0},
        {"SQLIDEBUG", nullptr, 0},
    };
    for (const Case &c : cases) {
        const char *def = nullptr;
        // A row without a default answers -1, just as SQLIDEBUG and TESSARANSERVER do here.
        EXPECT_EQ(gdefenv(c.name, &def), c.def ? 0 : -1) << c.name;
        if (c.def) {
            EXPECT_STREQ(def, c.def);
        }
        EXPECT_EQ(ggetmaxlenbyname(c.name), c.max) << c.name;
    }
    // Near misses on either side of a real name: one letter short, one too many, wrong case,
    // empty, and names sorting before or after the table's.
    for (const char *near : {"NO_SUCH_VARIABLE", "DBPAT", "DBPATHX", "dbpath", "", "A", "ZZZZ"})
        EXPECT_EQ(ggetmaxlenbyname(near), -1) << near;
    EXPECT_EQ(ggetmaxlenbyname(nullptr), -1);
}

// Each variable stops at a different level. DBPRINT is in all sources and the process wins; DBDATE
// is in both files and the user's wins; DBPATH is only in the system file; DBDELIMITER is nowhere
// and takes its default.
TEST_F(EnvTable, ProcessBeatsLocaleCopyBeatsUserFileBeatsSystemFileBeatsDefault)
{
    systemFile("DBPATH /sys\nDBDATE DMY4/\nDBPRINT sysprint\nDBTEMP /systmp\nDBMONEY $,\n");
    userFile("DBDATE Y4MD-\nDBPRINT userprint\nDBMONEY DM\n");
    env.set("DBPRINT", "envprint");
    char copy[] = "GBP.";
    settings->setting[RIRENV_DBMONEY] = copy;

    EXPECT_EQ(value("DBPRINT"), "envprint");
    EXPECT_EQ(value("DBMONEY"), "GBP.");
    // The "2" forms pass over the locale environment's copy and so reach the user file's DM,
    // whereas ggetenv_oledb returns the copy. For DBPATH, which has no such copy here,
    // ggetenv_oledb gives null although the system file sets it.
    EXPECT_EQ(std::string(idx_ggetenv2("DBMONEY", TSN_ENV_DBMONEY)), "DM");
    EXPECT_EQ(std::string(ggetenv2("DBMONEY")), "DM");
    EXPECT_EQ(std::string(ggetenv_oledb("DBMONEY")), "GBP.");
    EXPECT_EQ(value("DBDATE"), "Y4MD-");
    EXPECT_EQ(value("DBPATH"), "/sys");
    EXPECT_EQ(value("DBTEMP"), "/systmp");
    EXPECT_EQ(value("DBDELIMITER"), "|");
    EXPECT_EQ(value("TERM"), "dumb");
    EXPECT_EQ(ggetenv_oledb("DBPATH"), nullptr);

    env.set("DBPATH", "");
    EXPECT_EQ(value("DBPATH"), ""); // set but empty in the process: not the file's, not the default
}

// Null alone does not mean failure: gerrno is -5 for an unknown name, -7 for a null name, and 0
// for a known variable that has neither value nor default.
TEST_F(EnvTable, LookupErrorsAndTrustedPositions)
{
    systemFile("DBPATH /sys\n");
    EXPECT_EQ(idx_ggetenv("NOT_A_VARIABLE", -1), nullptr);
    EXPECT_EQ(gerrno, -5);
    EXPECT_EQ(ggetenv(nullptr), nullptr);
    EXPECT_EQ(gerrno, -7);
    EXPECT_EQ(ggetenv2("NOT_A_VARIABLE"), nullptr);
    EXPECT_EQ(gerrno, -5);
    EXPECT_EQ(ggetenv2(nullptr), nullptr);
    EXPECT_EQ(gerrno, -7);
    EXPECT_EQ(value("SQLIDEBUG"), "<unset>");
    EXPECT_EQ(gerrno, 0);
    // A position names its row without a name comparison.
    EXPECT_EQ(std::string(idx_ggetenv("SOMETHING", TSN_ENV_DBPATH)), "/sys");
    // A position past the table gives null even though the name is valid; only -1 asks for a
    // search by name.
    EXPECT_EQ(idx_ggetenv("DBPATH", TSN_ENV_COUNT + 1000), nullptr);
    EXPECT_EQ(std::string(idx_ggetenv("DBPATH", -1)), "/sys");
}

TEST_F(EnvTable, ConfigurationLineGrammar)
{
    systemFile("# a comment line\n"
               "\n"
               "DBPATH\n"
               "  DBTEMP /not/a/name\n"
               "LC_CTYPE\n"
               "DBPRINT lp  -d x # part of the value  \n"
               "DBDELIMITER\t;\n"
               "UNKNOWN_VARIABLE 1\n");
    // Compares the pointer, not the text: a name without a value is stored as the shared
    // EnvEmptyVal. LC_CTYPE alone on its line is different and still reads as unset.
    EXPECT_EQ(ggetenv("DBPATH"), EnvEmptyVal);
    // The leading blanks keep that line from being taken as a DBTEMP setting, so the default
    // stays.
    EXPECT_EQ(value("DBTEMP"), "/tmp");
    EXPECT_EQ(value("LC_CTYPE"), "<unset>");
    // Only the separator after the name is dropped. Inner and trailing blanks and the # belong to
    // the value, since # starts a comment only at the start of a line.
    EXPECT_EQ(value("DBPRINT"), "lp  -d x # part of the value  ");
    EXPECT_EQ(value("DBDELIMITER"), ";");
}

// Server rows are kept so that configuration files may set them.
TEST_F(EnvTable, ServerRowsTakeTheirConfigurationLines)
{
    systemFile("CDRSITES_731 a\nCDRSITES_92x b\n");
    EXPECT_EQ(value("CDRSITES_731"), "a");
    EXPECT_EQ(value("CDRSITES_92x"), "b");
}

TEST_F(EnvTable, UnknownNameOnTheLastLineDoesNotFailTheFirstLookup)
{
    systemFile("TESSARANSERVER srv_sys\nNOT_KNOWN here\n");
    EXPECT_EQ(value("TESSARANSERVER"), "srv_sys");
    // Forces a second build, so that the result of greadenv itself can be checked with the unknown
    // name still on the last line.
    gFreeEVars();
    EXPECT_EQ(greadenv(), 0);
}

TEST_F(EnvTable, UnfinishedLastLineAndFFByteEndTheFile)
{
    struct Case {
        std::string file;
        const char *dbpath;
        const char *dbtemp;
        const char *dbprint;
    };
    // A line counts only once its newline is read, so DBTEMP /last is lost. An 0xFF inside a line
    // drops that line and all after it, hence DBPRINT keeps its default in the second row. As the
    // very first byte it costs only its own line: DBTEMP /c is still read. The literal is split
    // after \xFF because the D of DBPATH would otherwise be read as another hex digit.
    const Case cases[] = {
        {"DBPATH /a\nDBTEMP /last", "/a", "/tmp", "lp -s"},
        {"DBPATH /a\nDBTEMP /b\xFFjunk\nDBPRINT p\n", "/a", "/tmp", "lp -s"},
        {"\xFF" "DBPATH /x\nDBTEMP /c\nDBPRINT p", ".", "/c", "lp -s"},
        {"# comment without newline", ".", "/tmp", "lp -s"},
    };
    for (const Case &c : cases) {
        // Without this the second case would still see the table built from the first file.
        gFreeEVars();
        systemFile(c.file);
        EXPECT_EQ(value("DBPATH"), c.dbpath) << c.file;
        EXPECT_EQ(value("DBTEMP"), c.dbtemp) << c.file;
        EXPECT_EQ(value("DBPRINT"), c.dbprint) << c.file;
    }
}

TEST_F(EnvTable, OverLongValueStopsItsFileButTheUserFileIsStillRead)
{
    // One more than the 128 characters TESSARANSERVER allows.
    const std::string tooLong(129, 's');
    systemFile("DBPATH /first\nTESSARANSERVER " + tooLong + "\nDBTEMP /skipped\n");
    userFile("DBPRINT userprint\n");
    // The system file's over-long line ends the reading of that file but is not passed on as the
    // result; the same line in the user file gives -4 below. Rows read before the bad line keep
    // their values in both cases.
    EXPECT_EQ(greadenv(), 0);
    EXPECT_EQ(value("DBPATH"), "/first");
    EXPECT_EQ(value("TESSARANSERVER"), "<unset>");
    EXPECT_EQ(value("DBTEMP"), "/tmp");
    EXPECT_EQ(value("DBPRINT"), "userprint");

    // Over-long in the user file: the build says so, but the table is used from the first lookup on.
    gFreeEVars();
    userFile("DBPRINT userprint\nTESSARANSERVER " + tooLong + "\nDBTEMP /skipped\n");
    EXPECT_EQ(value("DBPRINT"), "userprint");
    EXPECT_EQ(value("DBTEMP"), "/tmp");
    gFreeEVars();
    EXPECT_EQ(greadenv(), -4);

    // The process environment is consulted at lookup time, so these values take effect without a
    // rebuild. The over-long one is refused with null and -4 rather than shortened, and exactly
    // 128 characters still pass.
    env.set("TESSARANSERVER", tooLong);
    EXPECT_EQ(ggetenv("TESSARANSERVER"), nullptr);
    EXPECT_EQ(gerrno, -4);
    env.set("TESSARANSERVER", std::string(128, 's'));
    EXPECT_EQ(value("TESSARANSERVER"), std::string(128, 's'));
}

TEST_F(EnvTable, EnvignoreLeavesNamedVariablesAtTheirDefaults)
{
    systemFile("DBPATH /sys\nDBTEMP /systmp\nDBPRINT sysprint\n");
    struct Case {
        const char *envignore;
        const char *dbpath;
        const char *dbtemp;
        const char *dbprint;
    };
    // Names are separated by colons and empty elements are skipped, so a lone colon ignores
    // nothing. An ignored variable loses its file value and falls back to its default, as DBPRINT
    // does to lp -s.
    const Case cases[] = {
        {"DBPATH::DBTEMP", ".", "/tmp", "sysprint"},
        {":", "/sys", "/systmp", "sysprint"},
        {":DBPRINT:", "/sys", "/systmp", "lp -s"},
    };
    for (const Case &c : cases) {
        gFreeEVars();
        env.set("ENVIGNORE", c.envignore);
        EXPECT_EQ(value("DBPATH"), c.dbpath) << c.envignore;
        EXPECT_EQ(value("DBTEMP"), c.dbtemp) << c.envignore;
        EXPECT_EQ(value("DBPRINT"), c.dbprint) << c.envignore;
    }
}

// With DBNLS 1 or 2, a category that has no value of its own takes LANG, or en_US.819 when LANG is
// unset too. An empty process value counts as having none. The derivation happens while the table
// is built, so each change of variables here follows a gFreeEVars.
TEST_F(EnvTable, NlsModeDerivesLocaleCategoriesFromLang)
{
    const char *const categories[] = {"LC_COLLATE", "LC_CTYPE", "LC_MONETARY", "LC_NUMERIC", "LC_TIME"};
    env.set("DBNLS", "1");
    for (const char *name : categories)
        EXPECT_EQ(value(name), "en_US.819") << name;

    gFreeEVars();
    env.set("LANG", "fr_FR.8859-1");
    env.set("LC_CTYPE", "");
    systemFile("LC_TIME de_DE.8859-1\n");
    EXPECT_EQ(value("LC_COLLATE"), "fr_FR.8859-1");
    EXPECT_EQ(value("LC_TIME"), "de_DE.8859-1");
    EXPECT_EQ(value("LC_CTYPE"), "fr_FR.8859-1");
    EXPECT_STREQ(std::getenv("LC_CTYPE"), "fr_FR.8859-1") << "an empty process value is rewritten";

    // The value a configuration file gave is the effective one, and so it is what the process gets.
    gFreeEVars();
    // Emptied again because the previous build wrote fr_FR.8859-1 into the process variable, which
    // would outrank the file's line.
    env.set("LC_CTYPE", "");
    systemFile("LC_CTYPE xx_XX\n");
    EXPECT_EQ(greadenv(), 0);
    EXPECT_EQ(value("LC_CTYPE"), "xx_XX");
    EXPECT_STREQ(std::getenv("LC_CTYPE"), "xx_XX");

    // DBNLS set by a configuration file turns the mode on as well; LANG may come from a file.
    gFreeEVars();
    env.unset("DBNLS");
    env.unset("LANG");
    // The last build exported xx_XX to the process, so it has to go as well.
    env.unset("LC_CTYPE");
    systemFile("DBNLS 2\nLANG it_IT.8859-1\n");
    EXPECT_EQ(value("LC_NUMERIC"), "it_IT.8859-1");

    gFreeEVars();
    // 3 does not turn the mode on, so LANG is not carried over to the categories.
    systemFile("DBNLS 3\nLANG it_IT.8859-1\n");
    EXPECT_EQ(value("LC_NUMERIC"), "<unset>");
}

TEST_F(EnvTable, AdditionalRowsOfTheCaller)
{
    // The rows end with a null name, like the built-in table, and are static so that they outlive
    // the test body until TearDown removes them.
    static const dvar extra[] = {
        {"MY_VAR", "mydefault", 0},
        {"MY_FLAG", nullptr, -1},
        {"DBPATH", "hidden", 0},
        {nullptr, nullptr, 0},
    };
    EXPECT_EQ(gsetudenv(extra), extra);
    systemFile("MY_FLAG anything at all\n");
    EXPECT_EQ(value("MY_VAR"), "mydefault");
    // A limit of -1 makes the row a mere flag: the text in the file is discarded and only its
    // being set is recorded.
    EXPECT_EQ(ggetenv("MY_FLAG"), EnvEmptyVal);
    // A caller's row cannot replace a built-in one; the table's own DBPATH still supplies the
    // default.
    EXPECT_EQ(value("DBPATH"), ".");
}

TEST_F(EnvTable, SettingValues)
{
    EXPECT_EQ(ginsenv("DBPATH", "/set", nullptr), 0);
    EXPECT_EQ(value("DBPATH"), "/set");
    EXPECT_EQ(ginsenv("TESSARANSERVER", std::string(129, 'x').c_str(), nullptr), -4);
    EXPECT_EQ(gerrno, -4);
    EXPECT_EQ(ginsenv("NOT_A_VARIABLE", "1", nullptr), -5);
    EXPECT_EQ(ginsenv(nullptr, "1", nullptr), -7);
    EXPECT_EQ(ginsenv("DBPATH", "", nullptr), 0);
    EXPECT_EQ(ggetenv("DBPATH"), EnvEmptyVal);
    // A null value leaves the row with nothing at all: the lookup gives null without an error, and
    // does not go back to the default of a dot. An empty value, by contrast, is a value.
    EXPECT_EQ(ginsenv("DBPATH", nullptr, nullptr), 0);
    EXPECT_EQ(ggetenv("DBPATH"), nullptr);
    EXPECT_EQ(gerrno, 0);

    // gputenv writes to the process environment and, unlike ginsenv, accepts a name that is not in
    // the table. An empty value keeps the variable set.
    EXPECT_EQ(gputenv("MY_VAR", "v1"), 0);
    EXPECT_STREQ(std::getenv("MY_VAR"), "v1");
    EXPECT_EQ(gputenv("MY_VAR", ""), 0);
    EXPECT_STREQ(std::getenv("MY_VAR"), "");
}

std::vector<std::string> names(const evlist &list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.count; ++i)
        out.emplace_back(list.names[i]);
    return out;
}

// _oscpevlist_all gives every name the request may carry, with no values filled in, while
// _oscpevlist keeps only those that have one. The full list has 28 names; a set DB_LOCALE adds
// one, but only once init_done is set, and NLS mode adds seven, ending in LC_TIME.
TEST_F(EnvTable, ConnectionRequestListCounts)
{
    ASSERT_EQ(chkglsinit(), 0);
    struct Case {
        int16_t initDone;
        int dbnls;
        const char *dbLocale;
        int count;
        const char *last;
    };
    const Case cases[] = {
        {0, 0, "en_US.utf8", 28, "TESSARANCONTIME"}, // not a client-side locale environment
        {1, 0, nullptr, 28, "TESSARANCONTIME"},
        {1, 0, "en_US.utf8", 29, "DB_LOCALE"},
        {1, 1, nullptr, 35, "LC_TIME"},
    };
    for (const Case &c : cases) {
        settings->init_done = c.initDone;
        RirEnvChanged();
        settings->dbnls_mode = c.dbnls;
        if (c.dbLocale)
            env.set("DB_LOCALE", c.dbLocale);
        else
            env.unset("DB_LOCALE");
        evlist list{};
        ASSERT_EQ(_oscpevlist_all(&list), 0);
        EXPECT_EQ(list.count, c.count);
        EXPECT_STREQ(list.names[0], "DBPATH");
        EXPECT_EQ(list.values[0], nullptr);
        EXPECT_STREQ(list.names[1], "DBDATE");
        EXPECT_STREQ(list.names[list.count - 1], c.last);
        _osfreevlist(&list);
    }
    settings->init_done = 1;
    RirEnvChanged();
    settings->dbnls_mode = 0;
    env.unset("DB_LOCALE");
    env.set("DBDATE", "DMY4");
    // Without a copy of CLIENT_LOCALE in the locale environment (its default copy would be sent too).
    settings->setting[RIRENV_CLIENT_LOCALE] = nullptr;
    evlist list{};
    ASSERT_EQ(_oscpevlist(&list, "//srv/db"), 0);
    // SINGLELEVEL, LKNOTIFY, LOCKDOWN and NODEFDAC are present through their yes or no defaults.
    // DBPATH carries the caller's argument, not the variable's value.
    EXPECT_EQ(names(list), (std::vector<std::string>{"DBPATH", "DBDATE", "SINGLELEVEL", "LKNOTIFY", "LOCKDOWN",
                                                     "NODEFDAC"}));
    EXPECT_STREQ(list.values[0], "//srv/db");
    EXPECT_STREQ(evlist_getenv("DBDATE", &list), "DMY4");
    // Replaces a value already in the list; a name the list lacks is refused with -1, not
    // appended.
    EXPECT_EQ(evlist_putenv("DBDATE", "Y4MD", &list), 0);
    EXPECT_STREQ(evlist_getenv("DBDATE", &list), "Y4MD");
    EXPECT_EQ(evlist_putenv("DBTIME", "x", &list), -1);
    EXPECT_EQ(evlist_getenv("DBDATE", nullptr), nullptr);
    _osfreevlist(&list);
}

// DBTIME comes from the user file, TZ from the process, and DBTEMP, SUBQCACHESZ and NODEFDAC from
// their defaults. The order is that of the built-in list, whatever the source.
TEST_F(EnvTable, AfterConnectListHoldsSetVariablesInListOrder)
{
    userFile("DBTIME %H:%M\n");
    env.set("TZ", "UTC");
    evlist list{};
    ASSERT_EQ(_oscsevlist(&list), 0);
    EXPECT_EQ(names(list),
              (std::vector<std::string>{"DBTIME", "DBTEMP", "TZ", "SUBQCACHESZ", "NODEFDAC"}));
    EXPECT_STREQ(evlist_getenv("DBTIME", &list), "%H:%M");
    // A caller may use the spare slot after the last entry; the free finds it.
    list.names[list.count] = "EXTRA";
    // The value must be on the heap because _osfreevlist releases it, even though count was not
    // raised.
    list.values[list.count] = strdup("spare");
    _osfreevlist(&list);
    EXPECT_EQ(list.names, nullptr);
}

// Length is checked before the locale is tried, so 65 characters give -4 and not a locale error.
// An unknown name is accepted with 0 but nothing is stored for it.
TEST_F(EnvTable, DatabaseLocaleSettingsAreBounded)
{
    EXPECT_EQ(OS_setlang("DBNLS", "12345"), -4);
    EXPECT_EQ(OS_setlang("DBNLS", "1"), 0);
    EXPECT_STREQ(OS_getlangvar("DBNLS"), "1");
    EXPECT_EQ(OS_setlang("LC_CTYPE", std::string(65, 'x').c_str()), -4);
    EXPECT_EQ(OS_setlang("LC_COLLATE", "no_SUCH.locale"), -7204);
    EXPECT_EQ(OS_setlang("LC_COLLATE", "C"), 0);
    EXPECT_STREQ(OS_getlangvar("LC_COLLATE"), "C");
    EXPECT_EQ(OS_setlang("SOMETHING", "x"), 0);
    EXPECT_EQ(OS_getlangvar("SOMETHING"), nullptr);

    env.set("DBNLS", "2");
    env.set("LC_CTYPE", "C");
    env.set("LC_COLLATE", "C");
    // Reloads the stored settings from the environment, replacing those made by OS_setlang above.
    // With DBNLS unset, the stored value becomes "0", not null.
    EXPECT_EQ(OS_resetlang(0), 0);
    EXPECT_STREQ(OS_getlangvar("DBNLS"), "2");
    EXPECT_EQ(OS_IsDbEnvSet(), 1);
    env.unset("DBNLS");
    EXPECT_EQ(OS_resetlang(1), 0);
    EXPECT_STREQ(OS_getlangvar("DBNLS"), "0");
}

TEST(EnvLog, TooLongReportNamesVariableAndLimit)
{
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    // The limit passed is 0, so the 128 comes from the row at the given position. The second call
    // has neither name nor position and uses its own 7; with no file name, the location line is
    // left out.
    tsn_log_envvar_error_fp(out, "TESSARANSERVER", TSN_ENV_TESSARANSERVER, 0, "conn.c", 12, -4);
    tsn_log_envvar_error_fp(out, nullptr, -1, 7, nullptr, 0, 0);
    // The stream's buffer is complete only after the close, and belongs to the caller, who frees
    // it.
    std::fclose(out);
    EXPECT_EQ(std::string(text),
              "WARNING: \n"
              "Environment variable TESSARANSERVER is too long (maximum is 128 characters).\n"
              "File: conn.c, line: 12, status: -4.\n"
              "WARNING: \n"
              "Environment variable (Unknown) is too long (maximum is 7 characters).\n");
    std::free(text);

    // The form without a stream writes the same report, limit found by name, to the standard error.
    testing::internal::CaptureStderr();
    tsn_log_envvar_error_mt_log("TESSARANSERVER", -1, 0, nullptr, 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "WARNING: \n"
              "Environment variable TESSARANSERVER is too long (maximum is 128 characters).\n");
}

// The clearing overwrites the variables with fixed neutral values instead of unsetting them, so
// each starts out different here to show the change.
TEST(EnvReset, ClearedEnvironmentHoldsTheNeutralSettings)
{
    EnvGuard env;
    env.set("DBNLS", "2");
    env.set("DBMONEY", "DM");
    env.set("DBDATE", "Y4MD-");
    env.set("DBPATH", "/elsewhere");
    _os_clr_env();
    const std::pair<const char *, const char *> expected[] = {
        {"DBNLS", "0"}, {"DBMONEY", "$."}, {"DBDATE", "MDY4/"}, {"DBPATH", "."}};
    for (const auto &[name, value] : expected)
        EXPECT_STREQ(std::getenv(name), value) << name;
}

} // namespace
