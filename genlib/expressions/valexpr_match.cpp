/*
 * valexpr_match.cpp: LIKE and MATCHES on value records.
 *
 * The subject and the pattern must both be character data. Single-byte locales whose collation is
 * plain byte order match with the byte engine; a multibyte locale, or national character data in a
 * locale with its own collation, ignorable or equivalent sequences, compiles the pattern to wide
 * characters. The last compiled pattern is cached, keyed by its bytes, escape, wildcards, whether it was
 * normalised and the locale, so that a query that matches many rows against one pattern compiles it once.
 */
#include <cstdlib>
#include <cstring>
#include <vector>

#include "errnums.h"
#include "genlib/expressions/collnorm.h"
#include "genlib/control/gentcb.h"
#include "genlib/expressions/valexpr_internal.h"
#include "genlib/expressions/wildmatch.h"
#include "oslib/locale/localeenv.h"
#include "oslib/storedforms/padstr.h"

using namespace tsn::expr;

namespace {

constexpr int kBlankClass = 0x400;

bool isCharacterData(const val_t *v)
{
    const int t = baseType(v->v_type);
    return t == SQLT_CHAR || t == SQLT_NCHAR || t == SQLT_VARCHAR || t == SQLT_NVARCHAR
           || ((t == SQLT_UDTVAR || t == SQLT_UDTFIXED) && v->v_xid == 1) || (v->v_type & EXTYPE_CHARLIKE) != 0;
}

bool isVarying(const val_t *v)
{
    const int t = baseType(v->v_type);
    return t == SQLT_VARCHAR || t == SQLT_NVARCHAR;
}

// What a compiled pattern was made from, beyond the text itself. The locale is part of it: the same
// bytes are other characters in another code set.
struct PatternKey {
    const gl_locale_obj *locale = nullptr;
    int esc = 0, many = 0, one = 0;
    bool normalise = false;
    std::vector<char> bytes;

    bool same(const gl_locale_obj *loc, const val_t *b, int e, int m, int o, bool n) const
    {
        const int len = textLength(b);
        return prev_relist != nullptr && nprev_restr == len && locale == loc && esc == e && many == m && one == o
               && normalise == n && (len == 0 || std::memcmp(bytes.data(), b->v_data, bytes.size()) == 0);
    }
};

PatternKey cachedKey;

bool isBlank(gl_locale_obj *loc, gl_wchar wc)
{
    if (loc->single_byte && loc->sb_class != nullptr) {
        if (wc > 0xFF) {
            loc->error = 1;
            return false;
        }
        return (loc->sb_class[wc] & kBlankClass) != 0;
    }
    return _gl_im_iswctype(loc, wc, kBlankClass) != 0;
}

// The pattern as wide characters, ended at the start of its trailing blanks; NULL with -1211 or -202
// left as the last conversion error.
gl_wchar *alloccnvtowchar(gl_locale_obj *loc, const val_t *b)
{
    const int len = textLength(b);
    auto *wide = static_cast<gl_wchar *>(std::malloc((static_cast<size_t>(len) + 1) * sizeof(gl_wchar)));
    if (wide == nullptr) {
        set_toerrno(errnum::kNoScratch);
        return nullptr;
    }
    int n = 0, end = 0;
    for (int at = 0; at < len; ++n) {
        int used = 1;
        if (loc->single_byte) {
            wide[n] = static_cast<unsigned char>(b->v_data[at]);
            if (wide[n] == 0)
                used = 0;
        } else {
            used = gl_full_mbtowc(loc, &wide[n], b->v_data + at, len - at);
        }
        if (used <= 0) {
            std::free(wide);
            set_toerrno(errnum::kBadCharacter);
            return nullptr;
        }
        at += used;
        if (!isBlank(loc, wide[n]))
            end = n + 1;
    }
    wide[end] = 0;
    return wide;
}

// Matches through the cached compiled pattern, compiling it first when the cache holds another one.
int compiledMatch(gl_locale_obj *loc, const val_t *a, const val_t *b, int many, int one, int esc, bool normalise,
                  int &pending)
{
    // Readying the normaliser for a locale it was not built for frees the cached pattern, so it comes
    // before the cache is looked at.
    if (normalise && !gnormready())
        return 0;
    if (!cachedKey.same(loc, b, esc, many, one, normalise)) {
        rfreeprevpattern();
        gl_wchar *wide = alloccnvtowchar(loc, b);
        if (wide == nullptr)
            return 0;
        relist *list = rcnvtorelist(wide, static_cast<gl_wchar>(many), static_cast<gl_wchar>(one),
                                    static_cast<gl_wchar>(esc), normalise ? 1 : 0);
        if (list == nullptr) {
            std::free(wide);
            if (get_toerrno() == 0)
                set_toerrno(errnum::kNoScratch);
            return 0;
        }
        prev_relist = list;
        prev_restr = wide;
        nprev_restr = textLength(b);
        cachedKey.locale = loc;
        cachedKey.esc = esc;
        cachedKey.many = many;
        cachedKey.one = one;
        cachedKey.normalise = normalise;
        cachedKey.bytes.assign(b->v_data, b->v_data + nprev_restr);
        // A pattern that compiled with a complaint is matched once and compiled again next time.
        if (const int e = get_toerrno(); e != 0) {
            pending = e;
            nprev_restr = -1;
            set_toerrno(0);
        }
    }
    return rrewildmatch(a->v_data, textLength(a), prev_relist, normalise ? 1 : 0);
}

bool usesCompiledEngine(const gl_locale_obj *loc, bool national)
{
    if (!loc->single_byte)
        return true;
    gl_collation_load(loc);
    const bool ownCollation = !loc->codepoint_coll || loc->coll_ignore_strings != nullptr
                              || loc->coll_equiv_pairs != nullptr;
    return ownCollation && national;
}

} // namespace

extern "C" {

int exescmatch(int oper, val_t *a, val_t *b, val_t *out, int esc)
{
    if (isNull(a) || isNull(b)) {
        setUnknown(out);
        return 0;
    }
    if (!isCharacterData(a) || !isCharacterData(b)) {
        setTruth(out, false);
        return errnum::kNotCharacter;
    }
    const bool matches = oper == EXOP_MATCHES || oper == EXOP_NOTMATCHES;
    const int many = matches ? '*' : '%', one = matches ? '?' : '_';
    gl_locale_obj *loc = chkglsinit() == 0 ? CheckRirEnv()->locale : nullptr;
    const bool national = extype(a->v_type, b->v_type, EXOP_EQ) == SQLT_NCHAR;
    int pending = 0;
    int hit = 0;
    if (loc != nullptr && usesCompiledEngine(loc, national)) {
        hit = compiledMatch(loc, a, b, many, one, esc, national, pending);
    } else {
        const bool varying = isVarying(a) || isVarying(b);
        const int alen = varying ? textLength(a) : tsn_byleng(a->v_data, textLength(a));
        const int blen = varying ? textLength(b) : tsn_byleng(b->v_data, textLength(b));
        hit = rescfixstrmatch(a->v_data, alen, b->v_data, blen, many, one, esc);
    }
    if (pending != 0 && get_toerrno() == 0)
        set_toerrno(pending);
    bool truth = hit == 1;
    if (oper == EXOP_NOTMATCHES || oper == EXOP_NOTLIKE)
        truth = !truth;
    const int e = get_toerrno();
    if (e == errnum::kBadCharacter) {
        // Text that is not in the locale's code set matches nothing, without failing the query.
        set_toerrno(0);
        setTruth(out, false);
        return 0;
    }
    setTruth(out, e == 0 && truth);
    return e;
}

int ansi_exescmatch(int oper, val_t *a, val_t *b, val_t *out, int esc, int *misused)
{
    gentcb *block = CheckGenInit();
    if (block == nullptr)
        return errnum::kNoMemory;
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
