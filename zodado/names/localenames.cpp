// localenames.cpp: locale specs and the file names made from them.
//
// A plain locale spec is ll_TT.codeset[@modifier]; a category list is a run of entries
// "KEYWORD = spec ; ". Each plain locale spec becomes the name of its locale object file,
// ll_tt/XXXXmod.lco, with XXXX the code-set number in four lower-case hexadecimal digits. A directory
// put in front of a name is followed by the byte 0xFF, which the file search reads as '/' and which
// makes it open the path directly.

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "zodado/services/extfunc.h"
#include "zodado/gllocale.h"
#include "zodado/locale/lcoformat.h"
#include "zodado/names/localenames_internal.h"
#include "zodado/names/registry.h"

namespace gl::spec {
namespace {

// Turns locale specs and category lists into the names of locale object files, message directories
// and conversion files. keywordAt tells a list from a plain spec, parseSpec converts one spec, and
// rewrite applies it to a plain spec or to each entry of a list, whose entries must share one
// code-set number. The exported functions build their result in a std::string and copy it to the
// caller's buffer only once it is complete; no buffer size is passed, so the caller must provide
// enough room.
constexpr int kModifierMax = 4;
constexpr size_t kMsgDirLength = 10; // "ll_tt/XXXX"
constexpr char kCookie = '\xFF';
constexpr std::string_view kMessagesKey = "GL_MESSAGES = ";

} // namespace

void setError(gl_locale_obj *loc, int error)
{
    if (loc != nullptr)
        *_gl_ext_errno(loc) = error;
}

namespace {

void appendHex4(std::string &out, unsigned number)
{
    char digits[8];
    // The mask keeps the number to four digits, so 819 gives "0333" and the buffer has room to
    // spare.
    std::snprintf(digits, sizeof digits, "%04x", number & 0xFFFF);
    out.append(digits);
}

void appendDirectory(std::string &out, const char *dir)
{
    // A null or empty directory adds nothing, not even the separating byte, so the name is left
    // for the file search to place.
    if (dir != nullptr && dir[0] != '\0') {
        out.append(dir);
        out.push_back(kCookie);
    }
}

} // namespace

size_t parseSpec(gl_locale_obj *loc, std::string_view text, std::string &out, unsigned short *number,
                 const char *registry)
{
    // The size test comes first, so the six fixed places can be indexed without reading past the
    // view.
    if (text.size() < 6 || !isLetter(text[0]) || !isLetter(text[1]) || text[2] != '_' || !isLetter(text[3]) ||
        !isLetter(text[4]) || text[5] != '.')
        return 0;
    std::string name;
    size_t i = 6;
    if (i >= text.size() || !isNameChar(text[i]) || text[i] == '#')
        return 0;
    // A space is not a name character, so the " ; " after a list entry ends the name as '@' does.
    // A name over the limit is refused, not cut.
    for (; i < text.size() && isNameChar(text[i]) && text[i] != '@'; ++i) {
        if (name.size() >= GL_REGISTRY_NAME_MAX)
            return 0;
        name.push_back(text[i]);
    }
    const unsigned short found = gl_cs_name2cs_num(loc, name.c_str(), registry);
    if (found == GL_CS_UNKNOWN)
        return 0;
    std::string modifier;
    if (i < text.size() && text[i] == '@') {
        // A fifth letter or digit refuses the whole spec. An '@' with nothing after it is accepted
        // and gives an empty modifier.
        for (++i; i < text.size() && (isLetter(text[i]) || isDigit(text[i])); ++i) {
            if (static_cast<int>(modifier.size()) >= kModifierMax)
                return 0;
            modifier.push_back(text[i]);
        }
    }
    // Writing starts only after the last check, so a refused spec leaves out and *number as they
    // were. With 819 found for its code set, "De_DE.819@euro" appends "de_de/0333euro" and the
    // extension, and returns 14.
    out.push_back(lower(text[0]));
    out.push_back(lower(text[1]));
    out.push_back('_');
    out.push_back(lower(text[3]));
    out.push_back(lower(text[4]));
    out.push_back('/');
    appendHex4(out, found);
    out.append(modifier).append(GL_LCO_EXTENSION);
    *number = found;
    // The length read may be less than the size of text; a caller that wants the whole text taken
    // must compare the two.
    return i;
}

int keywordAt(std::string_view text, size_t *length)
{
    for (size_t k = 0; k < std::size(kKeywords); ++k) {
        // A keyword only has to lead the text; callers that need " = " after it check that
        // themselves. substr shortens itself to the text left, so a short text just fails to
        // match. *length is set only on a match.
        if (text.substr(0, kKeywords[k].text.size()) == kKeywords[k].text) {
            *length = kKeywords[k].text.size();
            return static_cast<int>(k) + 1;
        }
    }
    return 0;
}

namespace {

// How a category list is taken: whether it must end with " ; " (the number) or may end after a
// locale spec (the file names).
enum class ListEnd { Separator, Either };

// Rewrites a locale spec or category list into file names (into out) and finds their common code-set
// number; false on any fault of form, with error 7.
bool rewrite(gl_locale_obj *loc, const char *spec, const char *registry, const char *dir, ListEnd end,
             std::string &out, unsigned short *number)
{
    if (spec == nullptr) {
        setError(loc, 7);
        return false;
    }
    // strnlen keeps the read within kSpecMax bytes, so a longer input is judged by its first 285
    // bytes.
    std::string_view text(spec, strnlen(spec, kSpecMax));
    size_t keyLength = 0;
    if (keywordAt(text, &keyLength) == 0) {
        appendDirectory(out, dir);
        const size_t used = parseSpec(loc, text, out, number, registry);
        // Zero means no locale spec at all, a smaller length means something trails it; both are
        // refused.
        if (used == 0 || used != text.size()) {
            setError(loc, 7);
            return false;
        }
        return true;
    }
    // keywordAt numbers the keywords from 1, hence the extra slot. The marks refuse a category
    // that is named twice.
    bool seen[std::size(kKeywords) + 1] = {};
    bool first = true;
    while (!text.empty()) {
        const int index = keywordAt(text, &keyLength);
        if (index == 0 || seen[index]) {
            setError(loc, 7);
            return false;
        }
        seen[index] = true;
        out.append(text.substr(0, keyLength));
        text.remove_prefix(keyLength);
        if (text.substr(0, kEquals.size()) != kEquals) {
            setError(loc, 7);
            return false;
        }
        out.append(kEquals);
        text.remove_prefix(kEquals.size());
        appendDirectory(out, dir);
        unsigned short entryNumber = GL_CS_UNKNOWN;
        const size_t used = parseSpec(loc, text, out, &entryNumber, registry);
        // The first entry sets the common number and each later one must repeat it. On a refusal
        // here out and *number may already hold earlier entries, so callers must drop them when
        // the result is false.
        if (used == 0 || (!first && entryNumber != *number)) {
            setError(loc, 7);
            return false;
        }
        *number = entryNumber;
        first = false;
        text.remove_prefix(used);
        // With ListEnd::Separator an entry at the end of the text goes on to the next test and
        // fails it for want of " ; ". A closing separator is accepted in both modes, since it
        // empties the text and ends the loop.
        if (text.empty() && end == ListEnd::Either)
            break;
        if (text.substr(0, kSeparator.size()) != kSeparator) {
            setError(loc, 7);
            return false;
        }
        out.append(kSeparator);
        text.remove_prefix(kSeparator.size());
    }
    return true;
}

} // namespace
} // namespace gl::spec

using namespace gl::spec;

extern "C" {

int _gl_is_category(const char *text, int *length)
{
    if (text == nullptr)
        return 0;
    size_t keyLength = 0;
    const int index = keywordAt(std::string_view(text, strnlen(text, kSpecMax)), &keyLength);
    // Left unset when no keyword matches, so the caller must look at the result first.
    if (index != 0 && length != nullptr)
        *length = static_cast<int>(keyLength);
    return index;
}

int _gl_is_xopen_spec(gl_locale_obj *loc, const char **text, char **out, unsigned short *number,
                      const char *registry)
{
    if (text == nullptr || *text == nullptr || out == nullptr || *out == nullptr)
        return 0;
    std::string name;
    unsigned short found = GL_CS_UNKNOWN;
    const size_t used = parseSpec(loc, std::string_view(*text, strnlen(*text, kSpecMax)), name, &found, registry);
    if (used == 0)
        return 0;
    // name is copied without its NUL, then both cursors move: *out to the new NUL, so that a next
    // call appends there, and *text to the first character not read. On a return of 0 neither has
    // moved.
    std::memcpy(*out, name.data(), name.size());
    *out += name.size();
    **out = '\0';
    *text += used;
    if (number != nullptr)
        *number = found;
    return 1;
}

unsigned short gl_lc_spec2cs_num(gl_locale_obj *loc, const char *spec, const char *registry)
{
    if (spec == nullptr) {
        setError(loc, 7);
        return GL_CS_UNKNOWN;
    }
    // A copy, because the name look-up below needs a NUL where the input was cut at kSpecMax.
    const std::string text(spec, strnlen(spec, kSpecMax));
    size_t keyLength = 0;
    if (keywordAt(text, &keyLength) == 0) {
        std::string name;
        unsigned short number = GL_CS_UNKNOWN;
        const size_t used = parseSpec(loc, text, name, &number, registry);
        if (used != 0 && used == text.size())
            return number;
        // A bare code-set name ("utf8", "819") is a locale spec of its own.
        return gl_cs_name2cs_num(loc, text.c_str() + used, registry);
    }
    std::string names;
    unsigned short number = GL_CS_UNKNOWN;
    // A list must close with " ; " here, whereas gl_lc_spec2lc_fname also takes one whose last
    // entry has none. The rewritten names are dropped; only the common number is wanted.
    if (!rewrite(loc, text.c_str(), registry, nullptr, ListEnd::Separator, names, &number))
        return GL_CS_UNKNOWN;
    return number;
}

int gl_lc_spec2lc_fname(gl_locale_obj *loc, const char *spec, char *out, const char *registry, const char *dir)
{
    if (out == nullptr) {
        setError(loc, 7);
        return -1;
    }
    std::string names;
    unsigned short number = GL_CS_UNKNOWN;
    // rewrite stores the error itself, and out stays untouched on failure.
    if (!rewrite(loc, spec, registry, dir, ListEnd::Either, names, &number))
        return -1;
    std::memcpy(out, names.c_str(), names.size() + 1);
    return 0;
}

int gl_lc_spec2msg_dname(gl_locale_obj *loc, const char *spec, char *out, const char *registry, const char *dir)
{
    if (out == nullptr) {
        setError(loc, 7);
        return -1;
    }
    std::string names;
    unsigned short number = GL_CS_UNKNOWN;
    if (!rewrite(loc, spec, registry, dir, ListEnd::Either, names, &number))
        return -1;
    size_t start = 0;
    size_t keyLength = 0;
    if (keywordAt(names, &keyLength) != 0) {
        // In a rewritten list the directory is that of the GL_MESSAGES entry, wherever it stands;
        // a list without one is refused. A plain spec has only one name, so start stays 0.
        start = names.find(kMessagesKey);
        if (start == std::string::npos) {
            setError(loc, 7);
            return -1;
        }
        start += kMessagesKey.size();
    }
    // Ten characters leave out the modifier and extension: with no dir given, "de_de/0333euro.lco"
    // yields "de_de/0333".
    const std::string dname = names.substr(start, kMsgDirLength);
    std::memcpy(out, dname.c_str(), dname.size() + 1);
    return 0;
}

void gl_cs_nums2cv_fname(gl_locale_obj *loc, unsigned short first, unsigned short second, char *out,
                         const char *dir)
{
    if (out == nullptr)
        return;
    std::string name;
    appendDirectory(name, dir);
    // Both numbers take four digits, so their order and border are fixed: 819 and 1208 give
    // "033304b8.cvo".
    appendHex4(name, first);
    appendHex4(name, second);
    name.append(".cvo");
    std::memcpy(out, name.c_str(), name.size() + 1);
}

} // extern "C"
