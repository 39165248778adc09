// The built-in environment table Tes_DVals: every variable that a program of the system knows, with its
// built-in default and maximum length. Each row is tied to its member of the position enumeration of
// envtable.h, and the rows stand in the order of the enumeration (checked at compile time).

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "envtable.h"
#include "oslib/environment/envinternal.h"

// The folder the build was configured to install into: RIRAVAROVIR when nothing sets it.
#ifndef TSN_DEFAULT_DIR
#error "TSN_DEFAULT_DIR (the installation prefix) is set by the build"
#endif

// X(name, default, maximum length); a maximum of 0 means no limit.
// Rows read by the client programs, sent to a server at connect, or given a default.
#define TSN_ENV_CLIENT_ROWS(X) \
    X(ANSIOWNER, nullptr, 0) \
    X(ASF_C, nullptr, 0) \
    X(ASF_G, nullptr, 0) \
    X(ASF_L, nullptr, 0) \
    X(ASF_S, nullptr, 0) \
    X(BIG_FET_BUF_SIZE, nullptr, 0) \
    X(BLANK_STRINGS_NOT_NULL, nullptr, 0) \
    X(CLIENT_LOCALE, nullptr, 0) \
    X(CLNT_PAM_CAPABLE, nullptr, 0) \
    X(COLLCHAR, nullptr, 0) \
    X(CR_LOCKBLOB, nullptr, 0) \
    X(DBALSBC, nullptr, 0) \
    X(DBANSIWARN, nullptr, 0) \
    X(DBAPICODE, nullptr, 0) \
    X(DBCENTURY, nullptr, 0) \
    X(DBCONNECT, nullptr, 0) \
    X(DBCSCONV, nullptr, 0) \
    X(DBDATE, nullptr, 0) \
    X(DBDELIMITER, "|", 0) \
    X(DBLANG, nullptr, 0) \
    X(DBMAXPROC, nullptr, 0) \
    X(DBMONEY, nullptr, 0) \
    X(DBNLS, nullptr, 0) \
    X(DBPATH, ".", 0) \
    X(DBPRINT, "lp -s", 0) \
    X(DBSPACETEMP, nullptr, 0) \
    X(DBTEMP, "/tmp", 0) \
    X(DBTIME, nullptr, 0) \
    X(DBTODAY, nullptr, 0) \
    X(DBUPSPACE, nullptr, 0) \
    X(DB_LOCALE, nullptr, 0) \
    X(DC_SESSION_MAX, nullptr, 0) \
    X(DEBUG, nullptr, 0) \
    X(DEFAULT_ATTACH, nullptr, 0) \
    X(DELIMIDENT, nullptr, 0) \
    X(KWZ_RDEFMTDATE, nullptr, 0) \
    X(DUMPCORE, nullptr, 0) \
    X(DUMPDIR, nullptr, 0) \
    X(DUMPMEM, nullptr, 0) \
    X(DUMPSHMEM, nullptr, 0) \
    X(ENVIGNORE, nullptr, 0) \
    X(FET_BUF_SIZE, nullptr, 0) \
    X(FORCE_DB_DROP, nullptr, 0) \
    X(GCORE, nullptr, 0) \
    X(RIR8BITFSYS, nullptr, 0) \
    X(GLSDEBUG, nullptr, 0) \
    X(GLSLOG, nullptr, 0) \
    X(GL_DATE, nullptr, 0) \
    X(GL_DATETIME, nullptr, 0) \
    X(GL_MATCHES, nullptr, 0) \
    X(GL_USEGLU, nullptr, 0) \
    X(TSN_AUTOFREE, nullptr, 0) \
    X(TSN_DEFERRED_PREPARE, nullptr, 0) \
    X(TSN_DEF_TABLE_LOCKMODE, nullptr, 0) \
    X(TSN_DIRECTIVES, nullptr, 0) \
    X(TSN_DW_OPT, nullptr, 0) \
    X(TSN_FLAT_UCSQ, nullptr, 0) \
    X(TSN_FREE_FD, nullptr, 0) \
    X(TSN_IMPLICIT_TRANSACTION, nullptr, 0) \
    X(TSN_LISTEN_TIMEOUT, nullptr, 0) \
    X(TSN_LONGID, nullptr, 0) \
    X(TSN_NETRC_LOOKUP, nullptr, 0) \
    X(TSN_NOZEROMDY, nullptr, 0) \
    X(TSN_NO_OROPT, nullptr, 0) \
    X(TSN_PAD_VARCHAR, nullptr, 0) \
    X(TSN_UPDDESC, nullptr, 0) \
    X(TSN_USE_PREC_16, nullptr, 0) \
    X(TESSARANASFDBG, nullptr, 0) \
    X(TESSARANCONCSMCFG, nullptr, 0) \
    X(TESSARANCONRETRY, nullptr, 0) \
    X(TESSARANCONTIME, nullptr, 0) \
    X(RIRAVAROVIR, TSN_DEFAULT_DIR, 256) \
    X(TESSARANOPCACHE, nullptr, 0) \
    X(TESSARANSERVER, nullptr, 128) \
    X(TESSARANSHMBASE, nullptr, 0) \
    X(TESSARANZAVEVOZU, nullptr, 0) \
    X(TESSARANSTACKSIZE, nullptr, 0) \
    X(TESSARANTERM, "termcap", 0) \
    X(LANG, nullptr, 0) \
    X(LC_COLLATE, nullptr, 0) \
    X(LC_CTYPE, nullptr, 0) \
    X(LC_MONETARY, nullptr, 0) \
    X(LC_NUMERIC, nullptr, 0) \
    X(LC_TIME, nullptr, 0) \
    X(LIGHT_SCANS, nullptr, 0) \
    X(LKNOTIFY, "yes", 0) \
    X(LOCKDOWN, "no", 0) \
    X(LOCKSSFU, nullptr, 0) \
    X(NODEFDAC, "no", 0) \
    X(NON_M6_ATTRS_OK, "1", 0) \
    X(NOSHMSG, nullptr, 0) \
    X(NOSORTINDEX, nullptr, 0) \
    X(NO_KEYFIRST, nullptr, 0) \
    X(NO_KEYSTART, nullptr, 0) \
    X(NO_PREDPROMOTE, nullptr, 0) \
    X(NO_SUBQF, nullptr, 0) \
    X(OPTCOMPIND, nullptr, 0) \
    X(OPTMSG, nullptr, 0) \
    X(OPTOFC, nullptr, 0) \
    X(OPT_GOAL, nullptr, 0) \
    X(PATH, nullptr, 0) \
    X(PDQPRIORITY, nullptr, 0) \
    X(PLCONFIG, nullptr, 0) \
    X(PLOAD_LO_PATH, nullptr, 0) \
    X(PSORT_DBTEMP, nullptr, 0) \
    X(PSORT_NPROCS, nullptr, 0) \
    X(RASHELP, nullptr, 0) \
    X(SERVER_LOCALE, nullptr, 0) \
    X(SHELL, nullptr, 0) \
    X(SINGLELEVEL, "no", 0) \
    X(SKALL, nullptr, 0) \
    X(SKINHIBIT, nullptr, 0) \
    X(SKSHOW, nullptr, 0) \
    X(SLABEL, nullptr, 0) \
    X(SORTINDEX, nullptr, 0) \
    X(SQLIDEBUG, nullptr, 0) \
    X(SQLSTATS, nullptr, 0) \
    X(SQL_FROM_DBIMPORT, nullptr, 0) \
    X(STMT_CACHE, nullptr, 0) \
    X(STMT_CACHE_DEBUG, nullptr, 0) \
    X(SUBQCACHESZ, "10", 0) \
    X(TERM, "dumb", 0) \
    X(TERMCAP, "/etc/termcap", 0) \
    X(TRACECUDRARG, nullptr, 0) \
    X(TZ, nullptr, 0) \
    X(USE_DTENV, nullptr, 0) \
    X(UVIEW_CRTTMP, nullptr, 0) \
    X(W1, nullptr, 0) \
    X(W2, nullptr, 0)

// Rows read only by server programs, kept so that configuration files may set them.
#define TSN_ENV_SERVER_ROWS(X) \
    X(ACCEPTKEY, nullptr, 0) \
    X(AC_PROG, nullptr, 0) \
    X(AFDEBUG, nullptr, 0) \
    X(AFSTACK_FRAME_METHOD, nullptr, 0) \
    X(AFTOMSGLOG, nullptr, 0) \
    X(AIO_TRACE, nullptr, 0) \
    X(ARCHIVE_DELAY, nullptr, 0) \
    X(ARCHIVE_TEST, nullptr, 0) \
    X(ASFDEBUG, nullptr, 0) \
    X(ASF_NT_POLL_TIMEOUT, nullptr, 0) \
    X(ASF_NT_THREAD_TYPE, nullptr, 0) \
    X(BAR_LOGCHECK, nullptr, 0) \
    X(BAR_TEST_FREQ, nullptr, 0) \
    X(CC8BITLEVEL, nullptr, 0) \
    X(CCFLAGS, nullptr, 0) \
    X(CDRCLIENTWAIT, nullptr, 0) \
    X(CDRDELAYSTART, nullptr, 0) \
    X(CDRFAULT, nullptr, 0) \
    X(CDRNIFDELAY, nullptr, 0) \
    X(CDRSITES_731, nullptr, 0) \
    X(CDRSITES_92x, nullptr, 0) \
    X(CDRTEST_FAIL_SYSMASTER, nullptr, 0) \
    X(CDRUDR_NUM_UDRSTATS, nullptr, 0) \
    X(CDR_DDREASYBLOCKPCT, nullptr, 0) \
    X(CDR_DDRLBCOFF, nullptr, 0) \
    X(CDR_DDRRWDWAIT, nullptr, 0) \
    X(CDR_DELAYGROUPER, nullptr, 0) \
    X(CDR_DSCLOSEINTERVAL, nullptr, 0) \
    X(CDR_DSDEADLOCKRETRY, nullptr, 0) \
    X(CDR_DSMEMLIMIT_PERSESSION, nullptr, 0) \
    X(CDR_DTCINTERVAL, nullptr, 0) \
    X(CDR_FORCE_UDT_BYTE_COPY, nullptr, 0) \
    X(CDR_GRPCMPSTAT, nullptr, 0) \
    X(CDR_GRPCMPTRS, nullptr, 0) \
    X(CDR_GRPFTERNBSZ, nullptr, 0) \
    X(CDR_GRPNOFRAGXL, nullptr, 0) \
    X(CDR_GRPPOOLCSIZE, nullptr, 0) \
    X(CDR_GRPRNORBOPT, nullptr, 0) \
    X(CDR_GRPSHUTONERR, nullptr, 0) \
    X(CDR_GRPSNPRNBSZ, nullptr, 0) \
    X(CDR_GRPTXPOLTRS, nullptr, 0) \
    X(CDR_LOGDELTA, nullptr, 0) \
    X(CDR_LOG_THRESH, nullptr, 0) \
    X(CDR_MAXRETRY, nullptr, 0) \
    X(CDR_NOLONGACKS, nullptr, 0) \
    X(CDR_NUMCONNECT, nullptr, 0) \
    X(CDR_NUMSPOOLERS, nullptr, 0) \
    X(CDR_PERFLOG, nullptr, 0) \
    X(CDR_PT_FLUSHINT, nullptr, 0) \
    X(CDR_PT_MAXDIRTY, nullptr, 0) \
    X(CDR_PT_MAXTXDBOP, nullptr, 0) \
    X(CDR_RMDELAYDS, nullptr, 0) \
    X(CDR_RMSCALEFACT, nullptr, 0) \
    X(CDR_ROUTER, nullptr, 0) \
    X(CDR_SQELEMHWM, nullptr, 0) \
    X(CDR_UDRENVTABSIZE, nullptr, 0) \
    X(CDR_UDRENVTAB_MEMRATIO, nullptr, 0) \
    X(CDR_UDRSINGLESAPIMEMLIM, nullptr, 0) \
    X(CMP_LESSAGGRESSIVE, nullptr, 0) \
    X(CMP_MOREAGGRESSIVE, nullptr, 0) \
    X(CMP_RMARRSZ, nullptr, 0) \
    X(CMP_RMLOGTIME, nullptr, 0) \
    X(CMP_RMMONTIME, nullptr, 0) \
    X(CMP_RMMONWT, nullptr, 0) \
    X(COMSPEC, nullptr, 0) \
    X(DBACCNOIGN, nullptr, 0) \
    X(DBASCIIBC, nullptr, 0) \
    X(DBBLOBBUF, nullptr, 0) \
    X(DBCODESET, nullptr, 0) \
    X(DBCOLOR, nullptr, 0) \
    X(DBCSOVERRIDE, nullptr, 0) \
    X(DBDEFAULTMODE, nullptr, 0) \
    X(DBEDIT, nullptr, 0) \
    X(DBESCWT, nullptr, 0) \
    X(DBFORM, nullptr, 0) \
    X(DBFORMAT, nullptr, 0) \
    X(DBMENU, nullptr, 0) \
    X(DBREMOTECMD, nullptr, 0) \
    X(DBSCREENDUMP, nullptr, 0) \
    X(DBSCREENDUMPMB, nullptr, 0) \
    X(DBSCREENOUT, nullptr, 0) \
    X(DBVCLOSE, nullptr, 0) \
    X(DEBUG_2PCFILE, nullptr, 0) \
    X(DEBUG_CHILDREN, nullptr, 0) \
    X(DISPCLOB, nullptr, 0) \
    X(DONTDRAINPOOLS, nullptr, 0) \
    X(DR_CONNECT, nullptr, 0) \
    X(DR_TEST1, nullptr, 0) \
    X(FAKE_SUBSYSTEM, nullptr, 0) \
    X(FULLRSV, nullptr, 0) \
    X(GL_CV_PATH, nullptr, 0) \
    X(GL_PATH, nullptr, 0) \
    X(HEXSTACKDUMP, nullptr, 0) \
    X(HOME, nullptr, 0) \
    X(HOMEDRIVE, nullptr, 0) \
    X(HOMEPATH, nullptr, 0) \
    X(HP_ADMIN_LOCK_OFF, nullptr, 0) \
    X(TSN_7XKEYSTYLE, nullptr, 0) \
    X(TSN_DATESTR_NOTNULL, nullptr, 0) \
    X(TSN_DIRTY_WAIT, nullptr, 0) \
    X(TSN_DISABLE_PLOAD_PERFORMANCE, nullptr, 0) \
    X(TSN_INPOLL_INTERVAL, nullptr, 0) \
    X(TSN_IPCSHM_SPINS, nullptr, 0) \
    X(TSN_NOPREDEFTYPES, nullptr, 0) \
    X(TSN_NO_AIJ2IIJ, nullptr, 0) \
    X(TSN_NO_AJSUBQF, nullptr, 0) \
    X(TSN_NO_AOJ2AIJ, nullptr, 0) \
    X(TSN_NO_AOJREORDER, nullptr, 0) \
    X(TSN_NO_KEYSTART, nullptr, 0) \
    X(TSN_PLOAD_ESCAPE_CHAR, nullptr, 0) \
    X(TSN_POLLPRI_INTERVAL, nullptr, 0) \
    X(TSN_SESSION_MUX, nullptr, 0) \
    X(TSN_SORT_POOLS, nullptr, 0) \
    X(TSN_VII_NOPIDXBLD, nullptr, 0) \
    X(TSN_XFER_SHMBASE, nullptr, 0) \
    X(TSNOLEDBTRACE, nullptr, 0) \
    X(KZRADMIN, nullptr, 0) \
    X(KZRSERVER, nullptr, 0) \
    X(TESSARANBROWSER, nullptr, 0) \
    X(TESSARANCOBTYPE, nullptr, 0) \
    X(TESSARANCPPMAP, nullptr, 0) \
    X(TESSARANKEYTAB, nullptr, 0) \
    X(TESSARANNSF, nullptr, 0) \
    X(TESSARANOPTDB, nullptr, 0) \
    X(TESSARANQATERM, nullptr, 0) \
    X(TESSARANTEST, nullptr, 0) \
    X(TESSARAN_SLOW_CLEAR, nullptr, 0) \
    X(INTERACTIVE_DESKTOP_OFF, nullptr, 0) \
    X(INTLMSGDIR, nullptr, 0) \
    X(JAVA_HOME, nullptr, 0) \
    X(KAIOOFF, nullptr, 0) \
    X(KAIOON, nullptr, 0) \
    X(KVLOCKING_TEST, nullptr, 0) \
    X(LA_NOT, nullptr, 0) \
    X(LA_OFF, nullptr, 0) \
    X(LD_LIBRARY_PATH, nullptr, 0) \
    X(LIBPATH, nullptr, 0) \
    X(LRUAGE, nullptr, 0) \
    X(LRU_CLEAN_FACTOR, nullptr, 0) \
    X(MAX_CP_CLEANERS, nullptr, 0) \
    X(MT_DEFAULT_STACK, nullptr, 0) \
    X(NOFUZZYCKPT, nullptr, 0) \
    X(NOLNO, nullptr, 0) \
    X(NOLRUPRIO, nullptr, 0) \
    X(NONROOT_OFF, nullptr, 0) \
    X(NO_TRAP_SIGNALS, nullptr, 0) \
    X(ODBCINI, nullptr, 0) \
    X(OLD_BITMAP_TYPE, nullptr, 0) \
    X(OPENWINHOME, nullptr, 0) \
    X(PBO_SLEEP, nullptr, 0) \
    X(PITSTOP, nullptr, 0) \
    X(PLOAD_CRASH_POINT, nullptr, 0) \
    X(PLOAD_CRASH_ROWS, nullptr, 0) \
    X(PLOAD_DEBUG, nullptr, 0) \
    X(PLOAD_SHMAT, nullptr, 0) \
    X(PLOAD_TRACE, nullptr, 0) \
    X(QPLANTEST, nullptr, 0) \
    X(REMCLIENT, nullptr, 0) \
    X(RSAM_PROF_INTR, nullptr, 0) \
    X(SBNOVECTORIO, nullptr, 0) \
    X(SHLIB_PATH, nullptr, 0) \
    X(SINGLESEG_OFF, nullptr, 0) \
    X(SKACCESS, nullptr, 0) \
    X(SKCAPAB, nullptr, 0) \
    X(SKDEVICE, nullptr, 0) \
    X(SKOPEN, nullptr, 0) \
    X(SKPREVIEW, nullptr, 0) \
    X(SKTRACE, nullptr, 0) \
    X(SKTRACEFILE, nullptr, 0) \
    X(SPINLOCK_BREAKCNT, nullptr, 0) \
    X(SQDEBUG, nullptr, 0) \
    X(SQEXPLAIN, nullptr, 0) \
    X(VADIDEZ, nullptr, 0) \
    X(ZAVEVOZU, nullptr, 0) \
    X(SQLIPRINTDBG, nullptr, 0) \
    X(SQLPID, nullptr, 0) \
    X(STACKDUMPTOLOG, nullptr, 0) \
    X(STOPPING_POINT, nullptr, 0) \
    X(STOP_RECOVERY, nullptr, 0) \
    X(TEMP, nullptr, 0) \
    X(TERMNAME, nullptr, 0) \
    X(TESTMODE, nullptr, 0) \
    X(TMP, nullptr, 0) \
    X(TRACECKPT, nullptr, 0) \
    X(TRACEFUZZYCKPT, nullptr, 0) \
    X(TREE, nullptr, 0) \
    X(USER, nullptr, 0) \
    X(USER_TRACEFLAGS, nullptr, 0) \
    X(USER_TRACES, nullptr, 0) \
    X(USETABLENAME, nullptr, 0) \
    X(XAPPLRESDIR, nullptr, 0) \
    X(XENVIRONMENT, nullptr, 0) \
    X(XTRACE, nullptr, 0)

// Client rows come before server rows, so ANSIOWNER has position 0 and ACCEPTKEY comes directly
// after W2. The position array and the table are both expanded from this one list, so adding,
// moving or removing a row changes them together. The enumeration must then agree, or the
// static_assert below stops the build.
#define TSN_ENV_ALL_ROWS(X) TSN_ENV_CLIENT_ROWS(X) TSN_ENV_SERVER_ROWS(X)

namespace {

// Keeps only the name of a row and pastes it onto the prefix, so X(PATH, nullptr, 0) becomes
// TSN_ENV_PATH. A row without an enumerator of that name does not compile.
#define TSN_ENV_POSITION(name, def, max) TSN_ENV_##name,
// Holds the enumerator values in list order. The comma after the last row is allowed in an
// initializer list, and the array takes its length from the rows.
constexpr int kRowPositions[] = {TSN_ENV_ALL_ROWS(TSN_ENV_POSITION)};
#undef TSN_ENV_POSITION

// Walks the listed positions against a counter that starts at 0. A swapped, repeated or skipped
// row shows up as the first value that differs from the counter: with ASF_G and ASF_L exchanged
// the positions begin 0, 1, 3, and the third fails because 3 is not 2.
constexpr bool rowsFollowEnumeration()
{
    int expected = 0;
    for (int position : kRowPositions) {
        // The counter moves on with each comparison, so when the loop ends without a mismatch it
        // equals the number of rows.
        if (position != expected++)
            return false;
    }
    // Catches what the loop can't see, rows missing at the end. Without XTRACE, the last row, each
    // comparison would still match, but the counter would stop one short of TSN_ENV_COUNT and the
    // table would have its null-name terminator where that row belongs.
    return expected == TSN_ENV_COUNT;
}
// Code elsewhere indexes Tes_DVals directly by enumerator, as buildTable does with
// TSN_ENV_RIRAVAROVIR for the default folder. A table out of step would hand such code another
// variable's default without any run-time error, so the mismatch has to stop the build.
static_assert(rowsFollowEnumeration(), "Tes_DVals rows must follow the order of enum tsn_env_position");

} // namespace

extern "C" {

// The name is turned into a string exactly as it is spelled in the list, so its case matters in
// lookups. Because # takes its argument unexpanded, a build that defines a macro called DEBUG or
// TEMP still gets the row names "DEBUG" and "TEMP".
#define TSN_ENV_ROW(name, def, max) {#name, def, max},
// Each row brings its own trailing comma, so the terminator follows the list directly. It makes
// the array one element longer than TSN_ENV_COUNT, and its null name marks the end for code that
// walks rows as ldudefenv walks the caller's. The table must stay constexpr, since positionsByName
// reads the names while compiling.
constexpr dvar Tes_DVals[] = {TSN_ENV_ALL_ROWS(TSN_ENV_ROW){nullptr, nullptr, 0}};
#undef TSN_ENV_ROW

// Leaves the terminator out, so a loop up to this count never meets the null name. lddefenv sizes
// the run-time table with it and passes each name to strdup, which needs a real string.
constexpr int Num_DVals = TSN_ENV_COUNT;

} // extern "C"

namespace {

// The positions of the built-in rows in the order of their names (the first of equal names first), made
// at compile time. Every lookup by name goes through it: a scan of several hundred rows per lookup made
// each connection's variable lists cost tens of thousands of comparisons.
constexpr std::array<int, TSN_ENV_COUNT> positionsByName()
{
    std::array<int, TSN_ENV_COUNT> order{};
    // Starts with each position in its own place. The sort only rearranges these values, so each
    // built-in row stays in the result exactly once. The terminator is left out because a
    // string_view can't be built from its null name.
    for (int i = 0; i < TSN_ENV_COUNT; ++i)
        order[static_cast<size_t>(i)] = i;
    // Sorts positions and not the rows themselves, so Tes_DVals keeps the order of the enumeration
    // and can still be indexed by it.
    std::sort(order.begin(), order.end(), [](int a, int b) {
        // String views are used because strcmp can't be relied on in a constant expression. The
        // order is by byte value, in which '_' follows the capital letters: DBUPSPACE comes before
        // DB_LOCALE.
        const std::string_view x = Tes_DVals[a].name, y = Tes_DVals[b].name;
        // std::sort does not keep equal elements in their original order, so the position decides
        // between equal names. lower_bound then lands on the lowest position among them.
        return x < y || (x == y && a < b);
    });
    return order;
}
// Being a constant, the index needs no set-up call and no lock, and it is ready even for lookups
// made while other static objects are being initialized.
constexpr std::array<int, TSN_ENV_COUNT> kPositionsByName = positionsByName();

// The row of the variable called name; nullptr for an unknown name or none.
const dvar *rowNamed(const char *name)
{
    const int position = tsn::env::builtinPosition(name);
    // Position 0 is a real row, ANSIOWNER, so the test is for a negative value and not for zero.
    return position >= 0 ? &Tes_DVals[position] : nullptr;
}

} // namespace

// Binary search for the first name not less than the one asked for, followed by a test for
// equality. "DBX" lands on DB_LOCALE, which differs, so the result is -1; "path" sorts after all
// the capitalized names, reaches the end and also gives -1. Only built-in rows are found: the
// caller's additional rows live in the run-time table with position -1.
int tsn::env::builtinPosition(const char *name)
{
    // strcmp must not be given a null pointer, so a null name is answered here as an unknown one.
    if (!name)
        return -1;
    // strcmp orders as the string views that sorted the table do, without measuring each row's name.
    const auto at = std::lower_bound(kPositionsByName.begin(), kPositionsByName.end(), name,
                                     [](int position, const char *n) { return std::strcmp(Tes_DVals[position].name, n) < 0; });
    // The end test must come first, because the end iterator can't be dereferenced. The result is
    // the value stored in the index, a position in Tes_DVals, and not the place where the search
    // stopped in the sorted order.
    return at != kPositionsByName.end() && std::strcmp(Tes_DVals[*at].name, name) == 0 ? *at : -1;
}

extern "C" {

// Gives 0 and the built-in default, or -1 when there is none. "DBPATH" gives 0 and "."; "DBDATE"
// gives -1 although it is a known variable, so -1 alone does not mean that the name is unknown. On
// -1 the caller's pointer is left as it was. The process environment and the configuration files
// play no part in the answer.
int gdefenv(const char *name, const char **defval)
{
    const dvar *row = rowNamed(name);
    // The row is tested before its default is read, since rowNamed gives nullptr for a null or
    // unknown name.
    if (!row || !row->defval)
        return -1;
    // A caller may pass a null defval to ask only whether a default exists. Otherwise it receives
    // the table's own string, not a copy: it stays valid for the whole run and must not be freed.
    if (defval)
        *defval = row->defval;
    return 0;
}

// The result has three cases that callers must keep apart: 256 for "RIRAVAROVIR" is a limit, 0 for
// "TERM" means no limit, and -1 means that the name is null or not built in. It reads constant
// data only, so it needs neither a built run-time table nor its lock.
int ggetmaxlenbyname(const char *name)
{
    const dvar *row = rowNamed(name);
    // The limit of one of the caller's additional rows is not seen here, as ldudefenv stores it in
    // the run-time table only; such a name gives -1 unless a built-in row has it too.
    return row ? row->maxlen : -1;
}

} // extern "C"
