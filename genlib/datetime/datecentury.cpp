/*
 * datecentury.cpp: the century rule that turns two-digit years into full years (DBCENTURY, or a letter
 * a caller passes for one call) and the century it gives for a date.
 */
#include <cstring>

#include "datetime.h"
#include "envtable.h"
#include "errnums.h"
#include "genlib/datetime/dtfields.h"
#include "oslib/locale/localeenv.h"
#include "zodado/datetime/dtcentury.h"

namespace {

char dbcentury = 0; // the rule in force; 0 until DBCENTURY has been read

// The locale library's error word of a failed century computation, as this library's error.
int centuryError(int word)
{
    switch (word) {
    case 27: return errnum::kDay;
    case 30: return errnum::kMonth;
    case 31: return errnum::kYear;
    default: return errnum::kDateField;
    }
}

} // namespace

extern "C" {

char *getdbcentury(void)
{
    if (dbcentury == 0) {
        const char *value = idx_ggetenv("DBCENTURY", TSN_ENV_DBCENTURY);
        const bool oneLetter = value != nullptr && value[0] != '\0' && value[1] == '\0';
        dbcentury = static_cast<char>(oneLetter ? validate_dbcentury(value[0], 'R') : 'R');
    }
    return &dbcentury;
}

int validate_dbcentury(int user, int dflt)
{
    return user != 0 && std::strchr("RCFP", user) != nullptr ? user : dflt;
}

// Today is the library's today (a fixed date or DBTODAY included), so that every two-digit year of the
// library is read against the same date.
int getcentury(int month, int day, int year)
{
    const int rule = *getdbcentury();
    int32_t today = 0;
    rtoday(&today);
    int16_t mdy[3] = {0, 0, 0};
    rjulmdy(today, mdy);
    RirEnv *env = CheckRirEnv();
    gl_locale_obj holder{};
    gl_locale_obj *loc = env != nullptr && env->locale != nullptr ? env->locale : &holder;
    int *word = _gl_ext_errno(loc);
    const int savedWord = *word;
    *word = 0;
    const int century = gl_getcentury_internal(loc, month, day, year, mdy[0], mdy[1], mdy[2], rule);
    const int failure = *word;
    *word = savedWord;
    return century < 0 ? centuryError(failure) : century;
}

} // extern "C"
