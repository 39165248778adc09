// locnames.cpp: locale names as text: the alias table, the "os" prefix of operating-system locales, the
// per-category slots of the current environment, composite specs ("GL_CTYPE = spec ; ...") and the
// category reading of the old NLS mode.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "envtable.h"
#include "genlib/locale/rirenv.h"
#include "oslib/storedforms/padstr.h"
#include "zodado/gllocale.h"
#include "zodado/services/libsvc.h"
#include "zodado/names/registry.h"

namespace {

constexpr int kWideSpecMax = 39;
constexpr char kUnset = '0';
constexpr char kAssign[] = " = ";
constexpr char kSeparator[] = " ; ";

struct Alias {
    const char *alias;
    const char *locale;
};

constexpr Alias kAliases[] = {
    {"ascii", "en_US.8859-1"}, {"gb", "zh_CN.gb"},        {"ksc1", "ko_KR.ksc"},    {"ksc", "ko_KR.ksc"},
    {"big5", "zh_TW.big5"},    {"sbig5", "zh_TW.sbig5"},  {"ccdc", "zh_TW.ccdc"},   {"cccii", "zh_TW.cccii"},
    {"8859-1", "en_US.8859-1"}, {"gb2312", "zh_CN.gb"},   {"ks5601", "ko_KR.ksc"},  {"jis208", "ja_JP.ujis"},
    {"sjis208", "ja_JP.sjis"}, {"sjis", "ja_JP.sjis"},    {"ujis", "ja_JP.ujis"},
};

// The DBNLS categories in their reading order, with the setting that keeps each one's copy.
struct NlsCategory {
    const char *name;
    int category; // slot index, GL_CTYPE = 0
    int setting;
};
constexpr NlsCategory kNlsCategories[] = {
    {"LC_COLLATE", 1, RIRENV_LC_COLLATE}, {"LC_CTYPE", 0, RIRENV_LC_CTYPE},   {"LC_NUMERIC", 2, RIRENV_LC_NUMERIC},
    {"LC_MONETARY", 3, RIRENV_LC_MONETARY}, {"LC_TIME", 4, RIRENV_LC_TIME},
};

RirEnvSettings &settings() { return *CheckRirEnv()->settings; }

void copyCut(char *out, const char *text, size_t max)
{
    const size_t n = strnlen(text, max);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

bool slotUnset(int category) { return settings().cat_spec[category][0] == kUnset; }

// The locale name with its code set replaced by codeset, when it splits into pieces; else the name itself.
std::string recoded(const char *spec, const char *codeset)
{
    char langTerritory[8], ownCodeset[8], modifier[8], out[RIRENV_CAT_SPEC_MAX + 1];
    gl_locale_obj scratch{};
    if (codeset == nullptr || spec2pieces(spec, langTerritory, ownCodeset, modifier) != 0 ||
        gl_lc_pieces2lc_spec(&scratch, langTerritory, codeset, modifier, out) != 0)
        return spec;
    return out;
}

// The code set of a spec as the decimal text of its number, or "" when it does not split.
std::string codesetOf(const char *spec)
{
    char langTerritory[8], codeset[8], modifier[8];
    return spec2pieces(spec, langTerritory, codeset, modifier) == 0 ? codeset : "";
}

std::string normalised(const char *spec)
{
    char out[RIRENV_CAT_SPEC_MAX + 1];
    togensp(spec, out);
    return out;
}

// Replaces setting[index] with an owned copy of value; false without memory.
bool recordSetting(int index, const char *value)
{
    char *copy = strdup(value);
    if (copy == nullptr)
        return false;
    std::free(settings().setting[index]);
    settings().setting[index] = copy;
    return true;
}

} // namespace

extern "C" {

const char *const rirenv_category_names[RIRENV_CATEGORIES] = {"GL_CTYPE",    "GL_COLLATE", "GL_NUMERIC",
                                                                "GL_MONETARY", "GL_TIME",    "GL_MESSAGES"};

const char *getalsloc(const char *alias)
{
    if (alias == nullptr)
        return nullptr;
    for (const Alias &a : kAliases) {
        if (std::strcmp(a.alias, alias) == 0)
            return a.locale;
    }
    return nullptr;
}

void prependos(const char *spec, char *out, int size)
{
    std::snprintf(out, static_cast<size_t>(size), "os/%s", spec);
}

void lcspec2longsp(const char *spec, char slots[RIRENV_CATEGORIES][RIRENV_CAT_SPEC_MAX + 1])
{
    for (int c = 0; c < RIRENV_CATEGORIES; ++c)
        copyCut(slots[c], spec, RIRENV_CAT_SPEC_MAX);
}

int chglcfile2sp(const char *file, char out[RIRENV_CAT_SPEC_MAX + 1], int *registered)
{
    char langTerritory[8], codeset[8], modifier[8];
    gl_locale_obj scratch{};
    if (gl_lc_fname2lc_pieces(&scratch, file, langTerritory, codeset, modifier) == 0 &&
        gl_lc_pieces2lc_spec(&scratch, langTerritory, codeset, modifier, out) == 0) {
        *registered = 1;
        return 0;
    }
    const char *slash = std::strchr(file, '/');
    copyCut(out, slash != nullptr ? slash + 1 : file, RIRENV_CAT_SPEC_MAX);
    *registered = 0;
    return 0;
}

void togensp(const char *spec, char out[RIRENV_CAT_SPEC_MAX + 1])
{
    std::string file(4 * std::strlen(spec) + 1024, '\0');
    gl_locale_obj scratch{};
    int registered = 0;
    if (std::strlen(spec) <= RIRENV_SPEC_MAX && gl_lc_spec2lc_fname(&scratch, spec, file.data(), nullptr, nullptr) == 0)
        chglcfile2sp(file.c_str(), out, &registered);
    else
        copyCut(out, spec, RIRENV_CAT_SPEC_MAX);
}

int extrspec(const char *text, const char *category, char *out, int wide)
{
    out[0] = '\0';
    const char *found = text != nullptr && category != nullptr ? std::strstr(text, category) : nullptr;
    if (found == nullptr)
        return -1;
    const char *value = std::strstr(found, kAssign);
    if (value == nullptr)
        return -1;
    value += sizeof kAssign - 1;
    const size_t max = wide != 0 ? kWideSpecMax : RIRENV_CAT_SPEC_MAX;
    size_t n = 0;
    while (n < max && value[n] != '\0' && value[n] != ' ')
        ++n;
    std::memcpy(out, value, n);
    out[n] = '\0';
    return 0;
}

int spec2pieces(const char *spec, char *lang_territory, char *codeset, char *modifier)
{
    if (spec == nullptr || std::strlen(spec) > RIRENV_SPEC_MAX)
        return -1;
    std::string file(4 * std::strlen(spec) + 1024, '\0');
    gl_locale_obj scratch{};
    if (gl_lc_spec2lc_fname(&scratch, spec, file.data(), nullptr, nullptr) != 0)
        return -1;
    return gl_lc_fname2lc_pieces(&scratch, file.c_str(), lang_territory, codeset, modifier) == 0 ? 0 : -1;
}

void filongspec(const char *spec, int *n)
{
    for (int c = 0; c < RIRENV_CATEGORIES; ++c) {
        if (slotUnset(c))
            copyCut(settings().cat_spec[c], spec, RIRENV_CAT_SPEC_MAX);
    }
    *n = 7;
}

int get_nlscat(const char *name, int category, int mode, int *unset, int copy)
{
    const char *value = mode != 0 ? getsesenv(name) : idx_ggetenv(name, -1);
    if (value == nullptr) {
        if (mode != 0) {
            ++*unset;
            settings().cat_spec[category][0] = kUnset;
        }
        return 0;
    }
    const NlsCategory *entry = std::find_if(std::begin(kNlsCategories), std::end(kNlsCategories),
                                            [&](const NlsCategory &n) { return n.category == category; });
    // The slot holds the value cut to its size, the setting's copy the whole value, so that a later
    // snapshot of the same settings compares equal to it. The value is cut into the slot first: it may be
    // the environment's own copy that is replaced next (recordSetting copies before it frees).
    copyCut(settings().cat_spec[category], value, RIRENV_CAT_SPEC_MAX);
    if (copy != 0 && entry != std::end(kNlsCategories) && !recordSetting(entry->setting, value))
        return RIRENV_ENOMEM;
    return 0;
}

int get_nlslocsp(int mode, int *unset)
{
    for (const NlsCategory &n : kNlsCategories) {
        if (int code = get_nlscat(n.name, n.category, mode, unset, 1); code != 0)
            return code;
    }
    constexpr int kMessages = 5;
    if (slotUnset(0)) {
        settings().cat_spec[kMessages][0] = kUnset;
        ++*unset;
    } else {
        copyCut(settings().cat_spec[kMessages], settings().cat_spec[0], RIRENV_CAT_SPEC_MAX);
    }
    return 0;
}

} // extern "C"

void mk1loccat(const char *spec, int category, std::string &out, int rebuild, const char *codeset, int store)
{
    if (category == 0)
        out.clear();
    char *slot = settings().cat_spec[category];
    std::string value;
    if (spec != nullptr) {
        value = spec;
        if (store != 0)
            copyCut(slot, spec, RIRENV_CAT_SPEC_MAX);
    } else {
        value = rebuild != 0 ? recoded(slot, codeset) : std::string(slot);
        // A slot rebuilt for another code set keeps its new spec.
        if (rebuild != 0 && store != 0)
            copyCut(slot, value.c_str(), RIRENV_CAT_SPEC_MAX);
    }
    out.append(rirenv_category_names[category]).append(kAssign).append(value).append(kSeparator);
}

int mklocspec(const char *ctype, const char *collate, std::string &out, int keep, int same, int store)
{
    RirEnvSettings &s = settings();
    auto whole = [&](const char *spec) {
        s.spec_flags |= 1;
        out = spec;
        return 0;
    };
    std::string others; // the locale names of the other four categories; empty: they keep their slots
    bool rebuild = false;
    const std::string ctypeCodeset = codesetOf(ctype);
    if (const char *client = getsesenv("CLIENT_LOCALE")) {
        const std::string clientForm = normalised(client);
        if (clientForm == normalised(ctype)) {
            if (same != 0 || std::strcmp(ctype, collate) == 0) {
                if (store != 0)
                    lcspec2longsp(ctype, s.cat_spec);
                return whole(ctype);
            }
            others = ctype;
        } else {
            char langTerritory[8], codeset[8], modifier[8];
            char ownLang[8], ownCodeset[8], ownModifier[8];
            if (spec2pieces(client, langTerritory, codeset, modifier) == 0 &&
                spec2pieces(ctype, ownLang, ownCodeset, ownModifier) == 0)
                others = recoded(client, ownCodeset);
            else
                others = clientForm;
        }
    } else if ((s.spec_flags & 2) != 0) {
        if (keep != 0 && same != 0)
            return whole(ctype);
        rebuild = !ctypeCodeset.empty();
    } else {
        if (std::strcmp(ctype, collate) == 0) {
            lcspec2longsp(ctype, s.cat_spec);
            return whole(ctype);
        }
        others = ctype;
    }
    const char *otherSpec = others.empty() ? nullptr : others.c_str();
    mk1loccat(ctype, 0, out, 0, nullptr, store);
    mk1loccat(collate, 1, out, 0, nullptr, store);
    for (int c = 2; c < RIRENV_CATEGORIES; ++c)
        mk1loccat(otherSpec, c, out, rebuild ? 1 : 0, ctypeCodeset.c_str(), 1);
    return 0;
}

namespace {

// Copies text with its terminator into out of size bytes: 0, or -1 (out emptied) when it does not fit.
int copyOut(const std::string &text, char *out, int size)
{
    if (out == nullptr || size < 1)
        return -1;
    if (text.size() >= static_cast<size_t>(size)) {
        out[0] = '\0';
        return -1;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 0;
}

} // namespace

// The C forms of the locale-name builders, into the caller's buffer.
extern "C" {

int mk1loccat(const char *spec, int category, char *out, int size, int rebuild, const char *codeset, int store)
{
    if (out == nullptr || size < 1 || category < 0 || category >= RIRENV_CATEGORIES)
        return -1;
    std::string text = category == 0 ? std::string() : std::string(out, strnlen(out, static_cast<size_t>(size)));
    mk1loccat(spec, category, text, rebuild, codeset, store);
    return copyOut(text, out, size);
}

int mklocspec(const char *ctype, const char *collate, char *out, int size, int keep, int same, int store)
{
    if (ctype == nullptr || collate == nullptr)
        return -1;
    std::string text;
    mklocspec(ctype, collate, text, keep, same, store);
    return copyOut(text, out, size);
}

int spec2fname(const char *spec, char *request, int size, int registered[RIRENV_CATEGORIES], int *os)
{
    if (spec == nullptr || registered == nullptr || os == nullptr)
        return -1;
    std::string text;
    spec2fname(spec, text, registered, os);
    return copyOut(text, request, size);
}

} // extern "C"
