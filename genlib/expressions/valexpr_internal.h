/*
 * valexpr_internal.h: what the value-expression files share: truth-value and NULL results, and the
 * date conventions that choose between the Gregorian and the locale's own calendar.
 */
#ifndef TSN_GENLIB_VALEXPR_INTERNAL_H
#define TSN_GENLIB_VALEXPR_INTERNAL_H

#include "errnums.h"
#include "genlib/control/gentcb.h"
#include "valexpr.h"

namespace tsn::expr {

inline constexpr int kYearToDay = 0x0804;   // DATETIME YEAR TO DAY, how a DATE meets a DATETIME
inline constexpr int kDatePrec = 0x0A00;    // precision word of DATE results
inline constexpr int kCurrentQual = 0x110D; // YEAR TO FRACTION(3)

inline int baseType(int type) { return type & SQLT_TYPEMASK; }
inline bool isNull(const val_t *v) { return v->v_ind < 0; }
inline bool isCompare(int oper) { return oper >= EXOP_EQ && oper <= EXOP_GT; }
// The byte length of a text operand; a record without data or with a negative length holds no text.
inline int textLength(const val_t *v) { return v->v_data != nullptr && v->v_len > 0 ? v->v_len : 0; }

// A known truth value.
void setTruth(val_t *out, bool value);
// The unknown truth value (a NULL SMALLINT).
void setUnknown(val_t *out);
// A NULL result of SQL type type with precision word prec, its value area in the type's NULL form.
void setNullResult(val_t *out, int type, int prec);

// True when DATE fields follow the locale's calendar or the environment's era (DBDATE with an era, or
// a calendar that is not Gregorian) rather than the plain Gregorian day numbers.
bool datesFollowLocale();

} // namespace tsn::expr

#endif /* TSN_GENLIB_VALEXPR_INTERNAL_H */
