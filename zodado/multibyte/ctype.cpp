// ctype.cpp: character classes and case mapping over a locale object's LC_CTYPE tables: class masks by
// name, class tests of wide and multibyte characters, and case of characters and strings. When the
// Unicode plug-in serves LC_CTYPE the calls go to its entry points instead.

#include <cmath>
#include <cstring>

#include "zodado/codetables/codetable.h"
#include "zodado/multibyte/glctype.h"
#include "zodado/glu/glubridge.h"
#include "zodado/glu/gluroute.h"
#include "zodado/locale/locobj_internal.h"

namespace {

// Serves both as the lookup limit of the calls that take none and as the size of the scratch
// buffer for one character.
constexpr int kMaxCharBytes = 4;
constexpr int kLocaleClassBase = 0x800;

struct ClassName {
    const char *name;
    int mask;
};

// The standard names in the order they are tried.
constexpr ClassName kClasses[] = {
    {"alpha", GL_CLASS_ALPHA}, {"lower", GL_CLASS_LOWER},   {"upper", GL_CLASS_UPPER}, {"digit", GL_CLASS_DIGIT},
    {"xdigit", GL_CLASS_XDIGIT}, {"alnum", GL_CLASS_ALNUM}, {"blank", GL_CLASS_BLANK}, {"space", GL_CLASS_SPACE},
    {"punct", GL_CLASS_PUNCT}, {"graph", GL_CLASS_GRAPH},   {"print", GL_CLASS_PRINT}, {"cntrl", GL_CLASS_CNTRL},
};

// A locale-defined class records its bit number b (mask 0x800 << b); the locale files written by the
// build's generator record the mask itself, which is kept as it stands.
int localClassMask(int32_t recorded)
{
    constexpr int kLocalBits = 5; // 0x800 << 4 is the last bit of a 16-bit mask
    // Bit number 2 gives 0x2000. Numbers from 5 to 0x7FF, negative ones and those above 0xFFFF fit
    // neither form and give 0, the same answer as an unknown name.
    if (recorded >= 0 && recorded < kLocalBits)
        return kLocaleClassBase << recorded;
    return recorded >= kLocaleClassBase && recorded <= 0xFFFF ? recorded : 0;
}

int &errorWord(const gl_locale_obj *loc) { return *_gl_ext_errno(loc); }

// The per-category plug-in arrays are indexed by category number less 2, here and in pluginHandle.
// Neither checks loc, so callers must pass a locale object.
bool pluginServes(const gl_locale_obj *loc) { return loc->glu_used[GL_LC_CTYPE - 2] == 1; }
void *pluginHandle(const gl_locale_obj *loc) { return loc->glu_locale[GL_LC_CTYPE - 2]; }

// The room a case conversion of the terminated string src may need, as the plug-in is told.
int outputSize(gl_locale_obj *loc, const char *src)
{
    return src != nullptr ? gl_case_conv_outbuflen(loc, static_cast<int>(std::strlen(src)), 0, 0, 0, 0) : 0;
}

// Copies the two bytes out because the table element is an untyped address that need not be
// aligned for a 16-bit read. The value is a class mask in the ctype tree and a case pair index in
// the case tree.
uint16_t elementValue(const void *element)
{
    uint16_t v = 0;
    std::memcpy(&v, element, sizeof v);
    return v;
}

// The element of the character at p within limit bytes, and its length; nullptr with error 1 or 7.
const void *lookupText(gl_locale_obj *loc, const gl_multi_table *table, const char *p, int limit, int *length)
{
    *length = 0;
    if (p == nullptr || table == nullptr) {
        errorWord(loc) = GL_ERR_INVALID_CHAR;
        return nullptr;
    }
    return _gl_retrieve_text_multi_limit(p, table, limit, length, loc);
}

// A character that cannot be looked up gives 0, just like one that has none of the asked classes;
// the error word is what tells the two apart.
int classOfText(gl_locale_obj *loc, const char *p, int limit, int mask)
{
    int length = 0;
    const void *element = lookupText(loc, loc->ctype_multi, p, limit, &length);
    return element != nullptr ? elementValue(element) & mask : 0;
}

// The case pair of an index, or nullptr for none.
const gl_case_pair *pairOf(const gl_locale_obj *loc, uint16_t index)
{
    // Index 0 stands for a character without a case pair. The count itself is accepted as an
    // index, so pairs are numbered from 1.
    if (index == 0 || loc->case_pairs == nullptr || index > loc->case_pair_count)
        return nullptr;
    return &loc->case_pairs[index];
}

// Zero means "no case form", whether the pair is missing or its field is empty; callers then keep
// the original character.
gl_wchar mapped(const gl_case_pair *pair, bool upper) { return pair == nullptr ? 0 : (upper ? pair->upper : pair->lower); }

// Returns wc itself in two cases that *known separates: the table lacks the character (false,
// error word set), or it holds it without a case form (true). The string mapping stops on the
// first and carries on after the second.
gl_wchar caseOfWide(gl_locale_obj *loc, gl_wchar wc, bool upper, bool *known)
{
    const void *element = _gl_retrieve_wchar_multi_nl(loc, wc, loc->case_multi);
    *known = element != nullptr;
    if (element == nullptr) {
        errorWord(loc) = GL_ERR_INVALID_CHAR;
        return wc;
    }
    const gl_wchar to = mapped(pairOf(loc, elementValue(element)), upper);
    return to != 0 ? to : wc;
}

// One multibyte character's case form into dst: (source length << 8) | written length. A character the
// table does not hold gives -1 with its examined length in *length.
int caseOfChar(gl_locale_obj *loc, char *dst, const char *src, int limit, bool upper, int *length)
{
    const void *element = lookupText(loc, loc->case_multi, src, limit, length);
    if (element == nullptr)
        return -1;
    const gl_wchar to = mapped(pairOf(loc, elementValue(element)), upper);
    if (to != 0) {
        // The form is built in a scratch buffer first, so that dst receives it only once the
        // conversion has succeeded; otherwise the source character is copied below.
        char bytes[kMaxCharBytes];
        const int written = gl_full_wctomb(loc, bytes, to);
        if (written > 0) {
            std::memcpy(dst, bytes, static_cast<size_t>(written));
            // A two-byte character whose case form takes three bytes gives (2 << 8) + 3 = 515. The
            // caller advances the source by the high part and the output by the low byte.
            return (*length << 8) + written;
        }
    }
    std::memcpy(dst, src, static_cast<size_t>(*length));
    return (*length << 8) + *length;
}

// The unbounded single-character mapping: an invalid character is copied as far as it was examined.
int caseOfCharUnbounded(gl_locale_obj *loc, char *dst, const char *src, bool upper)
{
    int length = 0;
    const int r = caseOfChar(loc, dst, src, kMaxCharBytes, upper, &length);
    if (r >= 0)
        return r;
    // A lookup that examined nothing still counts as one byte, so a caller stepping by the result
    // moves on instead of looping on the same place.
    int examined = length > 0 ? length : 1;
    std::memcpy(dst, src, static_cast<size_t>(examined));
    errorWord(loc) = GL_ERR_INVALID_CHAR;
    return (examined << 8) + examined;
}

// Maps through a byte table up to the first zero byte. The index is cast to unsigned because a
// plain char above 0x7F may be negative. Each byte is read before its place is written, so dst may
// be src.
int caseOfBytes(const unsigned char *map, char *dst, const char *src)
{
    int n = 0;
    for (; src[n] != 0; ++n)
        dst[n] = static_cast<char>(map[static_cast<unsigned char>(src[n])]);
    dst[n] = 0;
    return n;
}

int caseOfString(gl_locale_obj *loc, char *dst, const char *src, bool upper)
{
    const unsigned char *map = upper ? loc->sb_toupper : loc->sb_tolower;
    // The byte map is a shortcut that needs both the single-byte flag and the map; a single-byte
    // locale without a map takes the tree walk below.
    if (loc->single_byte && map != nullptr)
        return caseOfBytes(map, dst, src);
    int out = 0;
    while (!gl::atTerminator(loc, src)) {
        int length = 0;
        const void *element = lookupText(loc, loc->case_multi, src, kMaxCharBytes, &length);
        if (element == nullptr)
            return -1;
        const gl_wchar to = mapped(pairOf(loc, elementValue(element)), upper);
        if (to != 0) {
            // Writes straight into dst, whose room is not checked here. A case form may be longer
            // than its source, so out and src advance separately and the output can overtake the
            // input if the two share a buffer.
            const int written = gl_full_wctomb(loc, dst + out, to);
            if (written < 0)
                return -1;
            out += written;
        } else {
            std::memcpy(dst + out, src, static_cast<size_t>(length));
            out += length;
        }
        src += length;
    }
    // The terminator is as wide as the code set's shortest character, so a single zero byte would
    // not end the text in a two-byte code set.
    std::memset(dst + out, 0, static_cast<size_t>(gl::terminatorBytes(loc)));
    return out;
}

int caseOfWideString(gl_locale_obj *loc, gl_wchar *dst, const gl_wchar *src, bool upper)
{
    const unsigned char *map = upper ? loc->sb_toupper : loc->sb_tolower;
    for (; *src != 0; ++src, ++dst) {
        bool known = true;
        if (loc->single_byte && map != nullptr) {
            // The map is indexed by one byte, so a value above 0xFF is refused before it can read
            // beyond the table.
            known = *src <= 0xFF;
            if (!known)
                errorWord(loc) = GL_ERR_INVALID_CHAR;
            else
                *dst = map[*src];
        } else {
            *dst = caseOfWide(loc, *src, upper, &known);
        }
        // Stops without a terminator. On the table path the unknown element has already been
        // copied to dst unchanged; on the byte-map path its place is left untouched.
        if (!known)
            return -1;
    }
    *dst = 0;
    return 0;
}

} // namespace

extern "C" {


int gl_ctype(gl_locale_obj *loc, const char *name)
{
    if (name == nullptr)
        return 0;
    // Standard names are tried before the locale's own, so a locale class of the same name cannot
    // replace one, and they resolve even when loc is null.
    for (const ClassName &c : kClasses)
        if (std::strcmp(name, c.name) == 0)
            return c.mask;
    for (int i = 0; loc != nullptr && i < loc->class_count; ++i) {
        const gl_class_entry &e = loc->classes[i];
        if (e.name != nullptr && std::strcmp(name, e.name) == 0)
            return localClassMask(e.mask);
    }
    return 0;
}

int _gl_im_iswctype(gl_locale_obj *loc, gl_wchar wc, int mask)
{
    // The plug-in is used only when it serves the category and this entry point is present;
    // otherwise the locale's own tables answer. The other routed calls here follow the same rule.
    if (pluginServes(loc) && fn_glu_isuc32type != nullptr)
        return gl::glu::call(loc, fn_glu_isuc32type, wc, mask);
    const void *element = _gl_retrieve_wchar_multi_nl(loc, wc, loc->ctype_multi);
    if (element == nullptr) {
        errorWord(loc) = GL_ERR_INVALID_CHAR;
        return 0;
    }
    // The answer is the matching bits, not 0 or 1: asking for two classes at once shows which of
    // them apply.
    return elementValue(element) & mask;
}

int im_iswctype(gl_locale_obj *loc, gl_wchar wc, int mask) { return _gl_im_iswctype(loc, wc, mask); }

int _gl_im_ismctype(gl_locale_obj *loc, const char *p, int mask)
{
    if (pluginServes(loc) && fn_glu_ismctype != nullptr)
        return gl::glu::call(loc, fn_glu_ismctype, pluginHandle(loc), p, kMaxCharBytes, mask);
    return classOfText(loc, p, kMaxCharBytes, mask);
}

int im_ismctype(gl_locale_obj *loc, const char *p, int mask) { return _gl_im_ismctype(loc, p, mask); }

// Takes the caller's limit in place of the four-byte one, for text that may end without a
// terminator.
int _tsn_gl_im_ismctype(gl_locale_obj *loc, const char *p, int limit, int mask)
{
    if (pluginServes(loc) && fn_glu_ismctype != nullptr)
        return gl::glu::call(loc, fn_glu_ismctype, pluginHandle(loc), p, limit, mask);
    return classOfText(loc, p, limit, mask);
}

gl_wchar _gl_im_towupper(gl_locale_obj *loc, gl_wchar wc)
{
    if (pluginServes(loc) && fn_glu_uc32toupper != nullptr)
        return gl::glu::call(loc, fn_glu_uc32toupper, pluginHandle(loc), wc);
    // The flag is dropped because an unknown character already comes back unchanged, with the
    // error word set.
    bool known = true;
    return caseOfWide(loc, wc, true, &known);
}

gl_wchar _gl_im_towlower(gl_locale_obj *loc, gl_wchar wc)
{
    if (pluginServes(loc) && fn_glu_uc32tolower != nullptr)
        return gl::glu::call(loc, fn_glu_uc32tolower, pluginHandle(loc), wc);
    bool known = true;
    return caseOfWide(loc, wc, false, &known);
}

gl_wchar im_towlower(gl_locale_obj *loc, gl_wchar wc) { return _gl_im_towlower(loc, wc); }

gl_wchar _gl_table_towcase(gl_locale_obj *loc, gl_wchar wc, int upper)
{
    // The lookup may set the error word for a character the table lacks; putting the old value
    // back keeps this call from disturbing an error the caller has yet to read.
    const int saved = errorWord(loc);
    bool known = true;
    const gl_wchar to = caseOfWide(loc, wc, upper != 0, &known);
    errorWord(loc) = saved;
    return to;
}

int _gl_im_tomupper(gl_locale_obj *loc, char *dst, const char *src)
{
    // The mask keeps the two length bytes of the packed answer, source length above written
    // length, and drops any higher bits.
    if (pluginServes(loc) && fn_glu_mbtoupper != nullptr)
        return gl::glu::call(loc, fn_glu_mbtoupper, pluginHandle(loc), dst, src, kMaxCharBytes) & 0xFFFF;
    return caseOfCharUnbounded(loc, dst, src, true);
}

int _gl_im_tomlower(gl_locale_obj *loc, char *dst, const char *src)
{
    if (pluginServes(loc) && fn_glu_mbtolower != nullptr)
        return gl::glu::call(loc, fn_glu_mbtolower, pluginHandle(loc), dst, src, kMaxCharBytes) & 0xFFFF;
    return caseOfCharUnbounded(loc, dst, src, false);
}

int im_tomlower(gl_locale_obj *loc, char *dst, const char *src) { return _gl_im_tomlower(loc, dst, src); }

// Unlike _gl_im_tomupper, a failed character is not copied: dst stays untouched and the result is
// 0, so the caller must decide how to step over it.
int _tsn_gl_im_tomupper(gl_locale_obj *loc, char *dst, const char *src, int limit)
{
    int length = 0;
    const int r = caseOfChar(loc, dst, src, limit, true, &length);
    return r < 0 ? 0 : r;
}

int _tsn_gl_im_tomlower(gl_locale_obj *loc, char *dst, const char *src, int limit)
{
    int length = 0;
    const int r = caseOfChar(loc, dst, src, limit, false, &length);
    return r < 0 ? 0 : r;
}

int gl_tombsupper(gl_locale_obj *loc, char *dst, const char *src)
{
    // The plug-in is told a computed output size, not the real room in dst, so the caller must
    // have sized dst by gl_case_conv_outbuflen for the same text.
    if (pluginServes(loc) && fn_glu_mbstoupper != nullptr)
        return gl::glu::call(loc, fn_glu_mbstoupper, pluginHandle(loc), dst, outputSize(loc, src), src);
    return caseOfString(loc, dst, src, true);
}

int gl_tombslower(gl_locale_obj *loc, char *dst, const char *src)
{
    if (pluginServes(loc) && fn_glu_mbstolower != nullptr)
        return gl::glu::call(loc, fn_glu_mbstolower, pluginHandle(loc), dst, outputSize(loc, src), src);
    return caseOfString(loc, dst, src, false);
}

int gl_towcsupper(gl_locale_obj *loc, gl_wchar *dst, const gl_wchar *src)
{
    if (pluginServes(loc) && fn_glu_ucs32toupper != nullptr)
        return gl::glu::call(loc, fn_glu_ucs32toupper, pluginHandle(loc), dst, src);
    return caseOfWideString(loc, dst, src, true);
}

int gl_towcslower(gl_locale_obj *loc, gl_wchar *dst, const gl_wchar *src)
{
    if (pluginServes(loc) && fn_glu_ucs32tolower != nullptr)
        return gl::glu::call(loc, fn_glu_ucs32tolower, pluginHandle(loc), dst, src);
    return caseOfWideString(loc, dst, src, false);
}

int gl_case_conv_outbuflen(gl_locale_obj *loc, int n, int, int, int, int)
{
    if (loc != nullptr && pluginServes(loc) && fn_glu_case_conv_outbuflen != nullptr)
        return gl::glu::call(loc, fn_glu_case_conv_outbuflen, pluginHandle(loc), n);
    // The factor is rounded up before it is multiplied: 1.5 with n = 10 gives 20, not 15. Without
    // a locale object the size is n itself.
    const double factor = loc != nullptr ? std::ceil(loc->case_conv_factor) : 1.0;
    return static_cast<int>(factor) * n;
}

} // extern "C"
