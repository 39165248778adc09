// lcoread.cpp: the locale object file reader: the header, the search for a category's section, and the
// sections LC_CTYPE, LC_NUMERIC, LC_MONETARY and LC_MESSAGES, either from a whole-locale file (all six
// in order) or one category from any file. LC_COLLATE is read in lcocollate.cpp, LC_TIME in lcotime.cpp.

#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "oslib/storedforms/hexdigit.h"
#include "zodado/numbers/cnumtext.h"
#include "zodado/codetables/codetable.h"
#include "zodado/codetables/codetable_internal.h"
#include "zodado/codetables/tableimage.h"
#include "zodado/services/extfunc.h"
#include "zodado/locale/lcoformat.h"
#include "zodado/locale/lcoread_internal.h"
#include "zodado/services/libsvc.h"
#include "zodado/locale/locobj_internal.h"
#include "zodado/names/registry.h"

namespace gl::lco {

constexpr int kErrNotLocaleFile = 11;
constexpr int kErrCompilerVersion = 51;
constexpr int kErrCtypeNotLoaded = 57;
constexpr int kErrOtherCodeSet = 58;
constexpr int kStatusNoBlank = 8;
constexpr int kStatusGroup = 4;
constexpr int kWholeFileLine = 32;
// A case conversion never grows a string by more than this many times its code set's longest character.
constexpr int kCaseFactorPerCharByte = 4;

void setError(gl_locale_obj *loc, int error) { *_gl_ext_errno(loc) = error; }

bool readLine(FILE *file, int size, std::string *line)
{
    std::string buffer(static_cast<size_t>(size), '\0');
    if (_gl_ext_fgets(buffer.data(), size, file) == nullptr)
        return false;
    buffer.resize(std::strlen(buffer.c_str()));
    *line = std::move(buffer);
    return true;
}

namespace {

bool intFromBuffer(FILE *file, int *value);
bool bytesFromBuffer(FILE *file, int length, char *bytes);
void skipWhitespace(FILE *file);

} // namespace

bool readInt(FILE *file, int *value)
{
    if (_gl_file_reading_plain() != 0 && intFromBuffer(file, value))
        return true;
    _gl_skip_whitespace(file);
    const int c = _gl_ext_fgetc(file);
    if (c == EOF)
        return false;
    _gl_ext_ungetc(c, file);
    if (c != '-' && c != '+' && (c < '0' || c > '9'))
        return false;
    *value = _gl_get_int(file);
    return true;
}

bool readHex(FILE *file, int n, unsigned *value)
{
    int valid = 1;
    *value = static_cast<unsigned>(_gl_get_hex_checked(file, n, &valid));
    return valid != 0;
}

namespace {

bool isSpace(int c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Each byte's digit value, 0xFF for a byte that is no hexadecimal digit.
constexpr std::array<unsigned char, 256> kDigitOfByte = [] {
    std::array<unsigned char, 256> digits{};
    for (int c = 0; c < 256; ++c) {
        const int digit = tsn::oslib::hexDigitValue(c);
        digits[static_cast<size_t>(c)] = static_cast<unsigned char>(digit < 0 ? 0xFF : digit);
    }
    return digits;
}();

// Eight hexadecimal digits as a number, first digit highest, looked at all at once: false when one of the
// bytes is no digit. Each byte is a digit or a letter a-f of either case; a letter's value is its low
// nibble plus nine.
bool eightDigits(const char *text, unsigned *value)
{
    constexpr uint64_t kEach = 0x0101010101010101ULL;
    constexpr uint64_t kHigh = kEach * 0x80;
    uint64_t word = 0;
    std::memcpy(&word, text, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    // For bytes below 0x80: the top bit of each byte of (x + 0x80 - low) is set when x >= low, and of
    // (x + 0x7F - high) when x > high.
    const auto within = [](uint64_t x, unsigned low, unsigned high) {
        return (x + kEach * (0x80 - low)) & ~(x + kEach * (0x7F - high)) & kHigh;
    };
    const uint64_t lower = word | (kEach * 0x20);
    const uint64_t digit = within(word, '0', '9');
    const uint64_t letter = within(lower, 'a', 'f');
    if ((word & kHigh) != 0 || (digit | letter) != kHigh)
        return false;
    uint64_t nibbles = (word & (kEach * 0x0F)) + (letter >> 7) * 9;
    // The first character is the lowest byte: pairs, then quarters, then the halves, each higher part first.
    nibbles = ((nibbles << 4) | (nibbles >> 8)) & 0x00FF00FF00FF00FFULL;
    nibbles = ((nibbles << 8) | (nibbles >> 16)) & 0x0000FFFF0000FFFFULL;
    *value = static_cast<unsigned>(((nibbles << 16) | (nibbles >> 32)) & 0xFFFFFFFFULL);
    return true;
}

// The token taken from the bytes the stream has buffered, when its white space and all n digits lie there
// and are digits: the characters getc_unlocked would give one by one, looked up without a call or a branch
// each. False, with the stream untouched, otherwise.
bool hexFromBuffer(FILE *file, int n, unsigned *value)
{
#ifdef __GLIBC__
    const char *at = file->_IO_read_ptr;
    const char *end = file->_IO_read_end;
    while (at < end && isSpace(static_cast<unsigned char>(*at)))
        ++at;
    if (end - at < n)
        return false;
    if (n == 8) {
        if (!eightDigits(at, value))
            return false;
        file->_IO_read_ptr = const_cast<char *>(at + n);
        return true;
    }
    unsigned result = 0;
    unsigned notDigit = 0;
    for (int i = 0; i < n; ++i) {
        const unsigned digit = kDigitOfByte[static_cast<unsigned char>(at[i])];
        notDigit |= digit;
        result = (result << 4) | (digit & 0xF);
    }
    if ((notDigit & 0xF0) != 0)
        return false;
    file->_IO_read_ptr = const_cast<char *>(at + n);
    *value = result;
    return true;
#else
    (void)file;
    (void)n;
    (void)value;
    return false;
#endif
}

// A number that lies whole in the stream's buffer after its white space: a sign or none, one to nine
// digits, then a byte that is no digit, which the characters one by one (_gl_get_int) give exactly; the
// stream is then at that byte. False, with the stream untouched, for anything else (longer numbers, a
// sign alone, a number that reaches the buffer's end), which the characters one by one read instead.
bool intFromBuffer(FILE *file, int *value)
{
#ifdef __GLIBC__
    const char *at = file->_IO_read_ptr;
    const char *end = file->_IO_read_end;
    while (at < end && isSpace(static_cast<unsigned char>(*at)))
        ++at;
    const bool negative = at < end && *at == '-';
    if (at < end && (*at == '-' || *at == '+'))
        ++at;
    const char *digits = at;
    int number = 0;
    for (; at < end && at - digits < 9 && *at >= '0' && *at <= '9'; ++at)
        number = number * 10 + (*at - '0');
    // A tenth digit goes the general way, which clamps what int cannot hold.
    if (at == digits || at == end || (*at >= '0' && *at <= '9'))
        return false;
    file->_IO_read_ptr = const_cast<char *>(at);
    errno = 0;
    *value = negative ? -number : number;
    return true;
#else
    (void)file;
    (void)value;
    return false;
#endif
}

// A string's length bytes, each two hexadecimal digits, when all of them lie in the stream's buffer and
// are digits; the stream is then after them. False, with the stream untouched (bytes maybe written),
// otherwise.
bool bytesFromBuffer(FILE *file, int length, char *bytes)
{
#ifdef __GLIBC__
    const char *at = file->_IO_read_ptr;
    if (file->_IO_read_end - at < 2 * static_cast<std::ptrdiff_t>(length))
        return false;
    unsigned notDigit = 0;
    for (int i = 0; i < length; ++i) {
        const unsigned high = kDigitOfByte[static_cast<unsigned char>(at[2 * i])];
        const unsigned low = kDigitOfByte[static_cast<unsigned char>(at[2 * i + 1])];
        notDigit |= high | low;
        bytes[i] = static_cast<char>(((high & 0xF) << 4) | (low & 0xF));
    }
    if ((notDigit & 0xF0) != 0)
        return false;
    file->_IO_read_ptr = const_cast<char *>(at + 2 * length);
    return true;
#else
    (void)file;
    (void)length;
    (void)bytes;
    return false;
#endif
}

// _gl_skip_whitespace, the white space that lies in the stream's buffer skipped there while the readers
// are the plain ones: taking each character and putting back the first that is no space leaves the
// stream where this does. A run that reaches the buffer's end goes on character by character.
void skipWhitespace(FILE *file)
{
#ifdef __GLIBC__
    if (_gl_file_reading_plain() != 0) {
        const char *at = file->_IO_read_ptr;
        const char *end = file->_IO_read_end;
        while (at < end && isSpace(static_cast<unsigned char>(*at)))
            ++at;
        file->_IO_read_ptr = const_cast<char *>(at);
        if (at < end)
            return;
    }
#endif
    _gl_skip_whitespace(file);
}

} // namespace

// The weight tables hold a hundred thousand numbers and more, and the case pairs thousands, so a token
// that lies whole in the stream's buffer is taken from there; otherwise the white space before it is read
// up to its first digit, which is kept rather than put back.
bool readHexAfterSpace(FileChars &chars, int n, unsigned *value)
{
    if (n < 1 || n > 8)
        return false;
    if (chars.plain() && hexFromBuffer(chars.file(), n, value))
        return true;
    int c;
    while (isSpace(c = chars.get())) {
    }
    unsigned result = 0;
    for (int i = 0;; ++i) {
        const int digit = tsn::oslib::hexDigitValue(c);
        if (digit < 0)
            return false;
        result = (result << 4) | static_cast<unsigned>(digit);
        if (i + 1 == n)
            break;
        c = chars.get();
    }
    *value = result;
    return true;
}

namespace {

// A string's length and the blank before its bytes: the length, or -1 with *status 8 when malformed.
int readStringLength(FILE *file, int *status)
{
    int length = 0;
    // A length that is missing, negative or beyond the format's limit is a malformed string.
    if (!readInt(file, &length) || length < 0 || length > GL_LCO_STRING_MAX) {
        *status = kStatusNoBlank;
        return -1;
    }
    if (length > 0 && _gl_ext_fgetc(file) != ' ') {
        *status = kStatusNoBlank;
        return -1;
    }
    return length;
}

// A string's bytes into bytes[0..length) and the white space after them; false with *status 8.
bool readStringBytes(FILE *file, int length, char *bytes, int *status)
{
    // Strings are read a few dozen to a locale, each byte two digits: from the buffer when they lie there.
    for (int i = (length > 0 && _gl_file_reading_plain() != 0 && bytesFromBuffer(file, length, bytes)) ? length : 0;
         i < length; ++i) {
        unsigned byte = 0;
        if (!readHex(file, 2, &byte)) {
            *status = kStatusNoBlank;
            return false;
        }
        bytes[i] = static_cast<char>(byte);
    }
    skipWhitespace(file);
    return true;
}

} // namespace

char *readString(FILE *file, int *status)
{
    const int length = readStringLength(file, status);
    if (length < 0)
        return nullptr;
    // The bytes go straight into the new string. Without memory for it they are read all the same, so that
    // a malformed string still says so first and the stream ends up where it would.
    char *copy = newOwnedBuffer(static_cast<size_t>(length));
    std::string spare;
    if (copy == nullptr)
        spare.resize(static_cast<size_t>(length));
    if (!readStringBytes(file, length, copy != nullptr ? copy : spare.data(), status)) {
        _gl_free_ptr(copy);
        return nullptr;
    }
    if (copy == nullptr)
        *status = GL_ERR_NOMEM;
    return copy;
}

bool appendString(FILE *file, std::string &text, int *status)
{
    const int length = readStringLength(file, status);
    if (length < 0)
        return false;
    const size_t start = text.size();
    text.resize(start + static_cast<size_t>(length) + 4, '\0');
    return readStringBytes(file, length, text.data() + start, status);
}

bool readGroup(FILE *file, int32_t values[16], int *status)
{
    int count = 0;
    if (!readInt(file, &count) || count < 0) {
        *status = kStatusGroup;
        return false;
    }
    _gl_skip_whitespace(file);
    values[0] = 0;
    for (int i = 0; i < count; ++i) {
        if (i == GL_LCO_GROUP_MAX) {
            *status = kStatusGroup;
            return false;
        }
        int size = 0;
        if (!readInt(file, &size)) {
            *status = kStatusGroup;
            return false;
        }
        values[i + 1] = size;
        values[0] = i + 1;
        _gl_skip_whitespace(file);
    }
    _gl_skip_whitespace(file);
    return true;
}

int ctypeReady(gl_locale_obj *loc)
{
    if (loc->ctype_multi == nullptr)
        return -1;
    if (_gl_multi_max_length(loc->ctype_multi) == 0) {
        setError(loc, kErrCtypeNotLoaded);
        return 0;
    }
    // The wide copies are converted with the object's conversion, which must be the one of the LC_CTYPE
    // just loaded, not of the code set the object held before.
    return set_flags(loc) == 0 ? 1 : -1;
}

namespace {

// A text line of at most size - 1 characters (size at most GL_LCO_LINE_MAX) without its newline, read into
// buffer; false when the line does not end with one (too long or cut short). A header is read on every
// load, so its lines are not copied out of the buffer.
bool readWholeLine(FILE *file, int size, char (&buffer)[GL_LCO_LINE_MAX], std::string_view *line)
{
    if (_gl_ext_fgets(buffer, size, file) == nullptr)
        return false;
    const size_t length = std::strlen(buffer);
    if (length == 0 || buffer[length - 1] != '\n')
        return false;
    *line = std::string_view(buffer, length - 1);
    return true;
}

// The header's count of lines as atoi gives it for a string of digits: the number strtol makes of them
// (LONG_MAX beyond its range) cut to an int. Worked out here, as every load reads a header.
int headerLineCount(std::string_view digits)
{
    constexpr auto kMost = static_cast<unsigned long long>(LONG_MAX);
    unsigned long long value = 0;
    for (const char c : digits) {
        const auto digit = static_cast<unsigned long long>(c - '0');
        if (value > (kMost - digit) / 10) {
            value = kMost;
            break;
        }
        value = value * 10 + digit;
    }
    return static_cast<int>(static_cast<long>(value));
}

bool skipLine(FILE *file)
{
    int c;
    while ((c = _gl_ext_fgetc(file)) != EOF) {
        if (c == '\n')
            return true;
    }
    return false;
}

int readMulti(FILE *file, gl_multi_table *table, gl_locale_obj *loc)
{
    const int result = _gl_fscanf_multi(file, table, GL_LCO_KEY_MAX, gl_multi_get_u16);
    if (result != 0)
        setError(loc, _gl_multi_err(table));
    return result;
}

// The case pairs after their count, from the table image beside the file when it holds them (their text
// unchanged), else from the text: false when the text is malformed.
bool readCasePairs(FILE *file, gl_case_pair *pairs, int count)
{
    // A pair is its upper and lower case as two numbers in a row, which is how the run holds them.
    static_assert(sizeof(gl_case_pair) == 2 * sizeof(uint32_t) && sizeof(gl_wchar) == sizeof(uint32_t) &&
                  offsetof(gl_case_pair, lower) == sizeof(uint32_t));
    const size_t numbers = 2 * static_cast<size_t>(count);
    if (gl::multi::runFromImage(file, &pairs[0].upper, numbers))
        return true;
    // Pairs the text does not reach stay zero, whatever a passed-over image left in them.
    std::memset(static_cast<void *>(pairs), 0, sizeof(gl_case_pair) * static_cast<size_t>(count));
    const long start = gl::multi::recordingRuns() ? _gl_ext_ftell(file) : -1;
    FileChars chars = FileChars::forRun(file);
    for (int i = 0; i < count; ++i) {
        if (!readWideChar(chars, &pairs[i].upper) || !readWideChar(chars, &pairs[i].lower))
            return false;
    }
    if (gl::multi::recordingRuns()) {
        std::vector<uint32_t> run;
        for (int i = 0; i < count; ++i)
            run.insert(run.end(), {pairs[i].upper, pairs[i].lower});
        gl::multi::noteTextRun(file, start, run.data(), numbers);
    }
    return true;
}

// Wide copies of strings that are present; false when one cannot be made, so that no consumer meets a
// present string without its wide copy.
bool makeWideCopies(gl_locale_obj *loc, std::initializer_list<std::pair<gl_wchar **, const char *>> copies)
{
    for (const auto &[wide, narrow] : copies) {
        _gl_free_ptr(*wide);
        if (alloc_wc_from_mb(loc, wide, narrow) != 0)
            return false;
    }
    return true;
}

struct SectionSteps {
    int (*read)(FILE *, gl_locale_obj *, int *);
    int (*init)(gl_locale_obj *);
    const char *readFailure;
    const char *initFailure;
};

} // namespace
} // namespace gl::lco

using namespace gl::lco;

extern "C" {

char *str_readallc(FILE *file, int *status) { return readString(file, status); }

int read_group(FILE *file, int values[16], int *status) { return readGroup(file, values, status) ? 0 : -1; }

int read_file_header(FILE *file, char cs_name[GL_CS_NAME_MAX + 1], int *status)
{
    char buffer[GL_LCO_LINE_MAX];
    std::string_view line;
    if (!readWholeLine(file, GL_LCO_LINE_MAX, buffer, &line) || line != GL_LCO_FILE_TYPE) {
        *status = kErrNotLocaleFile;
        return 0;
    }
    if (!readWholeLine(file, GL_LCO_LINE_MAX, buffer, &line) || line != GL_LCO_COMPILER_VERSION) {
        *status = kErrCompilerVersion;
        return 0;
    }
    // The third line counts the header's lines; one without a count, or with a count the header cannot
    // have, is not a locale object file.
    if (!readWholeLine(file, GL_LCO_LINE_MAX, buffer, &line) || line.find('=') == std::string_view::npos) {
        *status = kErrNotLocaleFile;
        return 0;
    }
    const std::string_view count = line.substr(line.find('=') + 1);
    if (count.empty() || count.find_first_not_of("0123456789") != std::string_view::npos) {
        *status = kErrNotLocaleFile;
        return 0;
    }
    const int lines = headerLineCount(count);
    if (lines < GL_LCO_HEADER_LINES_MIN || lines > GL_LCO_HEADER_LINES_MAX) {
        *status = kErrNotLocaleFile;
        return 0;
    }
    for (int i = GL_LCO_HEADER_LINES_MIN; i < lines; ++i) {
        if (!skipLine(file)) {
            *status = kErrNotLocaleFile;
            return 0;
        }
    }
    _gl_skip_whitespace(file);
    if (!readWholeLine(file, GL_CS_NAME_MAX + 2, buffer, &line) || line.empty()) {
        *status = kErrNotLocaleFile;
        return 0;
    }
    std::memcpy(cs_name, line.data(), line.size());
    cs_name[line.size()] = '\0';
    return 1;
}

} // extern "C"

namespace gl::lco {
namespace {

// The growth factor of case conversion sizes the caller's buffers, so only a finite value from 1 up to
// the bound its code set allows is taken.
bool readCaseFactor(const std::string &text, gl_locale_obj *loc)
{
    const double most = static_cast<double>(kCaseFactorPerCharByte) * gl_mb_loc_max(loc);
    const char *start = text.c_str();
    char *end = nullptr;
    const double factor = gl::cnum::read(start, &end);
    if (end == start || !std::isfinite(factor) || factor < 1.0 || factor > most) {
        setError(loc, kErrMalformed);
        return false;
    }
    loc->case_conv_factor = factor;
    return true;
}

} // namespace
} // namespace gl::lco

extern "C" {

int verify_codesets(gl_locale_obj *loc, int category)
{
    const int index = gl::categoryIndex(category);
    const char *ctypeName = loc->cs_name[GL_LC_CTYPE - 2];
    // Without a loaded LC_CTYPE there is nothing to compare with; the category's set-up reports it.
    if (index < 0 || category == GL_LC_CTYPE || ctypeName[0] == '\0')
        return 0;
    // One name has one number: the registry is read only to compare names that differ.
    if (_gl_same_cs_name(loc->cs_name[index], ctypeName))
        return 0;
    return gl_cs_name2cs_num(nullptr, loc->cs_name[index], nullptr) != gl_cs_name2cs_num(nullptr, ctypeName, nullptr);
}

int read_ctype(FILE *file, gl_locale_obj *loc)
{
    if (loc->ctype_multi == nullptr || loc->case_multi == nullptr) {
        setError(loc, GL_ERR_NOMEM);
        return -1;
    }
    if (const int result = readMulti(file, loc->ctype_multi, loc); result != 0)
        return result;
    int classCount = 0;
    if (!readInt(file, &classCount) || classCount < 0 || classCount > GL_LCO_CLASSES_MAX) {
        setError(loc, kErrMalformed);
        return -1;
    }
    if (classCount > 0) {
        loc->classes = static_cast<gl_class_entry *>(_gl_alloc_ptr(sizeof(gl_class_entry) * classCount));
        if (loc->classes == nullptr) {
            setError(loc, GL_ERR_NOMEM);
            return -1;
        }
        std::memset(loc->classes, 0, sizeof(gl_class_entry) * classCount);
        loc->class_count = classCount;
        for (int i = 0; i < classCount; ++i) {
            int mask = 0;
            char name[GL_LCO_CLASSNAME_MAX + 1];
            if (!readInt(file, &mask)) {
                setError(loc, kErrMalformed);
                return -1;
            }
            _gl_skip_whitespace(file);
            _gl_get_str(name, sizeof name, file);
            loc->classes[i].mask = mask;
            loc->classes[i].name = gl::newOwnedString(name, std::strlen(name));
            if (loc->classes[i].name == nullptr) {
                setError(loc, GL_ERR_NOMEM);
                return -1;
            }
        }
    }
    if (const int result = readMulti(file, loc->case_multi, loc); result != 0)
        return result;
    int pairs = 0;
    if (!readInt(file, &pairs) || pairs < 0 || pairs > GL_LCO_CASE_PAIRS_MAX ||
        !gl::multi::elementsAtMost(loc->case_multi, static_cast<unsigned>(pairs))) {
        setError(loc, kErrMalformed);
        return -1;
    }
    loc->case_pairs = static_cast<gl_case_pair *>(_gl_alloc_ptr(sizeof(gl_case_pair) * (pairs + 1)));
    if (loc->case_pairs == nullptr) {
        setError(loc, GL_ERR_NOMEM);
        return -1;
    }
    // The pairs after the first are all written by readCasePairs (from the image, or zeroed for the text).
    loc->case_pairs[0] = gl_case_pair{};
    loc->case_pair_count = pairs;
    if (!readCasePairs(file, loc->case_pairs + 1, pairs)) {
        setError(loc, kErrMalformed);
        return -1;
    }
    std::string rest;
    if (readLine(file, GL_LCO_LINE_MAX, &rest)) {
        if (rest == "\n")
            loc->case_conv_factor = GL_LCO_CASE_FACTOR_DEFAULT;
        else if (!readCaseFactor(rest, loc))
            return -1;
    }
    return 0;
}

int _gl_read_numeric(FILE *file, gl_locale_obj *loc, int *status)
{
    loc->decimal_point = loc->thousands_sep = loc->num_positive_sign = loc->num_negative_sign = nullptr;
    if ((loc->decimal_point = readString(file, status)) == nullptr ||
        (loc->thousands_sep = readString(file, status)) == nullptr || !readGroup(file, loc->grouping, status) ||
        (loc->num_positive_sign = readString(file, status)) == nullptr ||
        (loc->num_negative_sign = readString(file, status)) == nullptr)
        return -1;
    return 0;
}

int _gl_read_monetary(FILE *file, gl_locale_obj *loc, int *status)
{
    // A string that cannot be read stays NULL and the section goes on; only a bad group fails it.
    int ignored = 0;
    loc->int_curr_symbol = readString(file, &ignored);
    loc->currency_symbol = readString(file, &ignored);
    loc->mon_decimal_point = readString(file, &ignored);
    loc->mon_thousands_sep = readString(file, &ignored);
    if (!readGroup(file, loc->mon_grouping, status))
        return -1;
    loc->positive_sign = readString(file, &ignored);
    loc->negative_sign = readString(file, &ignored);
    for (int32_t *field : {&loc->int_frac_digits, &loc->frac_digits, &loc->p_cs_precedes, &loc->p_sep_by_space,
                           &loc->n_cs_precedes, &loc->n_sep_by_space, &loc->p_sign_posn, &loc->n_sign_posn}) {
        int value = 0;
        if (!readInt(file, &value)) {
            *status = kStatusNoBlank;
            return -1;
        }
        *field = value;
        _gl_skip_whitespace(file);
    }
    return 0;
}

int _gl_read_messages(FILE *file, gl_locale_obj *loc, int *status)
{
    loc->msg1 = loc->msg2 = loc->msg3 = loc->msg4 = nullptr;
    for (char **field : {&loc->msg1, &loc->msg2, &loc->msg3, &loc->msg4}) {
        if ((*field = readString(file, status)) == nullptr)
            return -1;
    }
    return 0;
}

int init_numeric_info(gl_locale_obj *loc)
{
    if (const int ready = ctypeReady(loc); ready <= 0)
        return ready;
    if (!makeWideCopies(loc, {{&loc->decimal_point_w, loc->decimal_point},
                              {&loc->thousands_sep_w, loc->thousands_sep},
                              {&loc->num_positive_sign_w, loc->num_positive_sign},
                              {&loc->num_negative_sign_w, loc->num_negative_sign}}))
        return -1;
    free_glconv_numeric(loc);
    load_glconv_numeric(loc);
    return 1;
}

int init_monetary_info(gl_locale_obj *loc)
{
    if (const int ready = ctypeReady(loc); ready <= 0)
        return ready;
    if (!makeWideCopies(loc, {{&loc->int_curr_symbol_w, loc->int_curr_symbol},
                              {&loc->currency_symbol_w, loc->currency_symbol},
                              {&loc->mon_decimal_point_w, loc->mon_decimal_point},
                              {&loc->mon_thousands_sep_w, loc->mon_thousands_sep},
                              {&loc->positive_sign_w, loc->positive_sign},
                              {&loc->negative_sign_w, loc->negative_sign}}))
        return -1;
    free_glconv_monetary(loc);
    load_glconv_monetary(loc);
    return 1;
}

int init_message_info(gl_locale_obj *loc)
{
    if (const int ready = ctypeReady(loc); ready <= 0)
        return ready;
    if (!makeWideCopies(loc, {{&loc->msg1_w, loc->msg1},
                              {&loc->msg2_w, loc->msg2},
                              {&loc->msg3_w, loc->msg3},
                              {&loc->msg4_w, loc->msg4}}))
        return -1;
    return 1;
}

} // extern "C"

namespace gl::lco {
namespace {

// The steps of the four sections that report through a status word, indexed by category.
const SectionSteps *stepsOf(int category)
{
    static const SectionSteps numeric{_gl_read_numeric, init_numeric_info, "Failed to read numeric information\n",
                                      "Failed to initialize numeric information\n"};
    static const SectionSteps monetary{_gl_read_monetary, init_monetary_info,
                                       "Failed to read monetary information\n",
                                       "Failed to initialize monetary information\n"};
    static const SectionSteps time{_gl_read_time, init_time_info, "Failed to read time information\n",
                                   "Failed to initialize time information\n"};
    static const SectionSteps messages{_gl_read_messages, init_message_info,
                                       "Failed to read messages information\n",
                                       "Failed to initialize messages information\n"};
    switch (category) {
    case GL_LC_NUMERIC: return &numeric;
    case GL_LC_MONETARY: return &monetary;
    case GL_LC_TIME: return &time;
    case GL_LC_MESSAGES: return &messages;
    default: return nullptr;
    }
}

// Reads the section of one category whose marker was just read: 0, or non-zero with the error set.
int readSection(FILE *file, gl_locale_obj *loc, int category)
{
    if (category == GL_LC_CTYPE)
        return read_ctype(file, loc) != 0;
    if (category == GL_LC_COLLATE)
        return read_collate(file, loc) != 0;
    const SectionSteps *steps = stepsOf(category);
    int status = 0;
    if (steps->read(file, loc, &status) != 0) {
        setError(loc, status);
        gl_message(steps->readFailure);
        return 1;
    }
    if (steps->init(loc) <= 0) {
        gl_message(steps->initFailure);
        return 1;
    }
    return 0;
}

} // namespace
} // namespace gl::lco

extern "C" {

int read_locale_file(FILE *file, gl_locale_obj *loc)
{
    char csName[GL_CS_NAME_MAX + 1] = {};
    int status = 0;
    if (!read_file_header(file, csName, &status)) {
        setError(loc, status != 0 ? status : kErrNotLocaleFile);
        return 1;
    }
    for (int i = 0; i < GL_LC_CATEGORIES; ++i) {
        std::memcpy(loc->cs_name[i], csName, sizeof csName);
        _gl_widen_name(loc->cs_name_w[i], csName);
    }
    for (int category = GL_LC_CTYPE; category <= GL_LC_MESSAGES; ++category) {
        if (!findMarker(file, category, kWholeFileLine)) {
            setError(loc, kErrNotLocaleFile);
            return 1;
        }
        if (readSection(file, loc, category) != 0)
            return 1;
    }
    return 0;
}

} // extern "C"

namespace gl::lco {
namespace {

int readOneCategory(gl_locale_obj *loc, int category, FILE *file, int *kept, FileHeader *header)
{
    const int index = gl::categoryIndex(category);
    if (index < 0) {
        setError(loc, kErrNotLocaleFile);
        return 1;
    }
    if (header != nullptr && header->body >= 0) {
        std::memcpy(loc->cs_name[index], header->csName, sizeof header->csName);
    } else {
        int status = 0;
        if (!read_file_header(file, loc->cs_name[index], &status)) {
            setError(loc, status != 0 ? status : kErrNotLocaleFile);
            return 1;
        }
        if (header != nullptr) {
            std::memcpy(header->csName, loc->cs_name[index], sizeof header->csName);
            header->body = _gl_ext_ftell(file);
        }
    }
    _gl_widen_name(loc->cs_name_w[index], loc->cs_name[index]);
    if (verify_codesets(loc, category)) {
        setError(loc, kErrOtherCodeSet);
        return 1;
    }
    if (!findMarker(file, category, GL_LCO_LINE_MAX, header != nullptr ? header->body : -1)) {
        setError(loc, kErrNotLocaleFile);
        return 1;
    }
    if (kept == nullptr || category != GL_LC_COLLATE)
        return readSection(file, loc, category);
    const int kind = readCollateKind(file, loc);
    if (kind != 1)
        return kind == 2 ? 0 : 1;
    if (deferCollateTables(file, loc) != 0)
        return 1;
    *kept = 1;
    return 0;
}

} // namespace
} // namespace gl::lco

extern "C" {

int read_one_category(gl_locale_obj *loc, int category, FILE *file)
{
    return readOneCategory(loc, category, file, nullptr, nullptr);
}

int read_one_category_deferred(gl_locale_obj *loc, int category, FILE *file, int *kept)
{
    *kept = 0;
    return readOneCategory(loc, category, file, kept, nullptr);
}

} // extern "C"

namespace gl::lco {

int readCategoryOfLoad(gl_locale_obj *loc, int category, FILE *file, FileHeader *header, int *kept)
{
    *kept = 0;
    return readOneCategory(loc, category, file, kept, header);
}

} // namespace gl::lco
