// locload.cpp: filling a locale object with categories: the whole locale from "default.lco", one or
// all six categories from a spec, the environment or the search path, the code-set check after a load,
// and categories shared between objects.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "zodado/codetables/codetable.h"
#include "zodado/services/extfunc.h"
#include "zodado/glu/glubridge.h"
#include "zodado/locale/lcoread.h"
#include "zodado/locale/lcoread_internal.h"
#include "zodado/services/libsvc.h"
#include "zodado/locale/locobj_internal.h"
#include "zodado/names/registry.h"
#include "zodado/names/registry_memo.h"

namespace {

constexpr int kAnswerBytes = 311;
constexpr int kSpecMax = 311;
constexpr const char kDefaultFile[] = "default.lco";
constexpr const char kNative[] = "native";
constexpr const char kSubdir[] = "lc";
constexpr const char kVersion[] = "11";
constexpr int kWholeDirMax = 127 - 11;

enum : int {
    kErrNoMemory = 3,
    kErrNameTooLong = 8,
    kErrBadArgument = 9,
    kErrCodeSets = 12,
    kErrSourceEmpty = 18,
    kErrTargetLoaded = 19,
    kErrLoadFailed = 55,
};

int &errorOf(gl_locale_obj *loc) { return *_gl_ext_errno(loc); }

const char *keyOf(int category) { return category_params[category]; }

void copyName(char (&field)[GL_LC_NAME_MAX + 1], const char *name)
{
    std::strncpy(field, name, GL_LC_NAME_MAX);
    field[GL_LC_NAME_MAX] = '\0';
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The value a spec gives a category: after "<key> =" up to the next blank (at most 32 characters), or
// the whole spec when the key does not occur. A key with no '=' after it gives an empty value.
std::string valueInSpec(const char *spec, int category)
{
    const char *key = std::strstr(spec, keyOf(category));
    if (key == nullptr)
        return spec;
    const char *equals = std::strchr(key, '=');
    if (equals == nullptr)
        return {};
    const char *p = equals + 1;
    while (*p != '\0' && isBlank(*p))
        ++p;
    std::string value;
    while (*p != '\0' && !isBlank(*p) && value.size() < GL_LC_NAME_MAX)
        value.push_back(*p++);
    return value;
}

// The value the environment gives a category: GL_ALL, GL_<category>, GL_LANG, else "default.lco".
const char *valueInEnvironment(int category)
{
    for (const char *name : {"GL_ALL", keyOf(category), "GL_LANG"}) {
        if (const char *value = _gl_get_env_var(name))
            return value;
    }
    return kDefaultFile;
}

FILE *openCategoryFile(gl_locale_obj *loc, const char *name, const char *dir)
{
    if (dir != nullptr) {
        const std::string path = std::string(dir) + "/" + name;
        return gl_open_file(loc, path.c_str());
    }
    return gl_path_search(loc, name, kSubdir, kVersion);
}

int readCategory(gl_locale_obj *loc, int category, FILE *file)
{
    gl_free_category(loc, category);
    gl_make_null_category(loc, category);
    int kept = 0;
    const int result = read_one_category_deferred(loc, category, file, &kept);
    if (kept == 0)
        _gl_ext_fclose(file);
    return result;
}

// The file of a load's last category, kept open with what its header said while the load's next
// categories name the same file, so that a locale set from one file opens it, searches the path for it
// and reads its header once or twice rather than six times. Only while the readers are the plain ones
// (which seek in the file as it is) and no log wants each search's lines; a file that LC_COLLATE keeps
// for its first use is the object's, and the next category opens its own.
class LoadFile {
  public:
    explicit LoadFile(const char *dir)
        : dir_(dir), shared_(_gl_file_reading_plain() != 0 && gl_messages_wanted() == 0)
    {
    }
    ~LoadFile() { close(); }
    LoadFile(const LoadFile &) = delete;
    LoadFile &operator=(const LoadFile &) = delete;

    // Reads category from the file named name: the kept one, whose section is searched from the end of its
    // header, or one opened now; 1 when it cannot be opened (the error set by the search).
    int read(gl_locale_obj *loc, int category, const std::string &name)
    {
        if (file_ == nullptr || name != name_) {
            close();
            file_ = openCategoryFile(loc, name.c_str(), dir_);
            if (file_ == nullptr)
                return 1;
            name_ = name;
            header_ = gl::lco::FileHeader{};
        }
        gl_free_category(loc, category);
        gl_make_null_category(loc, category);
        int kept = 0;
        const int result = gl::lco::readCategoryOfLoad(loc, category, file_, &header_, &kept);
        if (kept != 0)
            file_ = nullptr;
        else if (result != 0 || !shared_ || header_.body < 0)
            close();
        return result;
    }

  private:
    void close()
    {
        if (file_ != nullptr)
            _gl_ext_fclose(file_);
        file_ = nullptr;
    }

    const char *dir_;
    const bool shared_;
    std::string name_;
    FILE *file_ = nullptr;
    gl::lco::FileHeader header_;
};

int load_native_category(gl_locale_obj *loc, int category, std::string &name, const char *dir)
{
    name = kNative;
    FILE *file = dir != nullptr ? openCategoryFile(loc, kNative, dir) : gl_path_search(loc, kDefaultFile, kSubdir, kVersion);
    if (file == nullptr)
        return 1;
    return readCategory(loc, category, file);
}

int load_category(gl_locale_obj *loc, int category, const char *spec, std::string &name, const char *dir,
                  LoadFile &files)
{
    std::string value;
    if (spec[0] != '\0') {
        value = valueInSpec(spec, category);
    } else {
        value = valueInEnvironment(category);
        if (value.size() > GL_LC_NAME_MAX) {
            errorOf(loc) = kErrNameTooLong;
            return 1;
        }
    }
    if (value == kNative)
        return load_native_category(loc, category, name, dir);
    name = value;
    if (value.empty())
        return 1;
    if (const int result = files.read(loc, category, value); result != 0)
        return result;
    return set_categories_glu(loc, category, name.c_str());
}

void query_locname(const gl_locale_obj *loc, int category, std::string &answer)
{
    answer.clear();
    if (category != GL_LC_ALL) {
        answer = loc->lc_name[category - 2];
        return;
    }
    for (int c = GL_LC_CTYPE; c <= GL_LC_MESSAGES; ++c)
        answer.append(keyOf(c)).append(" = ").append(loc->lc_name[c - 2]).append(" ; ");
}

// The answer buffer, taken before anything is loaded so that a lack of memory leaves the object as it
// was; NULL with error 3.
char *newAnswer(gl_locale_obj *loc)
{
    auto *buffer = static_cast<char *>(_gl_alloc_ptr(kAnswerBytes));
    if (buffer == nullptr)
        errorOf(loc) = kErrNoMemory;
    return buffer;
}

// Fills buffer with the names of category, cut to the buffer's size.
char *fillAnswer(gl_locale_obj *loc, int category, char *buffer)
{
    std::string answer;
    query_locname(loc, category, answer);
    const size_t n = std::min(answer.size(), static_cast<size_t>(kAnswerBytes - 1));
    std::memcpy(buffer, answer.data(), n);
    buffer[n] = '\0';
    return buffer;
}

// The categories whose code set must be LC_CTYPE's (LC_MESSAGES may name another).
constexpr int kComparedCategories[] = {GL_LC_COLLATE, GL_LC_NUMERIC, GL_LC_MONETARY, GL_LC_TIME};

int check_codesets(gl_locale_obj *loc)
{
    // Without LC_CTYPE there is no code set for the other categories to disagree with.
    if (loc->cs_name[GL_LC_CTYPE - 2][0] == '\0') {
        errorOf(loc) = 0;
        return 0;
    }
    // Categories that all name LC_CTYPE's code set agree with it whatever the registry gives that name, so
    // the registry is not read for them. The lookups would only have told a lack of memory while finding
    // the registry, or, with the error word already 3, a lookup that leaves it so: those take them still,
    // and so does a load with the log on, whose log shows each lookup.
    const auto sameAsCtype = [loc](int category) {
        return loc->cs_name[category - 2][0] == '\0' || _gl_same_cs_name(loc->cs_name[category - 2], loc->cs_name[0]);
    };
    if (errorOf(loc) != kErrNoMemory && gl_messages_wanted() == 0 &&
        std::all_of(std::begin(kComparedCategories), std::end(kComparedCategories), sameAsCtype)) {
        errorOf(loc) = 0;
        return 0;
    }
    const unsigned short ctype = gl_cs_name2cs_num(loc, loc->cs_name[0], nullptr);
    if (errorOf(loc) == kErrNoMemory)
        return -1;
    for (int category : kComparedCategories) {
        // A category not loaded yet has no code set to disagree with.
        if (loc->cs_name[category - 2][0] == '\0')
            continue;
        const unsigned short other = gl_cs_name2cs_num(loc, loc->cs_name[category - 2], nullptr);
        if (errorOf(loc) == kErrNoMemory)
            return -1;
        if (other != ctype) {
            errorOf(loc) = kErrCodeSets;
            return -1;
        }
    }
    errorOf(loc) = 0;
    return 0;
}

int update_locale(gl_locale_obj *loc)
{
    if (set_flags(loc) != 0)
        return -1;
    return check_codesets(loc);
}

// Each name is widened on its own: g++ 12 (-O1 and above) turned one loop over the byte and the wide
// arrays of a category into stores through a null-based address and then dropped every call to it.
void init_locale_info(gl_locale_obj *loc)
{
    for (int i = 0; i < GL_LC_CATEGORIES; ++i) {
        _gl_widen_name(loc->cs_name_w[i], loc->cs_name[i]);
        _gl_widen_name(loc->lc_name_w[i], loc->lc_name[i]);
    }
}

char *set_categories(gl_locale_obj *loc, int category, const char *spec, const char *dir)
{
    char *answer = newAnswer(loc);
    if (answer == nullptr)
        return nullptr;
    const bool known = category >= GL_LC_ALL && category <= GL_LC_MESSAGES;
    if (!known || (spec != nullptr && std::strlen(spec) > kSpecMax)) {
        _gl_free_ptr(answer);
        errorOf(loc) = kErrBadArgument;
        return nullptr;
    }
    if (spec == nullptr)
        return fillAnswer(loc, category, answer);
    const int first = category == GL_LC_ALL ? GL_LC_CTYPE : category;
    const int last = category == GL_LC_ALL ? GL_LC_MESSAGES : category;
    // The categories' code sets are checked against one reading of the registry.
    const gl::registry::ReadingPerLoad oneRegistryReading;
    LoadFile files(dir);
    for (int c = first; c <= last; ++c) {
        std::string name;
        if (load_category(loc, c, spec, name, dir, files) != 0) {
            _gl_free_ptr(answer);
            if (errorOf(loc) == 0)
                errorOf(loc) = kErrLoadFailed;
            // The categories read before the failure stay: the entry points follow them.
            const int error = errorOf(loc);
            set_flags(loc);
            errorOf(loc) = error;
            return nullptr;
        }
        copyName(loc->lc_name[c - 2], name.c_str());
    }
    update_locale(loc);
    init_locale_info(loc);
    return fillAnswer(loc, category, answer);
}

// Starts the plug-in bridge (nothing to do when it is started or not wanted): false when it fails.
bool startBridge(gl_locale_obj *loc) { return gl_init_glu(loc) == 0; }

bool invalid_copy(gl_locale_obj *dst, const gl_locale_obj *src, int first, int last)
{
    for (int c = first; c <= last; ++c) {
        if (src->lc_name[c - 2][0] == '\0' || src->cs_name[c - 2][0] == '\0') {
            errorOf(dst) = kErrSourceEmpty;
            return true;
        }
        if (dst->lc_name[c - 2][0] != '\0' || dst->cs_name[c - 2][0] != '\0') {
            errorOf(dst) = kErrTargetLoaded;
            return true;
        }
    }
    return false;
}

void copyTime(gl_locale_obj *dst, const gl_locale_obj *src)
{
    dst->calendar = src->calendar;
    for (int i = 0; i < 7; ++i) {
        dst->abday[i] = src->abday[i];
        dst->abday_w[i] = src->abday_w[i];
        dst->day[i] = src->day[i];
        dst->day_w[i] = src->day_w[i];
    }
    dst->abmon = src->abmon;
    dst->abmon_w = src->abmon_w;
    dst->abmon_count = src->abmon_count;
    dst->mon = src->mon;
    dst->mon_w = src->mon_w;
    dst->mon_count = src->mon_count;
    dst->am = src->am;
    dst->pm = src->pm;
    dst->am_w = src->am_w;
    dst->pm_w = src->pm_w;
    dst->alt_digits = src->alt_digits;
    dst->alt_digits_w = src->alt_digits_w;
    dst->alt_digit_count = src->alt_digit_count;
    dst->abday_cache = src->abday_cache;
    dst->day_cache = src->day_cache;
    dst->abmon_cache = src->abmon_cache;
    dst->mon_cache = src->mon_cache;
    dst->era_alt_name_cache = src->era_alt_name_cache;
    dst->era_name_cache = src->era_name_cache;
    dst->alt_digits_cache = src->alt_digits_cache;
    dst->ampm_cache = src->ampm_cache;
    dst->d_fmt = src->d_fmt;
    dst->d_t_fmt = src->d_t_fmt;
    dst->t_fmt = src->t_fmt;
    dst->t_fmt_ampm = src->t_fmt_ampm;
    dst->era_d_fmt = src->era_d_fmt;
    dst->era_d_t_fmt = src->era_d_t_fmt;
    dst->era_t_fmt = src->era_t_fmt;
    dst->d_fmt_w = src->d_fmt_w;
    dst->d_t_fmt_w = src->d_t_fmt_w;
    dst->t_fmt_w = src->t_fmt_w;
    dst->t_fmt_ampm_w = src->t_fmt_ampm_w;
    dst->era_d_fmt_w = src->era_d_fmt_w;
    dst->era_d_t_fmt_w = src->era_d_t_fmt_w;
    dst->era_t_fmt_w = src->era_t_fmt_w;
    dst->era = src->era;
    dst->era_count = src->era_count;
    // The parsed eras stay the source's own: the copy has none rather than entries it does not own.
    dst->era_entries = nullptr;
    dst->era_joined = src->era_joined;
    dst->era_joined_w = src->era_joined_w;
    dst->alt_digits_joined = src->alt_digits_joined;
    dst->alt_digits_joined_w = src->alt_digits_joined_w;
    // The block of wide copies stays the source's, as the parsed eras do.
    dst->time_wide = nullptr;
    // The strings as read are shared, their block with them.
    dst->time_text = src->time_text;
}

void copyCollation(gl_locale_obj *dst, const gl_locale_obj *src)
{
    dst->coll_multi = src->coll_multi;
    dst->pass_count = src->pass_count;
    dst->max_row = src->max_row;
    dst->exp_count = src->exp_count;
    dst->elem_count = src->elem_count;
    dst->max_weight = src->max_weight;
    for (int p = 0; p < 8; ++p) {
        dst->pass_flags[p] = src->pass_flags[p];
        dst->weights[p] = src->weights[p];
        dst->exp_candidates[p] = src->exp_candidates[p];
    }
    dst->expansions = src->expansions;
    dst->elements = src->elements;
    dst->coll_codepoint_order = src->coll_codepoint_order;
    dst->elem_candidates = src->elem_candidates;
    dst->coll_type = src->coll_type;
    dst->coll_ignore_strings = src->coll_ignore_strings;
    dst->coll_equiv_pairs = src->coll_equiv_pairs;
}

void copy_category(gl_locale_obj *dst, gl_locale_obj *src, int category)
{
    gl_free_category(dst, category);
    switch (category) {
    case GL_LC_CTYPE:
        dst->ctype_multi = src->ctype_multi;
        dst->class_count = src->class_count;
        dst->classes = src->classes;
        dst->case_multi = src->case_multi;
        dst->case_pairs = src->case_pairs;
        dst->case_pair_count = src->case_pair_count;
        break;
    case GL_LC_COLLATE:
        copyCollation(dst, src);
        break;
    case GL_LC_NUMERIC:
        _gl_copy_numeric(dst, src);
        free_glconv_numeric(dst);
        load_glconv_numeric(dst);
        break;
    case GL_LC_MONETARY:
        _gl_copy_monetary(dst, src);
        free_glconv_monetary(dst);
        load_glconv_monetary(dst);
        break;
    case GL_LC_TIME:
        copyTime(dst, src);
        break;
    case GL_LC_MESSAGES:
        _gl_copy_messages(dst, src);
        break;
    default:
        return;
    }
    std::memcpy(dst->cs_name[category - 2], src->cs_name[category - 2], sizeof dst->cs_name[0]);
    std::memcpy(dst->lc_name[category - 2], src->lc_name[category - 2], sizeof dst->lc_name[0]);
    // The plug-in's handles belong to the object that opened them: the copy opens its own, as a load does.
    set_categories_glu(dst, category, dst->lc_name[category - 2]);
    update_locale(dst);
    init_locale_info(dst);
}

} // namespace

extern "C" {

int gl_createlocale2_4(gl_locale_obj **out, const char *dir)
{
    if (dir != nullptr && std::strlen(dir) > kWholeDirMax) {
        *out = &loc_filer;
        return -1;
    }
    if (gl_create_null_locale_4(out) != 0)
        return -1;
    gl_locale_obj *loc = *out;
    FILE *file = nullptr;
    if (dir != nullptr)
        file = _gl_ext_fopen((std::string(dir) + kDefaultFile).c_str(), "r");
    if (file == nullptr)
        file = gl_path_search(loc, kDefaultFile, kSubdir, kVersion);
    if (file == nullptr) {
        gl_lc_unload(loc);
        *out = &loc_filer;
        return -1;
    }
    const int result = read_locale_file(file, loc);
    _gl_ext_fclose(file);
    if (result != 0)
        return -1;
    for (auto &name : loc->lc_name)
        copyName(name, kDefaultFile);
    if (update_locale(loc) != 0)
        return -1;
    init_locale_info(loc);
    return 0;
}

int gl_createlocale_4(gl_locale_obj **out) { return gl_createlocale2_4(out, nullptr); }

char *gl_setlocale_4(gl_locale_obj *loc, int category, const char *spec)
{
    gl_message("gl_setlocale: Begin");
    gl_message("gl_setlocale: Calling gl_init_glu");
    if (!startBridge(loc)) {
        gl_message("gl_setlocale: gl_init_glu failed");
        return nullptr;
    }
    gl_message("gl_setlocale: Calling set_categories");
    char *answer = set_categories(loc, category, spec, nullptr);
    gl_message("gl_setlocale: retVal from set_categories");
    gl_message(answer != nullptr ? answer : "NULL");
    gl_message("gl_setlocale: End");
    return answer;
}

int gl_lc_load(gl_locale_obj **out, const char *spec, const char *path_cookie, const char *dir)
{
    if (gl_create_null_locale_4(out) != 0)
        return -1;
    gl_locale_obj *loc = *out;
    if (!startBridge(loc))
        return -1;
    // No spec asks only for a report, as gl_setlocale_4 answers one: the new object stays empty.
    if (spec == nullptr)
        return 0;
    // The rewritten names are at most a few times longer than the locale spec they come from.
    std::string names(4 * std::strlen(spec) + 1024, '\0');
    gl_locale_obj scratch{};
    const bool rewritten = std::strlen(spec) <= kSpecMax &&
                           gl_lc_spec2lc_fname(&scratch, spec, names.data(), nullptr, path_cookie) == 0;
    char *answer = set_categories(loc, GL_LC_ALL, rewritten ? names.c_str() : spec, dir);
    gl_destroystring(answer);
    return errorOf(loc) == 0 ? 0 : -1;
}

int gl_copy_cat(gl_locale_obj *dst, gl_locale_obj *src, int category)
{
    if (dst == nullptr || src == nullptr || category < GL_LC_ALL || category > GL_LC_MESSAGES) {
        errorOf(dst) = kErrBadArgument;
        return -1;
    }
    const int first = category == GL_LC_ALL ? GL_LC_CTYPE : category;
    const int last = category == GL_LC_ALL ? GL_LC_MESSAGES : category;
    if (invalid_copy(dst, src, first, last))
        return -1;
    // The copy shares the source's tables, so a source whose collation tables wait for their first use
    // reads them now; one that cannot be read is not copied.
    if (first <= GL_LC_COLLATE && GL_LC_COLLATE <= last && gl_collation_load(src) != 0) {
        errorOf(dst) = errorOf(src);
        return -1;
    }
    for (int c = first; c <= last; ++c)
        copy_category(dst, src, c);
    return 0;
}

} // extern "C"
