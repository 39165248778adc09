// locobj.cpp: the locale object: creation as an empty (null) object, the empty content and release of
// each category, the conventions block, and the locale items.

#include <climits>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "zodado/codetables/codetable.h"
#include "zodado/services/extfunc.h"
#include "zodado/glu/glubridge.h"
#include "zodado/services/libsvc.h"
#include "zodado/locale/locobj_internal.h"

namespace {

// Bound in bytes on strings entering the conventions block: mbscpy refuses 256 bytes or more and
// copies up to 255.
constexpr size_t kConvStringMax = 256;
constexpr gl_wchar kGregorianW[] = {'g', 'r', 'e', 'g', 'o', 'r', 'i', 'a', 'n', '\n', 0};
constexpr gl_wchar kHebrewW[] = {'h', 'e', 'b', 'r', 'e', 'w', '\n', 0};
constexpr gl_wchar kIslamicW[] = {'i', 's', 'l', 'a', 'm', 'i', 'c', '\n', 0};
constexpr gl_wchar kArabicW[] = {'a', 'r', 'a', 'b', 'i', 'c', '\n', 0};

// Value-initialised, so each pointer and count in it starts as zero; only the error code is set.
// The two objects built from it are static, so they must never reach _gl_free_ptr.
gl_locale_obj fallbackObject(int error)
{
    gl_locale_obj loc{};
    loc.error = error;
    return loc;
}

// Frees through a cast that also accepts pointers to const, then clears the caller's own pointer
// through the reference, so a second pass over the same field meets NULL instead of a dangling
// address.
template <typename T> void release(T *&p)
{
    _gl_free_ptr(const_cast<void *>(static_cast<const void *>(p)));
    p = nullptr;
}

bool isFallback(const gl_locale_obj *loc) { return loc == &loc_nomem || loc == &loc_filer; }

// On failure records error 3 on the object and still returns the null pointer, which callers store
// as it is; a null ctype_multi makes the character length helpers answer one byte.
gl_multi_table *emptyTable(gl_locale_obj *loc)
{
    const uint16_t zero = 0;
    gl_multi_table *table = _gl_create_multi(2, 0, &zero);
    if (table == nullptr)
        *_gl_ext_errno(loc) = 3;
    return table;
}

// Takes the array index (0..5), not the category number. The names live in arrays inside the
// object, so they are emptied and never freed.
void clearNames(gl_locale_obj *loc, int index)
{
    loc->cs_name[index][0] = '\0';
    loc->cs_name_w[index][0] = 0;
    loc->lc_name[index][0] = '\0';
    loc->lc_name_w[index][0] = 0;
}

// Leaves null tables behind, unlike gl_make_null_category, which puts empty ones in place. To go
// on using the object, the category has to be filled again.
void freeCtype(gl_locale_obj *loc)
{
    _gl_free_multi(loc->ctype_multi);
    _gl_free_multi(loc->case_multi);
    loc->ctype_multi = nullptr;
    loc->case_multi = nullptr;
    // Each class name is its own allocation and must go before the array that holds its pointer.
    // The null test covers a count left without an array.
    for (int i = 0; loc->classes != nullptr && i < loc->class_count; ++i)
        _gl_free_ptr(loc->classes[i].name);
    release(loc->classes);
    loc->class_count = 0;
    release(loc->case_pairs);
    loc->case_pair_count = 0;
    release(loc->sb_toupper);
    release(loc->sb_tolower);
    release(loc->sb_class);
}

// Both lists end with a null entry, not a count, so they must be terminated before this runs. For
// pairs a-X, b-X, c-Y, the block X is freed with b and Y with c; pairs sharing a representative
// must therefore stay adjacent, or X would be freed twice.
void freeNormalisationLists(gl_locale_obj *loc)
{
    for (char **s = loc->coll_ignore_strings; s != nullptr && *s != nullptr; ++s)
        _gl_free_ptr(*s);
    release(loc->coll_ignore_strings);
    for (gl_equiv_pair *p = loc->coll_equiv_pairs; p != nullptr && p->from != nullptr; ++p) {
        _gl_free_ptr(p->from);
        // Consecutive pairs of one class share their representative; it goes with the last of them.
        if (p[1].from == nullptr || p[1].to != p->to)
            _gl_free_ptr(p->to);
    }
    release(loc->coll_equiv_pairs);
}

// Adds the release of a kept file to the table release. The tables have their own function because
// they can also be freed while that file stays.
void freeCollate(gl_locale_obj *loc)
{
    _gl_release_deferred_collation(loc);
    _gl_free_collation_tables(loc);
}

} // namespace

void _gl_free_collation_tables(gl_locale_obj *loc)
{
    _gl_free_multi(loc->coll_multi);
    loc->coll_multi = nullptr;
    // Covers the per-pass weight arrays whatever pass_count says, since release clears each slot.
    for (auto &w : loc->weights)
        release(w);
    // Must run while the array is still alive: the index is kept by the array's address, and a
    // later array at the same address could otherwise be matched with the old index.
    gl_forget_element_index(loc->elements);
    // elem_count and exp_count are not reset here; the null array pointers keep these loops from
    // running on a second call.
    for (int i = 0; loc->elements != nullptr && i < loc->elem_count; ++i)
        _gl_free_ptr(loc->elements[i].chars);
    release(loc->elements);
    for (int i = 0; loc->expansions != nullptr && i < loc->exp_count; ++i)
        _gl_free_ptr(loc->expansions[i].chars);
    release(loc->expansions);
    for (auto &c : loc->exp_candidates)
        release(c);
    release(loc->elem_candidates);
    freeNormalisationLists(loc);
}

namespace {

// The grouping array lies inside the object, so only the strings are released; its numbers stay
// until the category is initialised again.
void freeNumeric(gl_locale_obj *loc)
{
    release(loc->decimal_point);
    release(loc->decimal_point_w);
    release(loc->thousands_sep);
    release(loc->thousands_sep_w);
    release(loc->num_positive_sign);
    release(loc->num_positive_sign_w);
    release(loc->num_negative_sign);
    release(loc->num_negative_sign_w);
}

// Strings only: the digit counts, sign positions and grouping keep their values until
// _gl_init_monetary resets them.
void freeMonetary(gl_locale_obj *loc)
{
    release(loc->int_curr_symbol);
    release(loc->int_curr_symbol_w);
    release(loc->currency_symbol);
    release(loc->currency_symbol_w);
    release(loc->mon_decimal_point);
    release(loc->mon_decimal_point_w);
    release(loc->mon_thousands_sep);
    release(loc->mon_thousands_sep_w);
    release(loc->positive_sign);
    release(loc->positive_sign_w);
    release(loc->negative_sign);
    release(loc->negative_sign_w);
}

void freeMessages(gl_locale_obj *loc)
{
    release(loc->msg1);
    release(loc->msg2);
    release(loc->msg3);
    release(loc->msg4);
    release(loc->msg1_w);
    release(loc->msg2_w);
    release(loc->msg3_w);
    release(loc->msg4_w);
}

// Returns a pointer into the object itself, valid as long as the object is and not to be freed.
int32_t *groupingOf(gl_locale_obj *loc, bool monetary) { return monetary ? loc->mon_grouping : loc->grouping; }

} // namespace

extern "C" {

// Going through unsigned char keeps bytes above 127 positive: 0xE9 widens to 0xE9 and is not
// sign-extended. No size is checked, so wide needs room for the length of name plus one.
void _gl_widen_name(gl_wchar *wide, const char *name)
{
    int i = 0;
    for (; name[i] != '\0'; ++i)
        wide[i] = static_cast<unsigned char>(name[i]);
    wide[i] = 0;
}

// Handed out in place of an allocated object. gl_create_null_locale_4 gives loc_nomem when memory
// runs out, so callers can read its error and pass it to the unload functions, which ignore it.
gl_locale_obj loc_nomem = fallbackObject(3);
gl_locale_obj loc_filer = fallbackObject(8);

// The row with a null name ends the table, and the search for item 73 stops there. New rows go
// before it and need a number other than 0, which is the value of calendar when none is set.
const gl_calendar_row rir_canned_calendars[] = {
    {"gregorian\n", kGregorianW, 1},
    {"hebrew\n", kHebrewW, 2},
    {"islamic\n", kIslamicW, 3},
    {"arabic\n", kArabicW, 4},
    {nullptr, nullptr, 0},
};

// Indexed by the category number itself, not by categoryIndex. Slots 0 and 1 are fillers because
// the categories run from 2 to 7, so the order here must follow the GL_LC_ constants.
const char *const category_params[8] = {"",           "",         "GL_CTYPE", "GL_COLLATE", "GL_NUMERIC",
                                        "GL_MONETARY", "GL_TIME", "GL_MESSAGES"};
const char *const category_markers[8] = {"",
                                         "",
                                         "### LC_CTYPE\n",
                                         "### LC_COLLATE\n",
                                         "### LC_NUMERIC\n",
                                         "### LC_MONETARY\n",
                                         "### LC_TIME\n",
                                         "### LC_MESSAGES\n"};

const char *gl_version(void) { return "zodado-4.00.FC2"; }
const char *gl_cm_version(void) { return "3"; }
const char *gl_lc_version(void) { return "11"; }
const char *gl_cv_version(void) { return "9"; }

int gl_mb_loc_max(const gl_locale_obj *loc) { return gl::longestCharBytes(loc); }

int gl_mb_loc_min(const gl_locale_obj *loc) { return gl::shortestCharBytes(loc); }

// Overwrites the pointers, so strings the object owns must be released first, as gl_free_category
// does; otherwise they are lost.
void _gl_init_numeric(gl_locale_obj *loc)
{
    loc->decimal_point = loc->thousands_sep = loc->num_positive_sign = loc->num_negative_sign = nullptr;
    loc->decimal_point_w = loc->thousands_sep_w = loc->num_positive_sign_w = loc->num_negative_sign_w = nullptr;
    std::memset(loc->grouping, 0, sizeof loc->grouping);
}

void _gl_init_monetary(gl_locale_obj *loc)
{
    loc->int_curr_symbol = loc->currency_symbol = loc->mon_decimal_point = loc->mon_thousands_sep = nullptr;
    loc->positive_sign = loc->negative_sign = nullptr;
    loc->int_curr_symbol_w = loc->currency_symbol_w = loc->mon_decimal_point_w = loc->mon_thousands_sep_w = nullptr;
    loc->positive_sign_w = loc->negative_sign_w = nullptr;
    std::memset(loc->mon_grouping, 0, sizeof loc->mon_grouping);
    // INT_MAX marks a value the locale does not specify. Zero would not do, since it is a valid
    // digit count or position; int_to_char later turns the mark into 127.
    loc->int_frac_digits = loc->frac_digits = loc->p_cs_precedes = loc->p_sep_by_space = INT_MAX;
    loc->n_cs_precedes = loc->n_sep_by_space = loc->p_sign_posn = loc->n_sign_posn = INT_MAX;
}

void _gl_init_messages(gl_locale_obj *loc)
{
    loc->msg1 = loc->msg2 = loc->msg3 = loc->msg4 = nullptr;
    loc->msg1_w = loc->msg2_w = loc->msg3_w = loc->msg4_w = nullptr;
}

// Safe only on fields that own nothing: caches, era entries and the two text blocks are dropped
// without being freed. free_ltime is the counterpart that releases them.
void _gl_init_ltime(gl_locale_obj *loc)
{
    loc->calendar = 0;
    for (int i = 0; i < 7; ++i) {
        loc->abday[i] = loc->day[i] = nullptr;
        loc->abday_w[i] = loc->day_w[i] = nullptr;
    }
    loc->abmon = loc->mon = loc->alt_digits = loc->era = nullptr;
    loc->abmon_w = loc->mon_w = loc->alt_digits_w = nullptr;
    loc->abmon_count = loc->mon_count = loc->alt_digit_count = loc->era_count = 0;
    loc->am = loc->pm = nullptr;
    loc->am_w = loc->pm_w = nullptr;
    loc->abday_cache = loc->day_cache = loc->abmon_cache = loc->mon_cache = nullptr;
    loc->era_alt_name_cache = loc->era_name_cache = loc->alt_digits_cache = loc->ampm_cache = nullptr;
    loc->d_fmt = loc->d_t_fmt = loc->t_fmt = loc->t_fmt_ampm = nullptr;
    loc->era_d_fmt = loc->era_d_t_fmt = loc->era_t_fmt = nullptr;
    loc->d_fmt_w = loc->d_t_fmt_w = loc->t_fmt_w = loc->t_fmt_ampm_w = nullptr;
    loc->era_d_fmt_w = loc->era_d_t_fmt_w = loc->era_t_fmt_w = nullptr;
    loc->era_entries = nullptr;
    loc->era_joined = loc->alt_digits_joined = nullptr;
    loc->era_joined_w = loc->alt_digits_joined_w = nullptr;
    loc->time_wide = nullptr;
    loc->time_text = nullptr;
}

// A shallow copy: afterwards the strings have two holders but may be freed through one only, so
// the sharing object is released with gl_free_nonshared_loc. What dst held before is overwritten,
// not freed. The conventions block is not copied; load_glconv_numeric builds it for dst.
void _gl_copy_numeric(gl_locale_obj *dst, const gl_locale_obj *src)
{
    dst->decimal_point = src->decimal_point;
    dst->decimal_point_w = src->decimal_point_w;
    dst->thousands_sep = src->thousands_sep;
    dst->thousands_sep_w = src->thousands_sep_w;
    dst->num_positive_sign = src->num_positive_sign;
    dst->num_positive_sign_w = src->num_positive_sign_w;
    dst->num_negative_sign = src->num_negative_sign;
    dst->num_negative_sign_w = src->num_negative_sign_w;
    std::memcpy(dst->grouping, src->grouping, sizeof dst->grouping);
}

// Shares strings as _gl_copy_numeric does, while grouping and the eight integers are copied by
// value and can be changed in dst without touching src.
void _gl_copy_monetary(gl_locale_obj *dst, const gl_locale_obj *src)
{
    dst->int_curr_symbol = src->int_curr_symbol;
    dst->int_curr_symbol_w = src->int_curr_symbol_w;
    dst->currency_symbol = src->currency_symbol;
    dst->currency_symbol_w = src->currency_symbol_w;
    dst->mon_decimal_point = src->mon_decimal_point;
    dst->mon_decimal_point_w = src->mon_decimal_point_w;
    dst->mon_thousands_sep = src->mon_thousands_sep;
    dst->mon_thousands_sep_w = src->mon_thousands_sep_w;
    dst->positive_sign = src->positive_sign;
    dst->positive_sign_w = src->positive_sign_w;
    dst->negative_sign = src->negative_sign;
    dst->negative_sign_w = src->negative_sign_w;
    std::memcpy(dst->mon_grouping, src->mon_grouping, sizeof dst->mon_grouping);
    dst->int_frac_digits = src->int_frac_digits;
    dst->frac_digits = src->frac_digits;
    dst->p_cs_precedes = src->p_cs_precedes;
    dst->p_sep_by_space = src->p_sep_by_space;
    dst->n_cs_precedes = src->n_cs_precedes;
    dst->n_sep_by_space = src->n_sep_by_space;
    dst->p_sign_posn = src->p_sign_posn;
    dst->n_sign_posn = src->n_sign_posn;
}

void _gl_copy_messages(gl_locale_obj *dst, const gl_locale_obj *src)
{
    dst->msg1 = src->msg1;
    dst->msg2 = src->msg2;
    dst->msg3 = src->msg3;
    dst->msg4 = src->msg4;
    dst->msg1_w = src->msg1_w;
    dst->msg2_w = src->msg2_w;
    dst->msg3_w = src->msg3_w;
    dst->msg4_w = src->msg4_w;
}

// NULL in gives NULL out, and so does a string of 256 bytes or more or a failed allocation; the
// caller cannot tell these apart. The source must end with four NUL bytes, as ownedStringBytes
// looks for them.
char *mbscpy(const char *s)
{
    if (s == nullptr)
        return nullptr;
    const size_t n = gl::ownedStringBytes(s);
    return n >= kConvStringMax ? nullptr : gl::newOwnedString(s, n);
}

// g[0] holds the number of groups and the sizes follow it. {2, 3, 3} becomes the bytes 3, 3, 0. A
// count outside 1 to 255 gives NULL, and one above 15 is cut to 15 groups.
char *grpcpy(const int32_t *g)
{
    if (g[0] < 1 || g[0] > 255)
        return nullptr;
    const int count = g[0] > 15 ? 15 : g[0];
    auto *out = static_cast<char *>(_gl_alloc_ptr(static_cast<size_t>(count) + 1));
    if (out == nullptr)
        return nullptr;
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<char>(g[i + 1]);
    out[count] = '\0';
    return out;
}

// The unspecified mark INT_MAX becomes 127, the largest signed char, which is how the C lconv
// structure shows a value that is not available. Other values are narrowed by the cast, so they
// are expected to fit.
signed char int_to_char(int32_t v) { return v == INT_MAX ? 127 : static_cast<signed char>(v); }

// Clears without freeing; use free_glconv_numeric on a block that has been loaded.
void init_glconv_numeric(gl_locale_obj *loc)
{
    gl_lconv &c = loc->conv;
    c.decimal_point = c.thousands_sep = c.grouping = c.num_positive_sign = c.num_negative_sign = nullptr;
    c.decimal_point_w = c.thousands_sep_w = c.num_positive_sign_w = c.num_negative_sign_w = nullptr;
}

void init_glconv_monetary(gl_locale_obj *loc)
{
    gl_lconv &c = loc->conv;
    c.int_curr_symbol = c.currency_symbol = c.mon_decimal_point = c.mon_thousands_sep = c.mon_grouping = nullptr;
    c.positive_sign = c.negative_sign = nullptr;
    c.int_curr_symbol_w = c.currency_symbol_w = c.mon_decimal_point_w = c.mon_thousands_sep_w = nullptr;
    c.positive_sign_w = c.negative_sign_w = nullptr;
}

// Ends by clearing the pointers, so the block can be freed again or loaded afresh straight
// afterwards.
void free_glconv_numeric(gl_locale_obj *loc)
{
    gl_lconv &c = loc->conv;
    for (char *s : {c.decimal_point, c.thousands_sep, c.grouping, c.num_positive_sign, c.num_negative_sign})
        _gl_free_ptr(s);
    for (gl_wchar *s : {c.decimal_point_w, c.thousands_sep_w, c.num_positive_sign_w, c.num_negative_sign_w})
        _gl_free_ptr(s);
    init_glconv_numeric(loc);
}

void free_glconv_monetary(gl_locale_obj *loc)
{
    gl_lconv &c = loc->conv;
    for (char *s : {c.int_curr_symbol, c.currency_symbol, c.mon_decimal_point, c.mon_thousands_sep, c.mon_grouping,
                    c.positive_sign, c.negative_sign})
        _gl_free_ptr(s);
    for (gl_wchar *s : {c.int_curr_symbol_w, c.currency_symbol_w, c.mon_decimal_point_w, c.mon_thousands_sep_w,
                        c.positive_sign_w, c.negative_sign_w})
        _gl_free_ptr(s);
    init_glconv_monetary(loc);
}

// Overwrites the block without freeing it, so the block must be empty on entry. The strings are
// separate copies, which lets the block be freed even where the locale's own strings are shared.
void load_glconv_numeric(gl_locale_obj *loc)
{
    gl_lconv &c = loc->conv;
    c.decimal_point = mbscpy(loc->decimal_point);
    c.thousands_sep = mbscpy(loc->thousands_sep);
    c.num_positive_sign = mbscpy(loc->num_positive_sign);
    c.num_negative_sign = mbscpy(loc->num_negative_sign);
    c.grouping = grpcpy(groupingOf(loc, false));
    // The wide strings are made from the narrow copies just taken, so the copies must come first.
    // A string refused by mbscpy is null in both forms; a failed conversion leaves only its own
    // wide field null and the rest still load. Conversion uses the object's LC_CTYPE, which must
    // be in place by now.
    alloc_wc_from_mb(loc, &c.decimal_point_w, c.decimal_point);
    alloc_wc_from_mb(loc, &c.thousands_sep_w, c.thousands_sep);
    alloc_wc_from_mb(loc, &c.num_positive_sign_w, c.num_positive_sign);
    alloc_wc_from_mb(loc, &c.num_negative_sign_w, c.num_negative_sign);
}

void load_glconv_monetary(gl_locale_obj *loc)
{
    gl_lconv &c = loc->conv;
    c.int_curr_symbol = mbscpy(loc->int_curr_symbol);
    c.currency_symbol = mbscpy(loc->currency_symbol);
    c.mon_decimal_point = mbscpy(loc->mon_decimal_point);
    c.mon_thousands_sep = mbscpy(loc->mon_thousands_sep);
    c.positive_sign = mbscpy(loc->positive_sign);
    c.negative_sign = mbscpy(loc->negative_sign);
    c.mon_grouping = grpcpy(groupingOf(loc, true));
    // The integers go through int_to_char so that an unspecified INT_MAX arrives as 127 and is not
    // truncated to -1.
    c.int_frac_digits = int_to_char(loc->int_frac_digits);
    c.frac_digits = int_to_char(loc->frac_digits);
    c.p_cs_precedes = int_to_char(loc->p_cs_precedes);
    c.p_sep_by_space = int_to_char(loc->p_sep_by_space);
    c.n_cs_precedes = int_to_char(loc->n_cs_precedes);
    c.n_sep_by_space = int_to_char(loc->n_sep_by_space);
    c.p_sign_posn = int_to_char(loc->p_sign_posn);
    c.n_sign_posn = int_to_char(loc->n_sign_posn);
    alloc_wc_from_mb(loc, &c.int_curr_symbol_w, c.int_curr_symbol);
    alloc_wc_from_mb(loc, &c.currency_symbol_w, c.currency_symbol);
    alloc_wc_from_mb(loc, &c.mon_decimal_point_w, c.mon_decimal_point);
    alloc_wc_from_mb(loc, &c.mon_thousands_sep_w, c.mon_thousands_sep);
    alloc_wc_from_mb(loc, &c.positive_sign_w, c.positive_sign);
    alloc_wc_from_mb(loc, &c.negative_sign_w, c.negative_sign);
}

// Several categories may hold the same plug-in handle, so the handle is closed only when its last
// slot is cleared. With H in slots 0 and 3, the first call clears slot 0, finds H in slot 3 and
// returns; the call for slot 3 finds no other and closes H.
void set_categories_glu_null(gl_locale_obj *loc, int category)
{
    const int index = gl::categoryIndex(category);
    if (loc == nullptr || index < 0 || loc->glu_locale[index] == nullptr)
        return;
    void *handle = loc->glu_locale[index];
    // Cleared before the search below, which would otherwise find the handle in its own slot and
    // never close it.
    loc->glu_locale[index] = nullptr;
    for (void *other : loc->glu_locale) {
        if (other == handle)
            return;
    }
    if (fn_glu_lc_close != nullptr) {
        int16_t status = 0;
        fn_glu_lc_close(handle, &status);
    }
}

// Gives the category its empty content without freeing most of what it held, so it suits a new
// object or a category already passed through gl_free_category. An unknown category or a null
// object is ignored, and the result is 0 in every case.
int gl_make_null_category(gl_locale_obj *loc, int category)
{
    const int index = gl::categoryIndex(category);
    if (loc == nullptr || index < 0)
        return 0;
    switch (category) {
    case GL_LC_CTYPE:
        // Empty tables, not null ones, so that code walking the byte tree has one to walk. If
        // memory fails the field is null and error 3 is recorded.
        loc->ctype_multi = emptyTable(loc);
        loc->case_multi = emptyTable(loc);
        loc->class_count = 0;
        loc->classes = nullptr;
        loc->case_pairs = nullptr;
        loc->case_pair_count = 0;
        // Released, not merely overwritten, so on entry these three must hold either an owned
        // block or NULL. The zero fill at creation guarantees this for a new object.
        release(loc->sb_toupper);
        release(loc->sb_tolower);
        release(loc->sb_class);
        break;
    case GL_LC_COLLATE:
        loc->coll_multi = emptyTable(loc);
        loc->pass_count = loc->elem_count = loc->exp_count = loc->coll_codepoint_order = loc->coll_type = 0;
        loc->max_row = loc->max_weight = 0;
        for (int p = 0; p < 8; ++p) {
            loc->exp_candidates[p] = nullptr;
            loc->weights[p] = nullptr;
            loc->pass_flags[p] = 0;
        }
        loc->elements = nullptr;
        loc->expansions = nullptr;
        loc->elem_candidates = nullptr;
        loc->coll_ignore_strings = nullptr;
        loc->coll_equiv_pairs = nullptr;
        loc->coll_deferred = nullptr;
        break;
    case GL_LC_NUMERIC:
        // Resets the locale's own fields, then frees the conventions block built from them, so
        // gl_localeconv does not go on showing the old values.
        _gl_init_numeric(loc);
        free_glconv_numeric(loc);
        break;
    case GL_LC_MONETARY:
        _gl_init_monetary(loc);
        free_glconv_monetary(loc);
        break;
    case GL_LC_TIME:
        _gl_init_ltime(loc);
        break;
    case GL_LC_MESSAGES:
        _gl_init_messages(loc);
        break;
    default:
        break;
    }
    clearNames(loc, index);
    // Both the names and the plug-in's hold on the category go, so an emptied category is no
    // longer tied to a handle.
    set_categories_glu_null(loc, category);
    loc->glu_used[index] = 0;
    return 0;
}

// The two text blocks are freed whole, and the pointers into them are only cleared: freeing such a
// string by itself would hand the allocator an address inside a block.
void free_ltime(gl_locale_obj *loc)
{
    gl::releaseTimeWide(loc);
    // The strings and lists as read all lie in time_text.
    for (int i = 0; i < 7; ++i)
        loc->abday[i] = loc->day[i] = nullptr;
    loc->abmon = loc->mon = loc->alt_digits = loc->era = nullptr;
    loc->abmon_count = loc->mon_count = loc->alt_digit_count = 0;
    loc->am = loc->pm = nullptr;
    for (char **s : {&loc->d_fmt, &loc->d_t_fmt, &loc->t_fmt, &loc->t_fmt_ampm, &loc->era_d_fmt, &loc->era_d_t_fmt,
                     &loc->era_t_fmt})
        *s = nullptr;
    release(loc->time_text);
    // Each cache is its own allocation, so it is freed separately and then cleared.
    for (gl_wc_cache **cache : {&loc->abday_cache, &loc->day_cache, &loc->abmon_cache, &loc->mon_cache,
                                &loc->era_alt_name_cache, &loc->era_name_cache, &loc->alt_digits_cache,
                                &loc->ampm_cache}) {
        _gl_free_wc_cache(loc, *cache);
        *cache = nullptr;
    }
    // Must come before era_count is zeroed, because freeEraEntries uses the count to reach the
    // strings of each entry.
    gl::freeEraEntries(loc);
    loc->era_count = 0;
    // The narrow joined strings are blocks of their own, unlike their wide forms, which lie in
    // time_wide and went with it above.
    release(loc->era_joined);
    release(loc->alt_digits_joined);
    loc->calendar = 0;
}

// The category is left with null pointers and no names. It can be freed again, or filled by
// gl_make_null_category or a reader. The fallback objects are left untouched.
void gl_free_category(gl_locale_obj *loc, int category)
{
    const int index = gl::categoryIndex(category);
    if (loc == nullptr || isFallback(loc) || index < 0)
        return;
    switch (category) {
    case GL_LC_CTYPE:
        freeCtype(loc);
        break;
    case GL_LC_COLLATE:
        freeCollate(loc);
        break;
    case GL_LC_NUMERIC:
        freeNumeric(loc);
        free_glconv_numeric(loc);
        break;
    case GL_LC_MONETARY:
        freeMonetary(loc);
        free_glconv_monetary(loc);
        break;
    case GL_LC_TIME:
        free_ltime(loc);
        break;
    case GL_LC_MESSAGES:
        freeMessages(loc);
        break;
    default:
        break;
    }
    clearNames(loc, index);
    set_categories_glu_null(loc, category);
    loc->glu_used[index] = 0;
}

// Frees every category and then the object, so it is for an object that owns its content. It does
// not check for the static fallbacks before the last free; callers do that first, as gl_lc_unload
// does.
void free_locale(gl_locale_obj *loc)
{
    // The line is made only when the log wants it: every object of a process is freed this way.
    if (gl_messages_wanted()) {
        char line[64];
        std::snprintf(line, sizeof line, "freeing locale 0x%lx\n",
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(loc)));
        gl_message(line);
    }
    for (int category = GL_LC_CTYPE; category <= GL_LC_MESSAGES; ++category)
        gl_free_category(loc, category);
    release(loc->sb_toupper);
    release(loc->sb_tolower);
    release(loc->sb_class);
    _gl_free_ptr(loc);
}

// The out pointer is set on both paths: to the new object with 0, or to loc_nomem with -1. The
// caller can therefore always read an error from it, but must check the result before writing to
// the object.
int gl_create_null_locale_4(gl_locale_obj **out)
{
    auto *loc = static_cast<gl_locale_obj *>(_gl_alloc_ptr(sizeof(gl_locale_obj)));
    if (loc == nullptr) {
        *out = &loc_nomem;
        return -1;
    }
    // Zeroed whole, so that every pointer a later free may meet is either owned or NULL.
    std::memset(static_cast<void *>(loc), 0, sizeof *loc);
    *out = loc;
    // The two ratios need a neutral 1.0, which the zero fill does not give.
    loc->case_conv_factor = 1.0;
    loc->coll_char_ratio = 1.0;
    init_glconv_monetary(loc);
    init_glconv_numeric(loc);
    for (int category = GL_LC_CTYPE; category <= GL_LC_MESSAGES; ++category) {
        loc->glu_locale[category - 2] = nullptr;
        gl_make_null_category(loc, category);
    }
    return 0;
}

void gl_lc_unload(gl_locale_obj *loc)
{
    if (loc == nullptr || isFallback(loc))
        return;
    free_locale(loc);
}

// For an object whose category strings and tables belong to another one, as after the _gl_copy_
// functions. It frees what is the object's own: the single-byte tables, the conventions block, the
// era entries and the plug-in handles. The shared content stays for its owner to free.
void gl_free_nonshared_loc(gl_locale_obj *loc)
{
    if (loc == nullptr || isFallback(loc))
        return;
    release(loc->sb_toupper);
    release(loc->sb_tolower);
    release(loc->sb_class);
    free_glconv_numeric(loc);
    free_glconv_monetary(loc);
    gl::freeEraEntries(loc);
    // The plug-in handles are the object's own, also where its categories are shared.
    for (int category = GL_LC_CTYPE; category <= GL_LC_MESSAGES; ++category)
        set_categories_glu_null(loc, category);
    _gl_free_ptr(loc);
}

// Returns the block inside the object, not a copy. The caller must not free it, and its strings
// last until the category or the object is freed.
gl_lconv *gl_localeconv(gl_locale_obj *loc) { return loc != nullptr ? &loc->conv : nullptr; }

} // extern "C"

namespace gl {
namespace {

// The narrow and wide field of a locale item; ok is false (error 9) for a month beyond the count.
struct Item {
    const char *narrow = nullptr;
    const gl_wchar *wide = nullptr;
    // True by default, so the two-value returns of itemOf mean success even when both pointers are
    // null.
    bool ok = true;
};

// Maps an item number to a pair of fields. Item 1 is day[0], item 8 abday[0], item 15 mon[0] and
// item 35 abmon[0]; each month range has 20 numbers for calendars with more than twelve months. An
// unknown number gives null pointers with ok still true, so it records no error.
Item itemOf(const gl_locale_obj *loc, int item)
{
    if (item == 0)
        return {loc->d_t_fmt, loc->d_t_fmt_w};
    if (item >= 1 && item <= 7)
        return {loc->day[item - 1], loc->day_w[item - 1]};
    if (item >= 8 && item <= 14)
        return {loc->abday[item - 8], loc->abday_w[item - 8]};
    if (item >= 15 && item <= 34) {
        // With mon_count 12, items 15 to 26 give i from 0 to 11. Item 27 gives 12, and 13 is above
        // the count, so it is refused before the list is read.
        const int i = item - 15;
        if (i + 1 > loc->mon_count || loc->mon == nullptr)
            return {nullptr, nullptr, false};
        // The wide list may be absent while the narrow one exists; the wide result is then null
        // without being an error.
        return {loc->mon[i], loc->mon_w != nullptr ? loc->mon_w[i] : nullptr};
    }
    if (item >= 35 && item <= 54) {
        const int i = item - 35;
        if (i + 1 > loc->abmon_count || loc->abmon == nullptr)
            return {nullptr, nullptr, false};
        return {loc->abmon[i], loc->abmon_w != nullptr ? loc->abmon_w[i] : nullptr};
    }
    switch (item) {
    case 55: return {loc->decimal_point, loc->decimal_point_w};
    case 56: return {loc->thousands_sep, loc->thousands_sep_w};
    case 57: return {loc->msg3, loc->msg3_w};
    case 58: return {loc->msg4, loc->msg4_w};
    case 59: return {loc->currency_symbol, loc->currency_symbol_w};
    case 60: return {loc->cs_name[GL_LC_NUMERIC - 2], loc->cs_name_w[GL_LC_NUMERIC - 2]};
    case 61: return {loc->d_fmt, loc->d_fmt_w};
    case 62: return {loc->t_fmt, loc->t_fmt_w};
    case 63: return {loc->t_fmt_ampm, loc->t_fmt_ampm_w};
    case 64: return {loc->am, loc->am_w};
    case 65: return {loc->pm, loc->pm_w};
    case 66: return {loc->era_joined, loc->era_joined_w};
    case 67: return {loc->era_d_fmt, loc->era_d_fmt_w};
    case 68: return {loc->era_d_t_fmt, loc->era_d_t_fmt_w};
    case 69: return {loc->era_t_fmt, loc->era_t_fmt_w};
    case 70: return {loc->alt_digits_joined, loc->alt_digits_joined_w};
    case 71: return {loc->msg1, loc->msg1_w};
    case 72: return {loc->msg2, loc->msg2_w};
    // The calendar is stored as a number and its name looked up here. Number 0 matches no row,
    // because the loop ends before the closing row, so the result is a null name without an error.
    case 73:
        for (const gl_calendar_row *r = rir_canned_calendars; r->name != nullptr; ++r) {
            if (r->number == loc->calendar)
                return {r->name, r->wide_name};
        }
        return {};
    default: return {};
    }
}

} // namespace

// All LC_TIME wide strings and lists share one block, so a single free covers them. A new wide
// field placed in that block must be cleared here too, or it would dangle.
void releaseTimeWide(gl_locale_obj *loc)
{
    for (int i = 0; i < 7; ++i)
        loc->abday_w[i] = loc->day_w[i] = nullptr;
    loc->abmon_w = loc->mon_w = loc->alt_digits_w = nullptr;
    loc->am_w = loc->pm_w = nullptr;
    for (gl_wchar **s : {&loc->d_fmt_w, &loc->d_t_fmt_w, &loc->t_fmt_w, &loc->t_fmt_ampm_w, &loc->era_d_fmt_w,
                         &loc->era_d_t_fmt_w, &loc->era_t_fmt_w, &loc->era_joined_w, &loc->alt_digits_joined_w})
        *s = nullptr;
    _gl_free_ptr(loc->time_wide);
    loc->time_wide = nullptr;
}

// Needs era_count as it was when the entries were made and does not reset it. The null array
// pointer makes a second call skip the loop.
void freeEraEntries(gl_locale_obj *loc)
{
    for (int i = 0; loc->era_entries != nullptr && i < loc->era_count; ++i) {
        gl_era_entry &e = loc->era_entries[i];
        _gl_free_ptr(e.era_name);
        _gl_free_ptr(e.era_alt_name);
        _gl_free_ptr(e.era_year_format);
        _gl_free_ptr(e.era_year_format_w);
    }
    _gl_free_ptr(loc->era_entries);
    loc->era_entries = nullptr;
}

// Stops at four NUL bytes in a row because in wider code sets a character may itself contain zero
// bytes. For 00 61 00 00 00 00 the result is 2, where strlen would give 0. The tests stop at the
// first nonzero byte, so nothing past the terminator is read.
size_t ownedStringBytes(const char *s)
{
    size_t n = 0;
    while (s[n] != 0 || s[n + 1] != 0 || s[n + 2] != 0 || s[n + 3] != 0)
        ++n;
    return n;
}

// For n of 5, nine bytes are allocated and offsets 5 to 8 are zeroed. The first n bytes are left
// uninitialised for the caller.
char *newOwnedBuffer(size_t n)
{
    auto *buffer = static_cast<char *>(_gl_alloc_ptr(n + 4));
    if (buffer != nullptr)
        std::memset(buffer + n, 0, 4);
    return buffer;
}

// With n of 0 nothing is read from bytes, and the result is an empty but still terminated string.
char *newOwnedString(const char *bytes, size_t n)
{
    char *copy = newOwnedBuffer(n);
    if (copy != nullptr && n > 0)
        std::memcpy(copy, bytes, n);
    return copy;
}

} // namespace gl

extern "C" {

// Returns the object's own string, which the caller must not free or keep beyond it. Null can mean
// an unset field or an unknown item; only a month beyond the list also sets error 9.
const char *gl_nl_langinfo(const gl_locale_obj *loc, int item)
{
    if (loc == nullptr)
        return nullptr;
    const gl::Item found = gl::itemOf(loc, item);
    if (!found.ok)
        *_gl_ext_errno(loc) = 9;
    return found.narrow;
}

// Looks up the same item as gl_nl_langinfo but returns the wide field, which may be null where the
// narrow one is set. Nothing is converted here.
const gl_wchar *gl_wc_nl_langinfo(const gl_locale_obj *loc, int item)
{
    if (loc == nullptr)
        return nullptr;
    const gl::Item found = gl::itemOf(loc, item);
    if (!found.ok)
        *_gl_ext_errno(loc) = 9;
    return found.wide;
}

// Clears the target first, so it is null after any failure as well as for a null source. The old
// pointer is not freed; on success the caller owns the new one.
int alloc_wc_from_mb(gl_locale_obj *loc, gl_wchar **wide, const char *mbs)
{
    *wide = nullptr;
    if (mbs == nullptr)
        return 0;
    const size_t length = gl::ownedStringBytes(mbs);
    // The byte length bounds the number of wide characters, since each takes at least one byte. A
    // 5-byte string gets 6 elements, the last for the terminator, and the converter is given the
    // same limit of 6.
    auto *buffer = static_cast<gl_wchar *>(_gl_alloc_ptr((length + 1) * sizeof(gl_wchar)));
    if (buffer == nullptr) {
        *_gl_ext_errno(loc) = 3;
        return -1;
    }
    // The object's own converter is preferred, with the conversion over the LC_CTYPE byte tree as
    // the default.
    auto convert = loc->mbstowcs_fp != nullptr ? loc->mbstowcs_fp : _gl_im_mbstowcs;
    if (convert(loc, buffer, mbs, static_cast<int>(length) + 1) < 0) {
        // The buffer is not yet stored in the caller's pointer, so it must be freed here. No error
        // is set at this point; the converter's own stands.
        _gl_free_ptr(buffer);
        return -1;
    }
    *wide = buffer;
    return 0;
}

} // extern "C"
