// loadglu.cpp: whether the Unicode plug-in serves a category just read from a file, and the collation
// entry points installed while it serves LC_COLLATE.

#include <cstdio>
#include <cstring>

#include "zodado/glu/gluroute.h"
#include "zodado/services/libsvc.h"
#include "zodado/locale/locobj_internal.h"

namespace {

constexpr int kPieceBytes = 286;
constexpr int kCollate = GL_LC_COLLATE - 2;

// A load formats these lines for every category, so they are formatted only when the log is on.
void logLine(const char *format, const char *value)
{
    if (!gl_messages_wanted())
        return;
    char line[kPieceBytes + 64];
    std::snprintf(line, sizeof line, format, value);
    gl_message(line);
}

void *collationHandle(gl_locale_obj *loc) { return loc->glu_locale[kCollate]; }

// The answer of a collation call made after the plug-in was unloaded: error 8, as a plug-in not found.
int pluginGone(gl_locale_obj *loc, int answer)
{
    constexpr int kErrPlugInMissing = 8;
    *_gl_ext_errno(loc) = kErrPlugInMissing;
    return answer;
}

// A collation the plug-in serves takes the place of the file's: 0.
int followCollationOfPlugin(gl_locale_obj *loc)
{
    if (loc->glu_used[kCollate] == 1) {
        loc->codepoint_coll = 0;
        loc->coll_codepoint_order = 0;
        loc->coll_type = 3;
    }
    gl_message("End: set_categories_glu");
    return 0;
}

} // namespace

extern "C" {

int set_categories_glu(gl_locale_obj *loc, int category, const char *locale_name)
{
    const int index = gl::categoryIndex(category);
    if (index < 0)
        return 0;
    gl_message("Begin: set_categories_glu");
    // Without the plug-in the normalised name would only go to the log.
    if (unicode_collate != 1 && gl_messages_wanted() == 0) {
        loc->glu_used[index] = 0;
        return followCollationOfPlugin(loc);
    }
    logLine("locale_name = %s\n", locale_name);
    char langTerr[kPieceBytes] = "";
    char codeset[kPieceBytes] = "";
    char modifier[kPieceBytes] = "";
    char normalised[kPieceBytes] = "";
    gl_locale_obj *scratch = nullptr; // errors of the name rewriting go to the library's scratch word
    if (gl_lc_fname2lc_pieces(scratch, locale_name, langTerr, codeset, modifier) == 0)
        gl_lc_pieces2lc_spec(scratch, langTerr, codeset, modifier, normalised);
    logLine("ll_tt = %s\n", langTerr);
    logLine("csnum = %s\n", codeset);
    logLine("lc_norm = %s\n", normalised);
    loc->glu_used[index] = 0;

    int16_t status = 0;
    const bool pluginOn = unicode_collate == 1;
    auto useCall = fn_glu_useIcuLocCall;
    auto open = fn_glu_lc_open;
    if (normalised[0] == '\0') {
        gl_message("set_categories_glu: glu_locale NOT used as couldn't workout normilized");
    } else if (!pluginOn || useCall == nullptr || open == nullptr || useCall(pMap, normalised, &status) != 1) {
        gl_message("set_categories_glu: glu_locale NOT used as not required");
    } else {
        loc->glu_used[index] = 1;
        if (loc->glu_locale[index] != nullptr)
            set_categories_glu_null(loc, category);
        for (int other = 0; other < GL_LC_CATEGORIES; ++other) {
            if (other != index && loc->glu_locale[other] != nullptr &&
                std::strcmp(loc->lc_name[other], locale_name) == 0) {
                loc->glu_locale[index] = loc->glu_locale[other];
                gl_message("set_categories_glu: glu_locale not loaded but reused");
            }
        }
        if (loc->glu_locale[index] == nullptr) {
            status = 0;
            loc->glu_locale[index] = open(pMap, normalised, &status);
            if (status > 0) {
                loc->glu_locale[index] = nullptr;
                loc->glu_used[index] = 0;
                gl_message("set_categories_glu: Falure to Load ICU locale");
                return 1;
            }
            gl_message("set_categories_glu: glu_locale loaded into category");
        }
    }
    return followCollationOfPlugin(loc);
}

int _glu_mbscoll(gl_locale_obj *loc, const char *s1, const char *s2)
{
    return _glu_mbfscoll(loc, s1, -1, s2, -1);
}

int _glu_mbfscoll(gl_locale_obj *loc, const char *s1, int len1, const char *s2, int len2)
{
    auto collate = fn_glu_mbscoll;
    if (collate == nullptr)
        return pluginGone(loc, 0);
    return gl::glu::call(loc, collate, collationHandle(loc), s1, len1, s2, len2);
}

int _glu_mbsxfrm(gl_locale_obj *loc, char *dst, const char *src, int n)
{
    auto key = fn_glu_mbsxfrm;
    if (key == nullptr)
        return pluginGone(loc, -1);
    return gl::glu::call(loc, key, collationHandle(loc), dst, n, src);
}

} // extern "C"
