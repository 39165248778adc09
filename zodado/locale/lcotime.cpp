// lcotime.cpp: the LC_TIME section of a locale object file and its set-up: the calendar, day and month
// names, formats, eras and alternative digits as read, then the parsed era entries, the joined era and
// digit strings, the lookup caches and the wide copies that formatting and parsing use.

#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "zodado/codetables/codetable.h"
#include "zodado/datetime/dttime_internal.h"
#include "zodado/services/extfunc.h"
#include "zodado/locale/lcoformat.h"
#include "zodado/locale/lcoread_internal.h"
#include "zodado/services/libsvc.h"
#include "zodado/locale/locobj_internal.h"

namespace gl::lco {
namespace {

constexpr int kStatusCalendar = 50;
constexpr int kErrEra = 49;
constexpr int kCalendarLine = 32;
constexpr gl_wchar kNewline = 10;

// The section's strings and lists (LIST: a count and that many strings) in file order, read into one block
// that the object keeps in time_text: a load reads some fifty of them, and a heap block each cost more than
// reading them. The bytes gather in a scratch text with each string's offset, and the block, its list arrays
// first, is made once they are read. After a string that cannot be read the block holds those read before
// it, in their fields as reading each into a block of its own left them; without memory for the block
// none is kept.
class TextBlock {
public:
    TextBlock()
    {
        text_.reserve(kScratchBytes);
        offsets_.reserve(kScratchStrings);
    }

    struct Field {
        char **single;      // one string, or
        char ***list;       // a list with its count
        int32_t *count;
    };

    // false with *status 3 for a string that cannot be read or a bad count; failedField() tells where.
    bool read(FILE *file, const Field *fields, size_t n, int *status)
    {
        for (failed_ = 0; failed_ < n; ++failed_) {
            if (fields[failed_].single != nullptr) {
                if (!readOne(file, status))
                    return false;
                continue;
            }
            int count = 0;
            if (!readInt(file, &count) || count > GL_LCO_LIST_MAX) {
                *status = GL_ERR_NOMEM;
                return false;
            }
            _gl_skip_whitespace(file);
            counts_[failed_] = count > 0 ? count : 0;
            pointers_ += static_cast<size_t>(counts_[failed_]);
            for (int i = 0; i < counts_[failed_]; ++i) {
                if (!readOne(file, status))
                    return false;
            }
        }
        return true;
    }
    size_t failedField() const { return failed_; }

    // The block made and the strings read pointed into it (a list's members not read stay NULL); false
    // with *status 3 without memory.
    bool place(gl_locale_obj *loc, const Field *fields, size_t n, int *status)
    {
        const size_t listBytes = pointers_ * sizeof(char *);
        void *block = _gl_alloc_ptr(listBytes + text_.size());
        if (block == nullptr) {
            *status = GL_ERR_NOMEM;
            return false;
        }
        auto *nextPointer = static_cast<char **>(block);
        char *bytes = static_cast<char *>(block) + listBytes;
        std::memcpy(bytes, text_.data(), text_.size());
        size_t next = 0;
        for (size_t f = 0; f < n; ++f) {
            if (fields[f].single != nullptr) {
                if (next == offsets_.size())
                    break;
                *fields[f].single = bytes + offsets_[next++];
            } else if (counts_[f] > 0) {
                *fields[f].list = nextPointer;
                *fields[f].count = counts_[f];
                for (int i = 0; i < counts_[f]; ++i)
                    *nextPointer++ = next < offsets_.size() ? bytes + offsets_[next++] : nullptr;
            }
        }
        loc->time_text = block;
        return true;
    }

    static constexpr size_t kMaxFields = 32;

private:
    static constexpr size_t kScratchBytes = 2048;
    static constexpr size_t kScratchStrings = 96;

    // Any string that cannot be read fails the section with error 3, whatever its fault.
    bool readOne(FILE *file, int *status)
    {
        const size_t offset = text_.size();
        int fault = 0;
        if (!appendString(file, text_, &fault)) {
            *status = GL_ERR_NOMEM;
            return false;
        }
        offsets_.push_back(offset);
        return true;
    }

    std::string text_;
    std::vector<size_t> offsets_;
    int counts_[kMaxFields] = {};
    size_t pointers_ = 0;
    size_t failed_ = 0;
};

// The parse of one era string, over its wide characters.
class EraParser {
public:
    EraParser(gl_locale_obj *loc, const gl_wchar *text) : loc_(loc), p_(text) {}

    bool parse(gl_era_entry *e)
    {
        if (*p_ != '+' && *p_ != '-')
            return malformed();
        e->era_direction = *p_++ == '+' ? 1 : -1;
        if (!expect(':') || !number(&e->era_offset) || !expect(':') || !date(&e->start_year, &e->start_month,
                                                                             &e->start_day) ||
            !expect(':'))
            return malformed();
        if ((*p_ == '+' || *p_ == '-') && p_[1] == '*') {
            e->end_open = *p_ == '+' ? 1 : -1;
            e->end_year = e->end_month = e->end_day = 0;
            p_ += 2;
        } else {
            e->end_open = 0;
            if (*p_ == '-' || !date(&e->end_year, &e->end_month, &e->end_day))
                return malformed();
        }
        if (!expect(':'))
            return malformed();
        if (!text(&e->era_name, true) || !text(&e->era_alt_name, true) || !text(&e->era_year_format, false)) {
            *_gl_ext_errno(loc_) = GL_ERR_NOMEM;
            return false;
        }
        return true;
    }

private:
    bool malformed()
    {
        *_gl_ext_errno(loc_) = kErrEra;
        return false;
    }
    bool expect(gl_wchar c)
    {
        if (*p_ != c)
            return false;
        ++p_;
        return true;
    }
    // An optional '-' and at most GL_LCO_ERA_DIGITS_MAX digits, so that no era number overflows.
    bool number(int32_t *value)
    {
        const bool negative = *p_ == '-';
        if (negative)
            ++p_;
        int digits = 0;
        int32_t v = 0;
        for (; *p_ >= '0' && *p_ <= '9'; ++p_) {
            if (++digits > GL_LCO_ERA_DIGITS_MAX)
                return false;
            v = v * 10 + static_cast<int32_t>(*p_ - '0');
        }
        if (digits == 0)
            return false;
        *value = negative ? -v : v;
        return true;
    }
    bool date(int32_t *year, int32_t *month, int32_t *day)
    {
        return number(year) && expect('/') && number(month) && expect('/') && number(day);
    }
    // A text field up to ':' (which must follow when needed) or the end, as a new multibyte copy.
    bool text(char **out, bool needsColon)
    {
        const gl_wchar *start = p_;
        while (*p_ != 0 && *p_ != ':')
            ++p_;
        if (needsColon && *p_ != ':')
            return false;
        std::string bytes;
        for (const gl_wchar *q = start; q < p_; ++q) {
            char mb[4];
            const int n = loc_->single_byte ? (mb[0] = static_cast<char>(*q), 1) : gl_full_wctomb(loc_, mb, *q);
            if (n < 0)
                return false;
            bytes.append(mb, static_cast<size_t>(n));
        }
        if (needsColon)
            ++p_;
        *out = newOwnedString(bytes.data(), bytes.size());
        return *out != nullptr;
    }

    gl_locale_obj *loc_;
    const gl_wchar *p_;
};

bool getEraStruct(gl_locale_obj *loc, const char *era, gl_era_entry *entry)
{
    const int length = _gl_im_mbslen(loc, era);
    if (length < 0)
        return false;
    std::vector<gl_wchar> wide(static_cast<size_t>(length) + 1);
    if (_gl_im_mbstowcs(loc, wide.data(), era, length + 1) < 0)
        return false;
    return EraParser(loc, wide.data()).parse(entry);
}

// The items joined by the code set's newline character; nullptr with error 3 (or the conversion's).
char *joined(gl_locale_obj *loc, char *const *items, int count)
{
    char newline[4];
    const int newlineLength = gl_full_wctomb(loc, newline, kNewline);
    if (newlineLength < 0)
        return nullptr;
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text.append(newline, static_cast<size_t>(newlineLength));
        if (items[i] != nullptr)
            text.append(items[i], ownedStringBytes(items[i]));
    }
    char *copy = newOwnedString(text.data(), text.size());
    if (copy == nullptr)
        setError(loc, GL_ERR_NOMEM);
    return copy;
}

bool initEraInfo(gl_locale_obj *loc)
{
    freeEraEntries(loc);
    auto *entries = static_cast<gl_era_entry *>(_gl_alloc_ptr(sizeof(gl_era_entry) * static_cast<size_t>(loc->era_count)));
    if (entries == nullptr) {
        setError(loc, GL_ERR_NOMEM);
        return false;
    }
    std::memset(static_cast<void *>(entries), 0, sizeof(gl_era_entry) * static_cast<size_t>(loc->era_count));
    loc->era_entries = entries;
    for (int i = 0; i < loc->era_count; ++i) {
        if (!getEraStruct(loc, loc->era[i], &entries[i])) {
            freeEraEntries(loc);
            return false;
        }
    }
    _gl_free_ptr(loc->era_joined);
    _gl_free_ptr(loc->alt_digits_joined);
    loc->era_joined = joined(loc, loc->era, loc->era_count);
    if (loc->era_joined == nullptr)
        return false;
    loc->alt_digits_joined = joined(loc, loc->alt_digits, loc->alt_digit_count);
    return loc->alt_digits_joined != nullptr;
}

// Builds one lookup cache from strings with their list positions; replaces the object's cache.
bool cacheList(gl_locale_obj *loc, gl_wc_cache **target, std::initializer_list<const char *> strings,
               gl::dt::LowerForLookupMemo &memo)
{
    gl_wc_cache *cache = nullptr;
    int index = 0;
    for (const char *s : strings) {
        // A member the list lacks is left out of the trie (which refuses a missing string).
        if (s != nullptr && gl::dt::cacheWideString(loc, &cache, s, index, memo) != 0) {
            _gl_free_wc_cache(loc, cache);
            return false;
        }
        ++index;
    }
    _gl_free_wc_cache(loc, *target);
    *target = cache;
    return true;
}

bool cacheArray(gl_locale_obj *loc, gl_wc_cache **target, char *const *strings, int count,
                gl::dt::LowerForLookupMemo &memo)
{
    gl_wc_cache *cache = nullptr;
    for (int i = 0; i < count; ++i) {
        if (strings[i] != nullptr && gl::dt::cacheWideString(loc, &cache, strings[i], i, memo) != 0) {
            _gl_free_wc_cache(loc, cache);
            return false;
        }
    }
    _gl_free_wc_cache(loc, *target);
    *target = cache;
    return true;
}

bool cacheStringsForLookup(gl_locale_obj *loc)
{
    std::vector<char *> names;
    std::vector<char *> altNames;
    for (int i = 0; loc->era_entries != nullptr && i < loc->era_count; ++i) {
        names.push_back(loc->era_entries[i].era_name);
        altNames.push_back(loc->era_entries[i].era_alt_name);
    }
    gl::dt::LowerForLookupMemo memo;
    return cacheArray(loc, &loc->era_name_cache, names.data(), static_cast<int>(names.size()), memo) &&
           cacheArray(loc, &loc->era_alt_name_cache, altNames.data(), static_cast<int>(altNames.size()), memo) &&
           cacheArray(loc, &loc->mon_cache, loc->mon, loc->mon_count, memo) &&
           cacheArray(loc, &loc->abmon_cache, loc->abmon, loc->abmon_count, memo) &&
           cacheArray(loc, &loc->day_cache, loc->day, 7, memo) &&
           cacheArray(loc, &loc->abday_cache, loc->abday, 7, memo) &&
           cacheArray(loc, &loc->alt_digits_cache, loc->alt_digits, loc->alt_digit_count, memo) &&
           cacheList(loc, &loc->ampm_cache, {loc->am, loc->pm}, memo);
}

bool wideCopy(gl_locale_obj *loc, gl_wchar **wide, const char *narrow)
{
    _gl_free_ptr(*wide);
    return alloc_wc_from_mb(loc, wide, narrow) == 0;
}

// LC_TIME's wide copies (but the eras', which go with their entries) are made in one block that the object
// keeps in time_wide: a load makes some seventy of them, and a heap block each cost more than converting
// them. A first walk over the fields sizes the block, a second converts into it; each field's failure
// leaves the fields as converting each into a block of its own did.
class WideBlock {
public:
    explicit WideBlock(gl_locale_obj *loc) : loc_(loc) {}

    // Sizing: a string's characters (at most one per byte) and its terminator; a list's pointers.
    void size(const char *narrow)
    {
        if (narrow != nullptr)
            chars_ += ownedStringBytes(narrow) + 1;
    }
    void sizeList(char *const *narrow, int count)
    {
        if (count <= 0 || narrow == nullptr)
            return;
        pointers_ += static_cast<size_t>(count);
        for (int i = 0; i < count; ++i)
            size(narrow[i]);
    }
    // The block, its pointers first; false with error 3 without memory.
    bool allocate()
    {
        const size_t bytes = pointers_ * sizeof(gl_wchar *) + chars_ * sizeof(gl_wchar);
        if (bytes == 0)
            return true;
        loc_->time_wide = _gl_alloc_ptr(bytes);
        if (loc_->time_wide == nullptr) {
            setError(loc_, GL_ERR_NOMEM);
            return false;
        }
        nextPointer_ = static_cast<gl_wchar **>(loc_->time_wide);
        nextChar_ = reinterpret_cast<gl_wchar *>(nextPointer_ + pointers_);
        return true;
    }

    // One string, as alloc_wc_from_mb converts it: NULL for NULL; false (the conversion's error) when it
    // cannot be converted.
    bool convert(gl_wchar **wide, const char *narrow)
    {
        *wide = nullptr;
        if (narrow == nullptr)
            return true;
        const size_t length = ownedStringBytes(narrow);
        auto converter = loc_->mbstowcs_fp != nullptr ? loc_->mbstowcs_fp : _gl_im_mbstowcs;
        if (converter(loc_, nextChar_, narrow, static_cast<int>(length) + 1) < 0)
            return false;
        *wide = nextChar_;
        nextChar_ += length + 1;
        return true;
    }
    // A list of strings, all or none (error 3 when one cannot be converted).
    bool convertList(gl_wchar ***wide, char *const *narrow, int count)
    {
        *wide = nullptr;
        if (count <= 0 || narrow == nullptr)
            return true;
        gl_wchar **list = nextPointer_;
        nextPointer_ += count;
        for (int i = 0; i < count; ++i) {
            if (!convert(&list[i], narrow[i])) {
                setError(loc_, GL_ERR_NOMEM);
                return false;
            }
        }
        *wide = list;
        return true;
    }
    // The fixed arrays of day names, all or none (error 3 when one cannot be converted).
    bool convertDays(gl_wchar *(&wide)[7], char *const (&narrow)[7])
    {
        for (int i = 0; i < 7; ++i) {
            if (!convert(&wide[i], narrow[i])) {
                for (gl_wchar *&day : wide)
                    day = nullptr;
                setError(loc_, GL_ERR_NOMEM);
                return false;
            }
        }
        return true;
    }

private:
    gl_locale_obj *loc_;
    size_t pointers_ = 0;
    size_t chars_ = 0;
    gl_wchar **nextPointer_ = nullptr;
    gl_wchar *nextChar_ = nullptr;
};

bool createWideTimeStrings(gl_locale_obj *loc)
{
    releaseTimeWide(loc);
    const std::pair<gl_wchar **, const char *> formats[] = {
        {&loc->d_fmt_w, loc->d_fmt},         {&loc->t_fmt_w, loc->t_fmt},         {&loc->d_t_fmt_w, loc->d_t_fmt},
        {&loc->t_fmt_ampm_w, loc->t_fmt_ampm}, {&loc->era_d_fmt_w, loc->era_d_fmt}, {&loc->era_d_t_fmt_w, loc->era_d_t_fmt},
        {&loc->era_t_fmt_w, loc->era_t_fmt}};
    const std::pair<gl_wchar **, const char *> lastOnes[] = {{&loc->am_w, loc->am},
                                                            {&loc->pm_w, loc->pm},
                                                            {&loc->era_joined_w, loc->era_joined},
                                                            {&loc->alt_digits_joined_w, loc->alt_digits_joined}};
    WideBlock block(loc);
    for (const auto &[wide, narrow] : formats)
        block.size(narrow);
    block.sizeList(loc->alt_digits, loc->alt_digit_count);
    block.sizeList(loc->mon, loc->mon_count);
    block.sizeList(loc->abmon, loc->abmon_count);
    for (int i = 0; i < 7; ++i) {
        block.size(loc->day[i]);
        block.size(loc->abday[i]);
    }
    for (const auto &[wide, narrow] : lastOnes)
        block.size(narrow);
    if (!block.allocate())
        return false;
    for (const auto &[wide, narrow] : formats) {
        if (!block.convert(wide, narrow))
            return false;
    }
    for (int i = 0; loc->era_entries != nullptr && i < loc->era_count; ++i) {
        if (!wideCopy(loc, &loc->era_entries[i].era_year_format_w, loc->era_entries[i].era_year_format))
            return false;
    }
    if (!block.convertList(&loc->alt_digits_w, loc->alt_digits, loc->alt_digit_count) ||
        !block.convertList(&loc->mon_w, loc->mon, loc->mon_count) ||
        !block.convertList(&loc->abmon_w, loc->abmon, loc->abmon_count) || !block.convertDays(loc->day_w, loc->day) ||
        !block.convertDays(loc->abday_w, loc->abday))
        return false;
    for (const auto &[wide, narrow] : lastOnes) {
        if (!block.convert(wide, narrow))
            return false;
    }
    return true;
}

} // namespace
} // namespace gl::lco

using namespace gl::lco;

extern "C" {

int _gl_read_time(FILE *file, gl_locale_obj *loc, int *status)
{
    _gl_init_ltime(loc);
    std::string line;
    readLine(file, kCalendarLine, &line);
    for (const gl_calendar_row *r = rir_canned_calendars; r->name != nullptr; ++r) {
        if (line == r->name)
            loc->calendar = r->number;
    }
    if (loc->calendar == 0) {
        *status = kStatusCalendar;
        return -1;
    }
    using Field = TextBlock::Field;
    const Field fields[] = {
        {&loc->abday[0], nullptr, nullptr}, {&loc->abday[1], nullptr, nullptr}, {&loc->abday[2], nullptr, nullptr},
        {&loc->abday[3], nullptr, nullptr}, {&loc->abday[4], nullptr, nullptr}, {&loc->abday[5], nullptr, nullptr},
        {&loc->abday[6], nullptr, nullptr}, {&loc->day[0], nullptr, nullptr},   {&loc->day[1], nullptr, nullptr},
        {&loc->day[2], nullptr, nullptr},   {&loc->day[3], nullptr, nullptr},   {&loc->day[4], nullptr, nullptr},
        {&loc->day[5], nullptr, nullptr},   {&loc->day[6], nullptr, nullptr},   {nullptr, &loc->abmon, &loc->abmon_count},
        {nullptr, &loc->mon, &loc->mon_count}, {&loc->d_t_fmt, nullptr, nullptr}, {&loc->d_fmt, nullptr, nullptr},
        {&loc->t_fmt, nullptr, nullptr},    {&loc->am, nullptr, nullptr},       {&loc->pm, nullptr, nullptr},
        {&loc->t_fmt_ampm, nullptr, nullptr}, {nullptr, &loc->era, &loc->era_count}, {&loc->era_d_fmt, nullptr, nullptr},
        {&loc->era_t_fmt, nullptr, nullptr}, {&loc->era_d_t_fmt, nullptr, nullptr},
        {nullptr, &loc->alt_digits, &loc->alt_digit_count}};
    static_assert(std::size(fields) <= TextBlock::kMaxFields);
    TextBlock block;
    if (block.read(file, fields, std::size(fields), status)) {
        if (!block.place(loc, fields, std::size(fields), status))
            return -1;
        _gl_skip_whitespace(file);
        return 0;
    }
    int ignored = 0;
    block.place(loc, fields, std::size(fields), &ignored);
    // Alternative digits are kept whole or not at all.
    if (fields[block.failedField()].list == &loc->alt_digits) {
        loc->alt_digits = nullptr;
        loc->alt_digit_count = 0;
    }
    return -1;
}

int init_time_info(gl_locale_obj *loc)
{
    if (const int ready = ctypeReady(loc); ready <= 0)
        return ready;
    if (loc->era_count != 0 && !initEraInfo(loc))
        return -1;
    if (!cacheStringsForLookup(loc) || !createWideTimeStrings(loc))
        return -1;
    return 1;
}

} // extern "C"
