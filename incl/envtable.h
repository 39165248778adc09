/* envtable.h: the client's environment table.
 *
 * Every setting of the client is an environment variable. This header names every variable the system
 * knows (one enumeration member per row of the built-in table, usable as a lookup hint), the lookups in
 * their order of precedence (process environment, the locale environment's copies of the locale
 * variables, the user's file "$HOME/.tessaran", the system file "$RIRAVAROVIR/etc/tessaran.rc", the
 * built-in default), the calls that change the table, and the two variable lists sent to a server at
 * connect time. Errors are negative numbers, also left in gerrno (oslib/control/ostcb.h).
 */
#ifndef TSN_ENVTABLE_H
#define TSN_ENVTABLE_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Positions of the rows of Tes_DVals (and of the first Num_DVals rows of the run-time table). A caller
 * that passes a position to idx_ggetenv gets that row without a name comparison, so positions must come
 * from this enumeration and nowhere else. */
enum tsn_env_position {
    /* Rows read by the client programs, sent to a server at connect, or given a default. */
    TSN_ENV_ANSIOWNER = 0,
    TSN_ENV_ASF_C,
    TSN_ENV_ASF_G,
    TSN_ENV_ASF_L,
    TSN_ENV_ASF_S,
    TSN_ENV_BIG_FET_BUF_SIZE,
    TSN_ENV_BLANK_STRINGS_NOT_NULL,
    TSN_ENV_CLIENT_LOCALE,
    TSN_ENV_CLNT_PAM_CAPABLE,
    TSN_ENV_COLLCHAR,
    TSN_ENV_CR_LOCKBLOB,
    TSN_ENV_DBALSBC,
    TSN_ENV_DBANSIWARN,
    TSN_ENV_DBAPICODE,
    TSN_ENV_DBCENTURY,
    TSN_ENV_DBCONNECT,
    TSN_ENV_DBCSCONV,
    TSN_ENV_DBDATE,
    TSN_ENV_DBDELIMITER,
    TSN_ENV_DBLANG,
    TSN_ENV_DBMAXPROC,
    TSN_ENV_DBMONEY,
    TSN_ENV_DBNLS,
    TSN_ENV_DBPATH,
    TSN_ENV_DBPRINT,
    TSN_ENV_DBSPACETEMP,
    TSN_ENV_DBTEMP,
    TSN_ENV_DBTIME,
    TSN_ENV_DBTODAY,
    TSN_ENV_DBUPSPACE,
    TSN_ENV_DB_LOCALE,
    TSN_ENV_DC_SESSION_MAX,
    TSN_ENV_DEBUG,
    TSN_ENV_DEFAULT_ATTACH,
    TSN_ENV_DELIMIDENT,
    TSN_ENV_KWZ_RDEFMTDATE,
    TSN_ENV_DUMPCORE,
    TSN_ENV_DUMPDIR,
    TSN_ENV_DUMPMEM,
    TSN_ENV_DUMPSHMEM,
    TSN_ENV_ENVIGNORE,
    TSN_ENV_FET_BUF_SIZE,
    TSN_ENV_FORCE_DB_DROP,
    TSN_ENV_GCORE,
    TSN_ENV_RIR8BITFSYS,
    TSN_ENV_GLSDEBUG,
    TSN_ENV_GLSLOG,
    TSN_ENV_GL_DATE,
    TSN_ENV_GL_DATETIME,
    TSN_ENV_GL_MATCHES,
    TSN_ENV_GL_USEGLU,
    TSN_ENV_TSN_AUTOFREE,
    TSN_ENV_TSN_DEFERRED_PREPARE,
    TSN_ENV_TSN_DEF_TABLE_LOCKMODE,
    TSN_ENV_TSN_DIRECTIVES,
    TSN_ENV_TSN_DW_OPT,
    TSN_ENV_TSN_FLAT_UCSQ,
    TSN_ENV_TSN_FREE_FD,
    TSN_ENV_TSN_IMPLICIT_TRANSACTION,
    TSN_ENV_TSN_LISTEN_TIMEOUT,
    TSN_ENV_TSN_LONGID,
    TSN_ENV_TSN_NETRC_LOOKUP,
    TSN_ENV_TSN_NOZEROMDY,
    TSN_ENV_TSN_NO_OROPT,
    TSN_ENV_TSN_PAD_VARCHAR,
    TSN_ENV_TSN_UPDDESC,
    TSN_ENV_TSN_USE_PREC_16,
    TSN_ENV_TESSARANASFDBG,
    TSN_ENV_TESSARANCONCSMCFG,
    TSN_ENV_TESSARANCONRETRY,
    TSN_ENV_TESSARANCONTIME,
    TSN_ENV_RIRAVAROVIR,
    TSN_ENV_TESSARANOPCACHE,
    TSN_ENV_TESSARANSERVER,
    TSN_ENV_TESSARANSHMBASE,
    TSN_ENV_TESSARANZAVEVOZU,
    TSN_ENV_TESSARANSTACKSIZE,
    TSN_ENV_TESSARANTERM,
    TSN_ENV_LANG,
    TSN_ENV_LC_COLLATE,
    TSN_ENV_LC_CTYPE,
    TSN_ENV_LC_MONETARY,
    TSN_ENV_LC_NUMERIC,
    TSN_ENV_LC_TIME,
    TSN_ENV_LIGHT_SCANS,
    TSN_ENV_LKNOTIFY,
    TSN_ENV_LOCKDOWN,
    TSN_ENV_LOCKSSFU,
    TSN_ENV_NODEFDAC,
    TSN_ENV_NON_M6_ATTRS_OK,
    TSN_ENV_NOSHMSG,
    TSN_ENV_NOSORTINDEX,
    TSN_ENV_NO_KEYFIRST,
    TSN_ENV_NO_KEYSTART,
    TSN_ENV_NO_PREDPROMOTE,
    TSN_ENV_NO_SUBQF,
    TSN_ENV_OPTCOMPIND,
    TSN_ENV_OPTMSG,
    TSN_ENV_OPTOFC,
    TSN_ENV_OPT_GOAL,
    TSN_ENV_PATH,
    TSN_ENV_PDQPRIORITY,
    TSN_ENV_PLCONFIG,
    TSN_ENV_PLOAD_LO_PATH,
    TSN_ENV_PSORT_DBTEMP,
    TSN_ENV_PSORT_NPROCS,
    TSN_ENV_RASHELP,
    TSN_ENV_SERVER_LOCALE,
    TSN_ENV_SHELL,
    TSN_ENV_SINGLELEVEL,
    TSN_ENV_SKALL,
    TSN_ENV_SKINHIBIT,
    TSN_ENV_SKSHOW,
    TSN_ENV_SLABEL,
    TSN_ENV_SORTINDEX,
    TSN_ENV_SQLIDEBUG,
    TSN_ENV_SQLSTATS,
    TSN_ENV_SQL_FROM_DBIMPORT,
    TSN_ENV_STMT_CACHE,
    TSN_ENV_STMT_CACHE_DEBUG,
    TSN_ENV_SUBQCACHESZ,
    TSN_ENV_TERM,
    TSN_ENV_TERMCAP,
    TSN_ENV_TRACECUDRARG,
    TSN_ENV_TZ,
    TSN_ENV_USE_DTENV,
    TSN_ENV_UVIEW_CRTTMP,
    TSN_ENV_W1,
    TSN_ENV_W2,
    /* Rows read only by server programs, kept so that configuration files may set them. */
    TSN_ENV_ACCEPTKEY,
    TSN_ENV_AC_PROG,
    TSN_ENV_AFDEBUG,
    TSN_ENV_AFSTACK_FRAME_METHOD,
    TSN_ENV_AFTOMSGLOG,
    TSN_ENV_AIO_TRACE,
    TSN_ENV_ARCHIVE_DELAY,
    TSN_ENV_ARCHIVE_TEST,
    TSN_ENV_ASFDEBUG,
    TSN_ENV_ASF_NT_POLL_TIMEOUT,
    TSN_ENV_ASF_NT_THREAD_TYPE,
    TSN_ENV_BAR_LOGCHECK,
    TSN_ENV_BAR_TEST_FREQ,
    TSN_ENV_CC8BITLEVEL,
    TSN_ENV_CCFLAGS,
    TSN_ENV_CDRCLIENTWAIT,
    TSN_ENV_CDRDELAYSTART,
    TSN_ENV_CDRFAULT,
    TSN_ENV_CDRNIFDELAY,
    TSN_ENV_CDRSITES_731,
    TSN_ENV_CDRSITES_92x,
    TSN_ENV_CDRTEST_FAIL_SYSMASTER,
    TSN_ENV_CDRUDR_NUM_UDRSTATS,
    TSN_ENV_CDR_DDREASYBLOCKPCT,
    TSN_ENV_CDR_DDRLBCOFF,
    TSN_ENV_CDR_DDRRWDWAIT,
    TSN_ENV_CDR_DELAYGROUPER,
    TSN_ENV_CDR_DSCLOSEINTERVAL,
    TSN_ENV_CDR_DSDEADLOCKRETRY,
    TSN_ENV_CDR_DSMEMLIMIT_PERSESSION,
    TSN_ENV_CDR_DTCINTERVAL,
    TSN_ENV_CDR_FORCE_UDT_BYTE_COPY,
    TSN_ENV_CDR_GRPCMPSTAT,
    TSN_ENV_CDR_GRPCMPTRS,
    TSN_ENV_CDR_GRPFTERNBSZ,
    TSN_ENV_CDR_GRPNOFRAGXL,
    TSN_ENV_CDR_GRPPOOLCSIZE,
    TSN_ENV_CDR_GRPRNORBOPT,
    TSN_ENV_CDR_GRPSHUTONERR,
    TSN_ENV_CDR_GRPSNPRNBSZ,
    TSN_ENV_CDR_GRPTXPOLTRS,
    TSN_ENV_CDR_LOGDELTA,
    TSN_ENV_CDR_LOG_THRESH,
    TSN_ENV_CDR_MAXRETRY,
    TSN_ENV_CDR_NOLONGACKS,
    TSN_ENV_CDR_NUMCONNECT,
    TSN_ENV_CDR_NUMSPOOLERS,
    TSN_ENV_CDR_PERFLOG,
    TSN_ENV_CDR_PT_FLUSHINT,
    TSN_ENV_CDR_PT_MAXDIRTY,
    TSN_ENV_CDR_PT_MAXTXDBOP,
    TSN_ENV_CDR_RMDELAYDS,
    TSN_ENV_CDR_RMSCALEFACT,
    TSN_ENV_CDR_ROUTER,
    TSN_ENV_CDR_SQELEMHWM,
    TSN_ENV_CDR_UDRENVTABSIZE,
    TSN_ENV_CDR_UDRENVTAB_MEMRATIO,
    TSN_ENV_CDR_UDRSINGLESAPIMEMLIM,
    TSN_ENV_CMP_LESSAGGRESSIVE,
    TSN_ENV_CMP_MOREAGGRESSIVE,
    TSN_ENV_CMP_RMARRSZ,
    TSN_ENV_CMP_RMLOGTIME,
    TSN_ENV_CMP_RMMONTIME,
    TSN_ENV_CMP_RMMONWT,
    TSN_ENV_COMSPEC,
    TSN_ENV_DBACCNOIGN,
    TSN_ENV_DBASCIIBC,
    TSN_ENV_DBBLOBBUF,
    TSN_ENV_DBCODESET,
    TSN_ENV_DBCOLOR,
    TSN_ENV_DBCSOVERRIDE,
    TSN_ENV_DBDEFAULTMODE,
    TSN_ENV_DBEDIT,
    TSN_ENV_DBESCWT,
    TSN_ENV_DBFORM,
    TSN_ENV_DBFORMAT,
    TSN_ENV_DBMENU,
    TSN_ENV_DBREMOTECMD,
    TSN_ENV_DBSCREENDUMP,
    TSN_ENV_DBSCREENDUMPMB,
    TSN_ENV_DBSCREENOUT,
    TSN_ENV_DBVCLOSE,
    TSN_ENV_DEBUG_2PCFILE,
    TSN_ENV_DEBUG_CHILDREN,
    TSN_ENV_DISPCLOB,
    TSN_ENV_DONTDRAINPOOLS,
    TSN_ENV_DR_CONNECT,
    TSN_ENV_DR_TEST1,
    TSN_ENV_FAKE_SUBSYSTEM,
    TSN_ENV_FULLRSV,
    TSN_ENV_GL_CV_PATH,
    TSN_ENV_GL_PATH,
    TSN_ENV_HEXSTACKDUMP,
    TSN_ENV_HOME,
    TSN_ENV_HOMEDRIVE,
    TSN_ENV_HOMEPATH,
    TSN_ENV_HP_ADMIN_LOCK_OFF,
    TSN_ENV_TSN_7XKEYSTYLE,
    TSN_ENV_TSN_DATESTR_NOTNULL,
    TSN_ENV_TSN_DIRTY_WAIT,
    TSN_ENV_TSN_DISABLE_PLOAD_PERFORMANCE,
    TSN_ENV_TSN_INPOLL_INTERVAL,
    TSN_ENV_TSN_IPCSHM_SPINS,
    TSN_ENV_TSN_NOPREDEFTYPES,
    TSN_ENV_TSN_NO_AIJ2IIJ,
    TSN_ENV_TSN_NO_AJSUBQF,
    TSN_ENV_TSN_NO_AOJ2AIJ,
    TSN_ENV_TSN_NO_AOJREORDER,
    TSN_ENV_TSN_NO_KEYSTART,
    TSN_ENV_TSN_PLOAD_ESCAPE_CHAR,
    TSN_ENV_TSN_POLLPRI_INTERVAL,
    TSN_ENV_TSN_SESSION_MUX,
    TSN_ENV_TSN_SORT_POOLS,
    TSN_ENV_TSN_VII_NOPIDXBLD,
    TSN_ENV_TSN_XFER_SHMBASE,
    TSN_ENV_TSNOLEDBTRACE,
    TSN_ENV_KZRADMIN,
    TSN_ENV_KZRSERVER,
    TSN_ENV_TESSARANBROWSER,
    TSN_ENV_TESSARANCOBTYPE,
    TSN_ENV_TESSARANCPPMAP,
    TSN_ENV_TESSARANKEYTAB,
    TSN_ENV_TESSARANNSF,
    TSN_ENV_TESSARANOPTDB,
    TSN_ENV_TESSARANQATERM,
    TSN_ENV_TESSARANTEST,
    TSN_ENV_TESSARAN_SLOW_CLEAR,
    TSN_ENV_INTERACTIVE_DESKTOP_OFF,
    TSN_ENV_INTLMSGDIR,
    TSN_ENV_JAVA_HOME,
    TSN_ENV_KAIOOFF,
    TSN_ENV_KAIOON,
    TSN_ENV_KVLOCKING_TEST,
    TSN_ENV_LA_NOT,
    TSN_ENV_LA_OFF,
    TSN_ENV_LD_LIBRARY_PATH,
    TSN_ENV_LIBPATH,
    TSN_ENV_LRUAGE,
    TSN_ENV_LRU_CLEAN_FACTOR,
    TSN_ENV_MAX_CP_CLEANERS,
    TSN_ENV_MT_DEFAULT_STACK,
    TSN_ENV_NOFUZZYCKPT,
    TSN_ENV_NOLNO,
    TSN_ENV_NOLRUPRIO,
    TSN_ENV_NONROOT_OFF,
    TSN_ENV_NO_TRAP_SIGNALS,
    TSN_ENV_ODBCINI,
    TSN_ENV_OLD_BITMAP_TYPE,
    TSN_ENV_OPENWINHOME,
    TSN_ENV_PBO_SLEEP,
    TSN_ENV_PITSTOP,
    TSN_ENV_PLOAD_CRASH_POINT,
    TSN_ENV_PLOAD_CRASH_ROWS,
    TSN_ENV_PLOAD_DEBUG,
    TSN_ENV_PLOAD_SHMAT,
    TSN_ENV_PLOAD_TRACE,
    TSN_ENV_QPLANTEST,
    TSN_ENV_REMCLIENT,
    TSN_ENV_RSAM_PROF_INTR,
    TSN_ENV_SBNOVECTORIO,
    TSN_ENV_SHLIB_PATH,
    TSN_ENV_SINGLESEG_OFF,
    TSN_ENV_SKACCESS,
    TSN_ENV_SKCAPAB,
    TSN_ENV_SKDEVICE,
    TSN_ENV_SKOPEN,
    TSN_ENV_SKPREVIEW,
    TSN_ENV_SKTRACE,
    TSN_ENV_SKTRACEFILE,
    TSN_ENV_SPINLOCK_BREAKCNT,
    TSN_ENV_SQDEBUG,
    TSN_ENV_SQEXPLAIN,
    TSN_ENV_VADIDEZ,
    TSN_ENV_ZAVEVOZU,
    TSN_ENV_SQLIPRINTDBG,
    TSN_ENV_SQLPID,
    TSN_ENV_STACKDUMPTOLOG,
    TSN_ENV_STOPPING_POINT,
    TSN_ENV_STOP_RECOVERY,
    TSN_ENV_TEMP,
    TSN_ENV_TERMNAME,
    TSN_ENV_TESTMODE,
    TSN_ENV_TMP,
    TSN_ENV_TRACECKPT,
    TSN_ENV_TRACEFUZZYCKPT,
    TSN_ENV_TREE,
    TSN_ENV_USER,
    TSN_ENV_USER_TRACEFLAGS,
    TSN_ENV_USER_TRACES,
    TSN_ENV_USETABLENAME,
    TSN_ENV_XAPPLRESDIR,
    TSN_ENV_XENVIRONMENT,
    TSN_ENV_XTRACE,
    TSN_ENV_COUNT /* number of built-in rows (Num_DVals) */
};

/* Error results of the environment services (also stored in gerrno). */
enum {
    TSN_ENV_ENOMEM = -2,   /* out of memory */
    TSN_ENV_ETOOLONG = -4, /* value longer than the row's maximum length */
    TSN_ENV_ENOTFOUND = -5, /* name not in the table */
    TSN_ENV_ENONAME = -7   /* no name given */
};

/* One row of a table of known variables (Tes_DVals, or a caller's Tes_UDVars): name, built-in default
 * (NULL: none), maximum length in characters (0: no limit; -1 in a caller's row: the variable only
 * records that it is set). A row with a NULL name ends a table. */
typedef struct dvar {
    const char *name;
    const char *defval;
    int32_t maxlen;
} dvar;

/* One row of the run-time table. */
typedef struct evar {
    char *name;       /* owned copy */
    char *value;      /* owned copy, EnvEmptyVal for a variable set to the empty text, NULL when unset */
    int32_t position; /* position in Tes_DVals, -1 for a caller's additional row */
    int32_t maxlen;   /* 0 no limit, -1 only "is set" is recorded */
} evar;

/* A list of variables with their values in the database code set, as sent to a server. The names point
 * at static texts; the values are owned copies (NULL: unset). Both arrays have room for the capacity
 * fixed when the list was made (35 for the connection request, 65 after connecting). */
typedef struct evlist {
    int32_t count;
    const char **names;
    char **values;
} evlist;

/* The built-in table, ended by a row without a name; Num_DVals rows (TSN_ENV_COUNT). */
extern const dvar Tes_DVals[];
extern const int Num_DVals;

/* The shared empty text of variables set to the empty value; recognised by address, never freed. */
extern char *const EnvEmptyVal;

/* Lookups. Each gives the value or NULL (unset, or an error left in gerrno: -4, -5, -7). The pointer
 * stays valid until the value is replaced or the table is freed. */
char *idx_ggetenv(const char *name, int position);
char *ggetenv(const char *name);
char *getsesenv(const char *name);
/* As idx_ggetenv but without the locale environment's copies of the locale variables. */
char *idx_ggetenv2(const char *name, int position);
char *ggetenv2(const char *name);
/* The process environment, then the locale environment's copies; NULL otherwise. */
char *ggetenv_oledb(const char *name);

/* Sets the value of the row (NULL: the first row named name) to value (NULL: unset). 0, -2, -4, -5, -7. */
int ginsenv(const char *name, const char *value, evar *row);
/* Puts "name=value" into the process environment (the text is handed over to the system). 0 or -2. */
int gputenv(const char *name, const char *value);
int gfeputenv(const char *name, const char *value);
/* Registers a caller's table of additional rows; must come before the first lookup. Returns it. */
const dvar *gsetudenv(const dvar *rows);
/* Builds the table if it does not exist: 0, -2, -4 or the first error of a step. */
int greadenv(void);
/* Frees the table; the next lookup builds it again. */
void gFreeEVars(void);
/* Built-in default of the row named name: 0 with *defval set, or -1 when there is none. */
int gdefenv(const char *name, const char **defval);
/* Maximum length of the built-in row named name; -1 when absent. */
int ggetmaxlenbyname(const char *name);

/* Reports of a value longer than its row's maximum ("WARNING: Environment variable %s is too long..."). */
void tsn_log_envvar_error_fp(FILE *stream, const char *name, int position, int maxlen, const char *srcfile,
                             int line, int status);
void tsn_log_envvar_error_mt_log(const char *name, int position, int maxlen, const char *srcfile, int line,
                                 int status);
/* Prints a non-empty format with a newline on stream (standard error when NULL) and flushes it. */
void tsn_log_error(FILE *stream, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

/* Variable lists for a server. Each returns 0, or -1 with nothing left allocated. */
int _oscpevlist_all(evlist *list);
int _oscpevlist(evlist *list, const char *dbpath);
int _oscsevlist(evlist *list);
int evlist_putenv(const char *name, const char *value, evlist *list);
char *evlist_getenv(const char *name, const evlist *list);
void _osfreevlist(evlist *list);

/* Database locale settings of the back-end form of the NLS initialisation. */
int OS_setlang(const char *name, const char *value);
int OS_resetlang(int flag);
char *OS_getlangvar(const char *name);
int OS_IsDbEnvSet(void);
void _os_clr_env(void);

#ifdef __cplusplus
}
#endif

#endif /* TSN_ENVTABLE_H */
