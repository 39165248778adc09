// lcpieces.cpp: a locale name given in pieces (ll_TT, code-set number, modifier) and the name of its
// locale file (ll_tt/XXXXmod.lco), each turned into the other.

#include <cstdio>
#include <cstring>

#include "zodado/services/extfunc.h"
#include "zodado/gllocale.h"
#include "zodado/services/libsvc.h"

namespace {

// Converts between separate locale pieces and the strings that combine them. One function joins
// language and territory, code set and modifier into a locale spec; the other splits a locale file
// name into those pieces and turns its hexadecimal number into decimal. Both check the ll_TT shape
// with isLangTerr and report refusals through malformed, which stores 7 and returns -1.
constexpr int kCodesetDigits = 5;
constexpr int kModifierChars = 4;
constexpr int kFileDigits = 4;

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool isLangTerr(const char *text)
{
    // The tests run left to right and stop at the first mismatch, so a shorter string is not read
    // past its NUL.
    return text != nullptr && isLetter(text[0]) && isLetter(text[1]) && text[2] == '_' && isLetter(text[3]) &&
           isLetter(text[4]);
}

int malformed(gl_locale_obj *loc)
{
    if (loc != nullptr)
        *_gl_ext_errno(loc) = 7;
    return -1;
}

} // namespace

extern "C" {

int gl_lc_pieces2lc_spec(gl_locale_obj *loc, const char *lang_terr, const char *codeset, const char *modifier,
                         char *out)
{
    if (out == nullptr)
        return malformed(loc);
    // Emptied before the first check, so a bad lang_terr leaves an empty string.
    out[0] = '\0';
    if (!isLangTerr(lang_terr))
        return malformed(loc);
    int n = 0;
    for (int i = 0; i < 5; ++i)
        out[n++] = lang_terr[i];
    out[n++] = '.';
    out[n] = '\0';
    if (codeset == nullptr || codeset[0] == '\0')
        return malformed(loc);
    // Each character must be a hexadecimal digit, but only the first five are kept. The longest
    // result is 5 + 1 + 5 + 1 + 4 characters, so out needs 17 bytes with the NUL.
    for (int i = 0; codeset[i] != '\0'; ++i) {
        if (!isHex(codeset[i]))
            return malformed(loc);
        if (i < kCodesetDigits)
            out[n++] = codeset[i];
    }
    if (modifier != nullptr && modifier[0] != '\0') {
        out[n++] = '@';
        for (int i = 0; i < kModifierChars && modifier[i] != '\0'; ++i)
            out[n++] = modifier[i];
    }
    out[n] = '\0';
    return 0;
}

int gl_lc_fname2lc_pieces(gl_locale_obj *loc, const char *fname, char *lang_terr, char *codeset, char *modifier)
{
    if (!isLangTerr(fname) || lang_terr == nullptr || codeset == nullptr || modifier == nullptr)
        return malformed(loc);
    if ((fname[5] != '/' && fname[5] != '\\') || !isHex(fname[6]))
        return malformed(loc);
    lang_terr[0] = lower(fname[0]);
    lang_terr[1] = lower(fname[1]);
    lang_terr[2] = '_';
    lang_terr[3] = upper(fname[3]);
    lang_terr[4] = upper(fname[4]);
    lang_terr[5] = '\0';
    unsigned number = 0;
    const char *p = fname + 6;
    // At most four digits are read, so the number fits 16 bits and its decimal form fits the 6
    // bytes given below: 0333 becomes 819, ffff becomes 65535. A modifier that begins with a
    // hexadecimal letter is kept apart only when all four digits are there.
    for (int i = 0; i < kFileDigits && isHex(*p); ++i, ++p) {
        const char c = lower(*p);
        number = number * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    std::snprintf(codeset, 6, "%u", number);
    int n = 0;
    // The modifier ends at the dot or after four characters, so the caller's buffer needs 5 bytes.
    // What follows is not looked at.
    for (; *p != '\0' && *p != '.' && n < kModifierChars; ++p)
        modifier[n++] = *p;
    modifier[n] = '\0';
    return 0;
}

} // extern "C"
