/*
 * valexpr_match_standin.cpp: STAND-IN for LIKE and MATCHES on value records.
 *
 * Until the pattern engines land, the matching operators check their operands as the real ones do
 * (NULL gives unknown, non-character data -1203) and report every match as not available (-1260) with
 * a false result. The real operators replace this file whole, behind the same names.
 */
#include "genlib/valexpr_internal.h"

using namespace tsn::expr;

namespace {

bool isCharacterData(const val_t *v)
{
    const int t = baseType(v->v_type);
    return t == SQLT_CHAR || t == SQLT_NCHAR || t == SQLT_VARCHAR || t == SQLT_NVARCHAR
           || ((t == SQLT_UDTVAR || t == SQLT_UDTFIXED) && v->v_xid == 1) || (v->v_type & EXTYPE_CHARLIKE) != 0;
}

} // namespace

extern "C" {

int exescmatch(int oper, val_t *a, val_t *b, val_t *out, int esc)
{
    (void)oper;
    (void)esc;
    if (isNull(a) || isNull(b)) {
        setUnknown(out);
        return 0;
    }
    setTruth(out, false);
    return isCharacterData(a) && isCharacterData(b) ? kErrNoConversion : kErrNotCharacter;
}

int ansi_exescmatch(int oper, val_t *a, val_t *b, val_t *out, int esc, int *misused)
{
    gentcb *block = CheckGenInit();
    if (block == nullptr)
        return kErrNoMemory;
    set_toerrno(0);
    block->esc_misuse = 0;
    const int rc = exescmatch(oper, a, b, out, esc);
    if (misused != nullptr)
        *misused = block->esc_misuse;
    return rc;
}

int exmatch(int oper, val_t *a, val_t *b, val_t *out)
{
    return ansi_exescmatch(oper, a, b, out, '\\', nullptr);
}

} // extern "C"
