/*
 * wildmatch_rules.cpp: the rules every LIKE and MATCHES engine applies the same way: what a blank is,
 * range order, and the escape character.
 */
#include "genlib/expressions/wildmatch_internal.h"

#include "errnums.h"
#include "genlib/control/gentcb.h"
#include "genlib/locale/rirenv.h"
#include "oslib/locale/charclass.h"

namespace tsn::wildmatch {

bool isBlank(gl_wchar wc)
{
    gl_locale_obj *loc = CheckRirEnv()->locale;
    if (loc == nullptr)
        return wc == ' ' || wc == '\t';
    if (loc->sb_class != nullptr)
        return wc <= 255 && (loc->sb_class[wc] & GL_CLASS_BLANK) != 0;
    return _gl_im_iswctype(loc, wc, GL_CLASS_BLANK) != 0;
}

bool inRange(gl_wchar c, gl_wchar lo, gl_wchar hi) { return CharInRange(c, lo, hi) != 0; }

Escape escapeRule(bool present, gl_wchar x, gl_wchar esc, gl_wchar many, gl_wchar one, bool sets)
{
    const bool proper = present && (x == esc || x == many || x == one || (sets && (x == '[' || x == ']')));
    if (!proper) {
        if (ansidb) {
            set_toerrno(errnum::kEscapeMisuse);
            return present ? Escape::Refused : Escape::EndsPattern;
        }
        if (gentcb *tcb = CheckGenInit(); tcb != nullptr)
            tcb->esc_misuse = 1;
    }
    return present ? Escape::Literal : Escape::EndsPattern;
}

} // namespace tsn::wildmatch
