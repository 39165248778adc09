// envinternal.h: what the parts of the environment table share inside the OS layer: the run-time table,
// the ignore list of a build, the configuration-file reader and the locale copies of the current locale
// environment.
#ifndef TSN_OSLIB_ENVINTERNAL_H
#define TSN_OSLIB_ENVINTERNAL_H

#include <string>
#include <vector>

#include "envtable.h"

// The table and the converted process values are the process's. In the thread-safe build each use holds
// env_mutex (recursive: the build sets rows through ginsenv). Lock order: a thread that holds
// rir_env_mutex (a connect choosing its locale environment) may look values up, so nothing is done under
// env_mutex that can take rir_env_mutex: the OS block, the locale environment and its conversions are
// asked for before the hold is taken.
#ifdef TSN_THREADSAFE
#include "genlib/thread/unitlock.h"
#define TSN_ENV_TABLE_LOCK() TSN_UNIT_LOCK(env_mutex)
#else
#define TSN_ENV_TABLE_LOCK() static_cast<void>(0)
#endif

namespace tsn::env {

// Names that a build leaves out of the configuration files (from ENVIGNORE).
using NameList = std::vector<std::string>;

// Flags of the locale names that a configuration file set (they accumulate over both files).
enum LocaleFlag : unsigned {
    kFlagDbnls = 0x1, // only when set to exactly "1" or "2"
    kFlagLang = 0x2,
    kFlagLcCollate = 0x4,
    kFlagLcCtype = 0x8,
    kFlagLcMonetary = 0x10,
    kFlagLcNumeric = 0x20,
    kFlagLcTime = 0x40,
};

// The run-time table: Num_DVals built-in rows, then the caller's additional rows. Empty until built.
struct RunTable {
    evar *rows = nullptr;
    int count = 0;
};
RunTable &runTable();

// Whether the table is built (a missing one is built by greadenv, which takes the hold itself).
bool tableBuilt();

// The caller's additional rows registered with gsetudenv (Tes_UDVars), or nullptr.
const dvar *userDefinedRows();

// The first row named exactly name, or nullptr.
evar *search_evar(const char *name);

// The position in Tes_DVals of the built-in row named exactly name, or -1.
int builtinPosition(const char *name);

// Reads one configuration file into the table: a missing file is no error (0); a too-long value stops
// the file with -4; out of memory gives -2.
int ldcffile(const char *path, const NameList &ignore, unsigned &flags);

// The current locale environment's copy of one of the 14 locale variables (name compared without
// regard to case), or nullptr.
const char *ggetglsenv(const char *name);

} // namespace tsn::env

#endif // TSN_OSLIB_ENVINTERNAL_H
