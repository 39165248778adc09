/* montext_internal.h: what the money formatter and parser share: the layouts of a formatted amount and the
 * sign strings that stand in them. */
#ifndef TSN_ZODADO_MONTEXT_INTERNAL_H
#define TSN_ZODADO_MONTEXT_INTERNAL_H

#include <cstdarg>
#include <span>
#include <vector>

#include "zodado/gllocale.h"

namespace gl::mon {

// The parts of a formatted amount, in the order a layout lists them.
enum Element : char {
    kOpen = 1,     // "("
    kCurrency = 2, // the currency symbol
    kDigits = 3,   // the amount's digits
    kSign = 4,     // the sign string
    kSpace = 5,    // one space
    kClose = 6     // ")"
};

struct Layout {
    char items[6] = {};
    int count = 0;
};

// The layout for cs_precedes, sign_posn and sep_by_space: 0, or -1 with an empty layout for values the
// table does not list.
int mon_mask(int csPrecedes, int signPosn, int sepBySpace, Layout *layout);

// The layout an amount is written and read in. A combination mon_mask does not know (the conventions of a
// locale without monetary data) takes the sign before the currency symbol and the digits, so that the digits
// and the sign of an amount are never dropped.
Layout layoutOf(int csPrecedes, int signPosn, int sepBySpace);

// The fraction digits of a conversion ('i' international, else national): the locale's, 2 where it gives
// none.
int fractionDigits(const gl_locale_obj *loc, gl_wchar conversion);

// The negative sign string; an empty one stands as "-", so that a negative amount keeps its sign.
std::vector<gl_wchar> negativeSign(gl_locale_obj *loc);
// The same rule over a sign string already read.
std::span<const gl_wchar> orMinus(std::span<const gl_wchar> negative);
std::vector<gl_wchar> positiveSign(gl_locale_obj *loc);

// gl_mbspmon through the general reader alone (wide copies of the text and the format).
const char *readGeneral(gl_locale_obj *loc, const char *input, const char *format, va_list *args);

// What the plain money reader did: taken false when it declined (nothing changed, no argument read); else
// the position after the amount, nullptr when the read failed as the general reader fails.
struct PlainRead {
    bool taken;
    const char *end;
};

// The usual read, one %n or %i directive with nothing but the grouping flag ("%n", "%'n", "%i"), from text
// of plain bytes, by the general reader's own steps over the bytes: no wide copy of the text or the format.
PlainRead readPlain(gl_locale_obj *loc, const char *input, const char *format, va_list *args);

// gl_mbsfmon through the general formatter alone (wide text, the C library's digits).
int formatGeneral(gl_locale_obj *loc, char *out, int size, const char *format, va_list *args);

// The usual format, one %n or %i directive with no width or left precision ("%n", "%!n", "%.3n",
// "%(n"), written straight to bytes: -1, changing nothing, for anything it does not write whole (other
// formats, amounts that are not finite, locale strings it cannot take as bytes, an area too small).
int formatPlain(gl_locale_obj *loc, char *out, int size, const char *format, va_list *args);

} // namespace gl::mon

#endif
