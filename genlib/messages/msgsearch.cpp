// msgsearch.cpp: where the message files are.
//
// Message files live under $RIRAVAROVIR/msg (RIRAVAROVIR defaults to the installation prefix), in a
// directory per message language or locale. The search tries the user's message language, the message
// directories of the language and the locale, the locale itself, and then the English directories, and
// takes the first readable file of the wanted name. The runtime finds its SQLSTATE map files by the same search.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "envtable.h"
#include "errnums.h"
#include "genlib/messages/msginternal.h"
#include "oslib/locale/charclass.h"
#include "oslib/control/ostcb.h"
#include "zodado/gllocale.h"
#include "zodado/names/registry.h"

namespace {

// Paths, languages and locales of this many characters or more are not used.
constexpr size_t kPathLimit = GEN_PATH_MAX;
// The directory and the leaf must leave more than this much room in a path for the levels between them.
constexpr size_t kLevelRoom = 20 + 6;

std::string_view usableSetting(const char *value) {
    if (value == nullptr || value[0] == '\0') return {};
    std::string_view text(value);
    if (text.size() >= kPathLimit) return {};
    return text;
}

// The installation directory, read once and kept in the control block.
std::string_view messageRoot(gentcb *tcb) {
    if (tcb->tessaran_dir != nullptr) return tcb->tessaran_dir;
    const char *env = idx_ggetenv("RIRAVAROVIR", TSN_ENV_RIRAVAROVIR);
    const char *root = (env != nullptr && env[0] != '\0') ? env : Tes_DVals[TSN_ENV_RIRAVAROVIR].defval;
    char *copy = strdup(root);
    if (copy == nullptr) return root; // not kept: the next search reads it again
    tcb->tessaran_dir = copy;
    return copy;
}

// The message language: DBLANG, or LANG when DBLANG has no value and DBNLS asks for the system's locale.
std::string_view messageLanguage() {
    const char *dblang = idx_ggetenv("DBLANG", TSN_ENV_DBLANG);
    if (dblang != nullptr && dblang[0] != '\0') return usableSetting(dblang);
    const int nls = DBNLSset();
    if (nls == 1 || nls == 2) return usableSetting(idx_ggetenv("LANG", TSN_ENV_LANG));
    return {};
}

// The locale library's message directory name of spec (ll_tt/XXXX), or empty when it has none.
std::string messageDirName(std::string_view spec) {
    if (spec.empty()) return {};
    const std::string specText(spec);
    gl_locale_obj holder{};
    char name[64] = {};
    if (gl_lc_spec2msg_dname(&holder, specText.c_str(), name, nullptr, nullptr) != 0) return {};
    name[sizeof name - 1] = '\0';
    return name;
}

// Builds root/level/.../leaf; empty when an ingredient is missing or the path is too long.
std::string candidatePath(std::string_view root, std::initializer_list<std::string_view> levels,
                          std::string_view leaf) {
    std::string path(root);
    if (path.empty() || path.back() != '/') path += '/';
    for (std::string_view level : levels) {
        if (level.empty()) return {};
        path += level;
        path += '/';
    }
    path += leaf;
    if (path.size() >= kPathLimit) return {};
    return path;
}

} // namespace

char *rmsgfname_rir(gentcb *tcb, const char *leaf, const char *locale) {
    const std::string_view root = messageRoot(tcb);
    const std::string_view leafName(leaf);
    if (root.size() + leafName.size() + kLevelRoom >= kPathLimit) return nullptr;

    // A caller's locale replaces both the message language and CLIENT_LOCALE.
    std::string_view language;
    std::string_view searchLocale;
    if (locale != nullptr) {
        searchLocale = usableSetting(locale);
    } else {
        language = messageLanguage();
        searchLocale = usableSetting(idx_ggetenv("CLIENT_LOCALE", TSN_ENV_CLIENT_LOCALE));
    }
    const std::string languageDir = messageDirName(language);
    const std::string localeDir = messageDirName(searchLocale);

    const std::string candidates[] = {
        candidatePath(root, {"msg", language}, leafName),
        candidatePath(root, {language}, leafName),
        candidatePath(root, {"msg", languageDir}, leafName),
        candidatePath(root, {"msg", localeDir}, leafName),
        candidatePath(root, {"msg", searchLocale}, leafName),
        candidatePath(root, {"msg", "en_us", "0333"}, leafName),
        candidatePath(root, {"msg", kEnglishLocale}, leafName),
        candidatePath(root, {"msg"}, leafName),
        candidatePath(root, {"msg", "english"}, leafName),
    };
    for (const std::string &path : candidates) {
        if (path.empty() || !_ofreadable(path.c_str())) continue;
        std::memcpy(tcb->msg_path, path.c_str(), path.size() + 1);
        errno = 0;
        return tcb->msg_path;
    }
    tcb->msg_path[0] = '\0';
    return tcb->msg_path;
}
