// localenames_rewrite.cpp: the exported rewrites between the forms of a locale spec: normalised
// (ll_TT.number), short (one locale spec for all categories), long (one entry per category), one
// category's locale spec out of a list, and a list of locale file names back into locale specs.
// No code of the client calls them; the library offers them to its users.

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "zodado/services/extfunc.h"
#include "zodado/locale/lcoformat.h"
#include "zodado/names/localenames_internal.h"
#include "zodado/services/libsvc.h"
#include "zodado/names/registry.h"

namespace gl::spec {
namespace {

// Rewrites locale specs between their plain, normalised and per-category forms, and turns lists of
// locale file names back into specs. parseLoose and parseList judge form alone and return views
// into the caller's text, while normalised and numberOf ask the registry about code sets. The
// exported functions finish all checks and build the result in a std::string before store copies
// it out, so a failed call leaves out unchanged. fail stores the error, 7 for bad form or 15 for a
// locale file that cannot be opened, and returns -1.
constexpr int kErrMalformed = 7;
constexpr int kErrMissingFile = 15;
constexpr int kModifierMax = 4;
constexpr size_t kPathMax = 1024;
constexpr size_t kFileListMax = 310;
// The categories in the order of the long form.
constexpr std::array<std::string_view, 6> kLongOrder = {"GL_CTYPE",    "GL_COLLATE", "GL_NUMERIC",
                                                        "GL_MONETARY", "GL_TIME",    "GL_MESSAGES"};

// A locale spec ll_TT[.codeset][@modifier] taken by its form only.
struct LooseSpec {
    // The four views point into the text that was parsed, so that text must outlive the struct.
    std::string_view text; // the whole locale spec
    std::string_view langTerr;
    std::string_view codeset; // empty when not given
    std::string_view modifier;
};

// Reads a loose locale spec at the start of text; its length, or 0.
size_t parseLoose(std::string_view text, LooseSpec *spec, bool limitLengths)
{
    // The size test guards the five fixed places, and the views below are filled only past this
    // check.
    if (text.size() < 5 || !isLetter(text[0]) || !isLetter(text[1]) || text[2] != '_' || !isLetter(text[3]) ||
        !isLetter(text[4]))
        return 0;
    size_t i = 5;
    spec->langTerr = text.substr(0, 5);
    spec->codeset = {};
    spec->modifier = {};
    if (i < text.size() && text[i] == '.') {
        const size_t start = ++i;
        while (i < text.size() && isNameChar(text[i]) && text[i] != '@')
            ++i;
        // A dot must be followed by a name, so "en_US." is refused although "en_US" alone is
        // accepted. The length limit applies only when the caller asks for it.
        if (i == start || text[start] == '#' || (limitLengths && i - start > GL_REGISTRY_NAME_MAX))
            return 0;
        spec->codeset = text.substr(start, i - start);
    }
    // A bare '@' is accepted: the modifier stays empty, but the '@' is still part of text.
    if (i < text.size() && text[i] == '@') {
        const size_t start = ++i;
        while (i < text.size() && (isLetter(text[i]) || isDigit(text[i])))
            ++i;
        if (limitLengths && i - start > kModifierMax)
            return 0;
        spec->modifier = text.substr(start, i - start);
    }
    // Only the part read is kept; what follows it is for the caller to judge through the returned
    // length.
    spec->text = text.substr(0, i);
    return i;
}

// One category of a parsed list, in the order of the input. index - 1 is its row in kKeywords, and
// the views point into the parsed text.
struct Entry {
    int index; // 1..6
    std::string_view keyword;
    LooseSpec spec;
    bool separated; // followed by " ; "
};

// Reads a category list by its form: each keyword at most once, " = ", a loose locale spec, then " ; "
// or the end. False for anything else, a plain locale spec included.
bool parseList(std::string_view text, std::vector<Entry> *entries, bool limitLengths)
{
    // Slot 0 stays unused because keywordAt counts from 1. Since duplicates are refused, a list of
    // six entries names each category exactly once, which is what allSix relies on.
    bool seen[std::size(kKeywords) + 1] = {};
    entries->clear();
    while (!text.empty()) {
        size_t keyLength = 0;
        const int index = keywordAt(text, &keyLength);
        if (index == 0 || seen[index])
            return false;
        seen[index] = true;
        Entry entry{index, text.substr(0, keyLength), {}, false};
        text.remove_prefix(keyLength);
        if (text.substr(0, kEquals.size()) != kEquals)
            return false;
        text.remove_prefix(kEquals.size());
        const size_t used = parseLoose(text, &entry.spec, limitLengths);
        if (used == 0)
            return false;
        text.remove_prefix(used);
        // Text left over must begin with the separator. One after the last entry is allowed,
        // because it leaves nothing and the loop ends.
        if (!text.empty()) {
            if (text.substr(0, kSeparator.size()) != kSeparator)
                return false;
            text.remove_prefix(kSeparator.size());
            entry.separated = true;
        }
        entries->push_back(entry);
    }
    // An empty text never enters the loop and is refused here.
    return !entries->empty();
}

std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        c = lower(c);
    return out;
}

// Compares lowered copies, so only ASCII letters are matched without regard to case.
bool sameIgnoringCase(std::string_view a, std::string_view b) { return lowered(a) == lowered(b); }

// The code-set number of a loose locale spec's code set; GL_CS_UNKNOWN when it has none or it is unknown.
unsigned short numberOf(gl_locale_obj *loc, const LooseSpec &spec, const char *registry)
{
    if (spec.codeset.empty())
        return GL_CS_UNKNOWN;
    // The view is not terminated where the name ends, so a std::string copy supplies the NUL for
    // the look-up.
    return gl_cs_name2cs_num(loc, std::string(spec.codeset).c_str(), registry);
}

int fail(gl_locale_obj *loc, int error = kErrMalformed)
{
    setError(loc, error);
    return -1;
}

// Copies the NUL too, so out needs text.size() + 1 bytes.
void store(char *out, const std::string &text) { std::memcpy(out, text.c_str(), text.size() + 1); }

// Reads at most limit bytes and copies nothing. The view may end without a NUL, so it must not be
// handed on as a C string.
std::string_view bounded(const char *text, size_t limit) { return std::string_view(text, strnlen(text, limit)); }

// The normalised form of a plain locale spec that must fill text; empty on failure.
std::string normalised(gl_locale_obj *loc, std::string_view text, const char *registry, unsigned short *number)
{
    // The file name is thrown away; parseSpec is called for its checks and the code-set number.
    std::string fileName;
    const size_t used = parseSpec(loc, text, fileName, number, registry);
    if (used == 0 || used != text.size())
        return {};
    LooseSpec spec;
    // A second reading by form, because parseSpec does not give the modifier back on its own.
    parseLoose(text, &spec, true);
    // Language goes to lower case, territory to upper, and the code-set name gives way to its
    // decimal number, while the modifier keeps its case: "EN_us.819@Euro", found as 819, becomes
    // "en_US.819@Euro".
    std::string out{lower(text[0]), lower(text[1]), '_', upper(text[3]), upper(text[4]), '.'};
    out += std::to_string(*number);
    if (!spec.modifier.empty())
        out.append("@").append(spec.modifier);
    return out;
}

// Six entries, one per category.
bool allSix(const std::vector<Entry> &entries) { return entries.size() == std::size(kKeywords); }

} // namespace
} // namespace gl::spec

using namespace gl::spec;

extern "C" {

int _gl_lc_short_spec2lc_short_norm(gl_locale_obj *loc, const char *spec, char *out, const char *registry)
{
    unsigned short number = GL_CS_UNKNOWN;
    if (spec == nullptr || out == nullptr)
        return fail(loc);
    const std::string norm = normalised(loc, bounded(spec, kSpecMax), registry, &number);
    // An empty string can only mean failure, since a success holds at least "ll_TT." and a number.
    if (norm.empty())
        return fail(loc);
    store(out, norm);
    return 0;
}

int gl_lc_spec2lc_norm(gl_locale_obj *loc, const char *spec, char *out, const char *registry)
{
    if (spec == nullptr || out == nullptr)
        return fail(loc);
    const std::string_view text = bounded(spec, kSpecMax);
    size_t keyLength = 0;
    // A text that does not start with a keyword is taken as one plain locale spec.
    if (keywordAt(text, &keyLength) == 0)
        return _gl_lc_short_spec2lc_short_norm(loc, spec, out, registry);
    std::vector<Entry> entries;
    if (!parseList(text, &entries, true) || !allSix(entries))
        return fail(loc);
    std::string result;
    unsigned short first = GL_CS_UNKNOWN;
    for (const Entry &e : entries) {
        unsigned short number = GL_CS_UNKNOWN;
        const std::string norm = normalised(loc, e.spec.text, registry, &number);
        // first keeps GL_CS_UNKNOWN only until the first entry is done, because parseSpec refuses
        // an unknown code set. From then on each number must equal it.
        if (norm.empty() || (first != GL_CS_UNKNOWN && number != first))
            return fail(loc);
        first = number;
        // The entries keep the order of the input, and each gets a separator, the last one
        // included.
        result.append(e.keyword).append(kEquals).append(norm).append(kSeparator);
    }
    store(out, result);
    return 0;
}

int gl_lc_short2lc_long(gl_locale_obj *loc, const char *spec, char *out, const char *registry)
{
    if (spec == nullptr || out == nullptr)
        return fail(loc);
    const std::string_view text = bounded(spec, kSpecMax);
    LooseSpec parsed;
    // The locale spec must fill the text, so anything trailing it is refused, a list entry's " ; "
    // included.
    if (parseLoose(text, &parsed, true) != text.size())
        return fail(loc);
    // The code set may be left out, but one that is given must be known to the registry.
    if (!parsed.codeset.empty() && numberOf(loc, parsed, registry) == GL_CS_UNKNOWN)
        return fail(loc);
    std::string result;
    for (std::string_view keyword : kLongOrder) {
        // Separators stand only between entries, so the long form does not end with one, unlike
        // the list gl_lc_spec2lc_norm writes.
        if (!result.empty())
            result.append(kSeparator);
        // The code set and modifier are lowered along with the rest but otherwise kept as written:
        // "en_US.819" gives "GL_CTYPE = en_us.819" and five more entries alike.
        result.append(keyword).append(kEquals).append(lowered(text));
    }
    store(out, result);
    return 0;
}

int gl_is_lc_spec(gl_locale_obj *loc, const char *text)
{
    std::vector<Entry> entries;
    // A check of form alone: no registry is asked, lengths of names and modifiers are not limited,
    // and fewer than six categories will do. A plain locale spec is refused.
    if (text == nullptr || !parseList(bounded(text, kSpecMax), &entries, false))
        return fail(loc);
    return 0;
}

int gl_lc_spec2lc_short(gl_locale_obj *loc, const char *spec, char *out, const char *registry)
{
    std::vector<Entry> entries;
    if (spec == nullptr || out == nullptr || !parseList(bounded(spec, kSpecMax), &entries, true) || !allSix(entries))
        return fail(loc);
    // One short spec can stand for the list only if all six entries agree, apart from case.
    for (const Entry &e : entries) {
        if (!sameIgnoringCase(e.spec.text, entries[0].spec.text))
            return fail(loc);
    }
    // Asking about the first entry is enough, since the others were just found equal to it. A list
    // whose entries have no code set passes without a look-up.
    if (!entries[0].spec.codeset.empty() && numberOf(loc, entries[0].spec, registry) == GL_CS_UNKNOWN)
        return fail(loc);
    store(out, lowered(entries[0].spec.text));
    return 0;
}

int gl_lc_spec2category(gl_locale_obj *loc, const char *spec, int category, char *out, const char *registry)
{
    // A category out of range returns 0 before the pointers are looked at, and out is not written.
    if (category < GL_LC_CTYPE || category > GL_LC_MESSAGES)
        return 0;
    std::vector<Entry> entries;
    if (spec == nullptr || out == nullptr || !parseList(bounded(spec, kSpecMax), &entries, true) || !allSix(entries))
        return fail(loc);
    unsigned short first = GL_CS_UNKNOWN;
    const Entry *wanted = nullptr;
    for (const Entry &e : entries) {
        const unsigned short number = numberOf(loc, e.spec, registry);
        // numberOf also gives GL_CS_UNKNOWN for an entry without a code set, so here each of the
        // six must name a known one, and all must name the same.
        if (number == GL_CS_UNKNOWN || (first != GL_CS_UNKNOWN && number != first))
            return fail(loc);
        first = number;
        // The list index is not the category: GL_TIME has index 3 but category 6, so the match
        // goes through the table. With all six keywords in the list, each category from 2 to 7 is
        // found. The pointer stays good because entries no longer changes.
        if (kKeywords[e.index - 1].category == category)
            wanted = &e;
    }
    // Only language and territory are lowered; code set and modifier are copied as the entry has
    // them, so a code-set name is not turned into its number.
    std::string result = lowered(wanted->spec.langTerr);
    result.append(".").append(wanted->spec.codeset);
    if (!wanted->spec.modifier.empty())
        result.append("@").append(wanted->spec.modifier);
    store(out, result);
    return 0;
}

int gl_lc_fname2lc_spec(gl_locale_obj *loc, const char *list, char *out, const char *dir)
{
    if (list == nullptr || out == nullptr)
        return fail(loc);
    const std::string_view text = bounded(list, kFileListMax);
    // Entries "KEY = ll_tt/XXXXmod.lco": split by the separators, the file names taken as they stand.
    struct FileEntry {
        std::string_view keyword;
        std::string_view name;
        bool separated;
    };
    std::vector<FileEntry> entries;
    bool seen[std::size(kKeywords) + 1] = {};
    // The entries are views into the caller's list and are only cut apart here; the form of the
    // names is checked in the last loop.
    for (std::string_view rest = text; !rest.empty();) {
        size_t keyLength = 0;
        const int index = keywordAt(rest, &keyLength);
        // keyLength cannot exceed the size of rest after a match, so this substr cannot throw. The
        // test of index comes first for that reason.
        if (index == 0 || seen[index] || rest.substr(keyLength, kEquals.size()) != kEquals)
            return fail(loc);
        seen[index] = true;
        FileEntry entry{rest.substr(0, keyLength), {}, false};
        rest.remove_prefix(keyLength + kEquals.size());
        // Without a further separator find gives npos, so the name takes all that is left and rest
        // becomes empty, which ends the loop.
        const size_t end = rest.find(kSeparator);
        entry.name = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + kSeparator.size());
        entry.separated = end != std::string_view::npos;
        entries.push_back(entry);
    }
    // Duplicates were refused above, so six entries means that every category is there.
    if (entries.size() != std::size(kKeywords))
        return fail(loc);
    // Each file is opened only to see that it exists. All are tried before a name is taken apart,
    // so a missing file is reported as 15 even where a name is malformed too.
    for (const FileEntry &e : entries) {
        const std::string name(e.name);
        FILE *file = nullptr;
        if (dir != nullptr) {
            const std::string path = std::string(dir) + "/" + name;
            // The longest path accepted has 1023 characters, which leaves room for a NUL within
            // kPathMax.
            if (path.size() >= kPathMax)
                return fail(loc, kErrMissingFile);
            file = _gl_ext_fopen(path.c_str(), "r");
        } else {
            file = gl_path_search(loc, name.c_str(), GL_LCO_SUBDIR, GL_LCO_VERSION);
        }
        if (file == nullptr)
            return fail(loc, kErrMissingFile);
        _gl_ext_fclose(file);
    }
    std::string result;
    for (const FileEntry &e : entries) {
        // The sizes cover the most that gl_lc_fname2lc_pieces writes: 6 bytes for ll_TT, 6 for a
        // number up to 65535 and 5 for the modifier, NULs included.
        char langTerr[6];
        char codeset[8];
        char modifier[8];
        const std::string name(e.name);
        // gl_lc_fname2lc_pieces does not look past the modifier, so the extension is checked here.
        // The size test stands before compare to keep size() - 4 from wrapping.
        if (gl_lc_fname2lc_pieces(loc, name.c_str(), langTerr, codeset, modifier) != 0 ||
            name.size() < 4 || name.compare(name.size() - 4, 4, GL_LCO_EXTENSION) != 0)
            return fail(loc);
        // The pieces come back with the territory in upper case and are lowered again:
        // "de_de/0333euro.lco" gives "de_de.819@euro".
        result.append(e.keyword).append(kEquals).append(lowered(langTerr)).append(".").append(codeset);
        if (modifier[0] != '\0')
            result.append("@").append(modifier);
        // The separators follow the input, so the result ends with one only if the list did.
        if (e.separated)
            result.append(kSeparator);
    }
    store(out, result);
    return 0;
}

} // extern "C"
