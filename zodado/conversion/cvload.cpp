// cvload.cpp: opening a conversion: by locale specs or code-set names, through the Unicode plug-in when it
// serves the pair, else from a conversion object file, whose every count and length is checked before
// the converters rely on it; and the release of a descriptor.

#include <sys/mman.h>
#include <sys/stat.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "zodado/conversion/cv_internal.h"
#include "zodado/services/extfunc.h"
#include "zodado/glu/glubridge.h"
#include "zodado/locale/lcoformat.h"
#include "zodado/services/libsvc.h"
#include "zodado/names/registry.h"

namespace {

gl_cv_desc fallback(int error)
{
    gl_cv_desc cv{};
    cv.error = error;
    return cv;
}

} // namespace

extern "C" {
gl_cv_desc cv_nomem = fallback(GL_ERR_NOMEM);
gl_cv_desc cv_filer = fallback(gl::cv::kErrFile);
gl_cv_desc cv_badspec = fallback(gl::cv::kErrBadSpec);
}

namespace gl::cv {

bool isFallback(const gl_cv_desc *cv) { return cv == &cv_nomem || cv == &cv_filer || cv == &cv_badspec; }

namespace {

constexpr unsigned short kUnknownCodeSet = 0xE000;
constexpr int kHeaderLineSize = 128;
constexpr int kNameMax = 1024;
constexpr int kMaxSequence = 4;
constexpr int kMaxCharacter = 4;
constexpr const char *kFileType = "FILE_TYPE=codeset_conversion_object";
constexpr const char *kCompilerVersion = "COMPILER_VERSION=9";

int handOut(gl_cv_desc **out, gl_cv_desc *fallback)
{
    if (out != nullptr)
        *out = fallback;
    return -1;
}

// One header line into 128 bytes without its newline; false at the end of the file.
bool readHeaderLine(FILE *file, char *line)
{
    if (_gl_ext_fgets(line, kHeaderLineSize, file) == nullptr)
        return false;
    const size_t n = std::strlen(line);
    if (n > 0 && line[n - 1] == '\n')
        line[n - 1] = '\0';
    return true;
}

// Skips the rest of a line; false at the end of the file.
bool skipLine(FILE *file)
{
    int c;
    while ((c = _gl_ext_fgetc(file)) != EOF) {
        if (c == '\n')
            return true;
    }
    return false;
}

bool allDigits(const char *text)
{
    if (*text == '\0')
        return false;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9')
            return false;
    }
    return true;
}

bool readHeader(FILE *file)
{
    char line[kHeaderLineSize];
    if (!readHeaderLine(file, line) || std::strcmp(line, kFileType) != 0) {
        gl_message("Invalid CVO file. Wrong FILE_TYPE.");
        return false;
    }
    if (!readHeaderLine(file, line) || std::strcmp(line, kCompilerVersion) != 0) {
        gl_message("Invalid CVO file. Wrong Version.");
        return false;
    }
    if (!readHeaderLine(file, line))
        return false;
    const char *equals = std::strchr(line, '=');
    if (equals == nullptr || !allDigits(equals + 1) || std::strlen(equals + 1) > 6)
        return false;
    // A count of three lines or fewer announces no further line.
    const int lines = std::atoi(equals + 1);
    for (int i = 3; i < lines; ++i) {
        if (!skipLine(file))
            return false;
    }
    return true;
}

// A decimal integer token; false when the next token is not one.
bool readInt(FILE *file, int *value)
{
    _gl_skip_whitespace(file);
    int c = _gl_ext_fgetc(file);
    const bool negative = c == '-';
    if (negative)
        c = _gl_ext_fgetc(file);
    long result = 0;
    int digits = 0;
    while (c >= '0' && c <= '9') {
        if (++digits > 9)
            return false;
        result = result * 10 + (c - '0');
        c = _gl_ext_fgetc(file);
    }
    if (c != EOF)
        _gl_ext_ungetc(c, file);
    if (digits == 0)
        return false;
    *value = static_cast<int>(negative ? -result : result);
    return true;
}

// Whether the next token starts like a real number (the token reader gives 0 for anything else).
bool startsNumber(FILE *file)
{
    _gl_skip_whitespace(file);
    const int c = _gl_ext_fgetc(file);
    if (c == EOF)
        return false;
    _gl_ext_ungetc(c, file);
    return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-';
}

bool readInts(FILE *file, std::initializer_list<int32_t *> fields)
{
    for (int32_t *field : fields) {
        int value = 0;
        if (!readInt(file, &value))
            return false;
        *field = value;
    }
    return true;
}

// A byte sequence: one hexadecimal digit counting its bytes (0..4), then two digits per byte.
bool readSequence(FILE *file, int32_t *length, unsigned char *bytes)
{
    _gl_skip_whitespace(file);
    int valid = 1;
    const unsigned long count = _gl_get_hex_checked(file, 1, &valid);
    if (valid == 0 || count > kMaxSequence)
        return false;
    for (unsigned long i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char>(_gl_get_hex_checked(file, 2, &valid));
    *length = static_cast<int32_t>(count);
    return valid != 0;
}

// Character lengths the converters can rely on: a maximum of at most four bytes, and a minimum that does
// not exceed it (0 where the file leaves it open).
bool characterLengths(int min, int max) { return 0 <= min && min <= max && max <= kMaxCharacter; }

enum class Body { Read, Malformed, BadTargetLength };

Body readBody(gl_cv_desc *cv, FILE *file)
{
    if (!readInts(file, {&cv->source_stateful, &cv->target_stateful}))
        return Body::Malformed;
    for (int i = 0; i < 4; ++i) {
        if (!readSequence(file, &cv->seq_len[i], cv->seq[i]))
            return Body::Malformed;
    }
    if (!readInts(file, {&cv->target_min_len, &cv->target_max_len, &cv->reserved[0], &cv->reserved[1],
                         &cv->source_min_len, &cv->source_max_len, &cv->no_table}))
        return Body::Malformed;
    // Callers size their output from the factor, so one that is no number, infinite or negative (even
    // once narrowed to the stored float) would make those sizes meaningless.
    if (!startsNumber(file))
        return Body::Malformed;
    const double factor = _gl_get_dbl(file);
    if (!std::isfinite(factor) || factor < 0.0 || factor > static_cast<double>(FLT_MAX))
        return Body::Malformed;
    cv->expansion = static_cast<float>(factor);
    if (cv->target_max_len < 1 || cv->target_max_len > kMaxCharacter) {
        gl_message("cv->target_max_len should be in range 1..4");
        return Body::BadTargetLength;
    }
    return characterLengths(cv->target_min_len, cv->target_max_len) &&
                   characterLengths(cv->source_min_len, cv->source_max_len)
               ? Body::Read
               : Body::Malformed;
}

// The element of a conversion table: two hexadecimal digits of flags, then two per target byte.
int readElement(FILE *file, void *element, int element_size)
{
    auto *bytes = static_cast<unsigned char *>(element);
    std::memset(bytes, 0, static_cast<size_t>(element_size));
    int valid = 1;
    const unsigned long flags = _gl_get_hex_checked(file, 2, &valid);
    const int count = static_cast<int>(flags & GL_CV_COUNT_MASK);
    if (valid == 0 || count > element_size - 1)
        return -1;
    bytes[0] = static_cast<unsigned char>(flags);
    for (int i = 1; i <= count; ++i)
        bytes[i] = static_cast<unsigned char>(_gl_get_hex_checked(file, 2, &valid));
    return valid != 0 ? 0 : -1;
}

// A conversion table keyed by source characters no longer than the source's longest.
gl_multi_table *readTable(gl_cv_desc *cv, FILE *file)
{
    gl_multi_table *table = _gl_create_multi(cv->target_max_len + 1, 0, nullptr);
    if (table == nullptr) {
        cv->error = GL_ERR_NOMEM;
        return nullptr;
    }
    if (_gl_fscanf_multi(file, table, kMaxCharacter, readElement) != 0) {
        cv->error = _gl_multi_err(table) != 0 ? _gl_multi_err(table) : kErrFile;
        _gl_free_multi(table);
        return nullptr;
    }
    if (_gl_multi_max_length(table) > cv->source_max_len) {
        cv->error = kErrFile;
        _gl_free_multi(table);
        return nullptr;
    }
    return table;
}

// Conversion files the process has read, kept with the descriptor they gave: a later open of a file with
// the very same bytes takes the tables already built, which converters only ever read, instead of building
// them again (a connection opens the same few conversions from several places). The bytes are compared
// whole, so a file changed in any way is read again; the tables stay to the end of the process.
constexpr size_t kFilesKept = 16;

struct LoadedFile {
    std::string bytes;
    gl_cv_desc loaded;
};

struct LoadedFiles {
    std::mutex lock;
    std::vector<LoadedFile> files;
    std::set<const gl_multi_table *> tables;
};

LoadedFiles &loadedFiles()
{
    static auto *files = new LoadedFiles;
    return *files;
}

bool keptTable(const gl_multi_table *table)
{
    LoadedFiles &kept = loadedFiles();
    std::lock_guard<std::mutex> hold(kept.lock);
    return kept.tables.count(table) != 0;
}

// The bytes of a conversion file just opened, when it is a plain file read from its start through readers
// that hand over its bytes unchanged; else empty.
std::string bytesOf(FILE *file)
{
    struct stat st {};
    const int fd = fileno(file);
    if (fd < 0 || _gl_file_reading_plain() == 0 || _gl_ext_ftell(file) != 0 || fstat(fd, &st) != 0 ||
        !S_ISREG(st.st_mode) || st.st_size <= 0)
        return std::string();
    const auto size = static_cast<size_t>(st.st_size);
    void *mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED)
        return std::string();
    std::string bytes(static_cast<const char *>(mapped), size);
    munmap(mapped, size);
    return bytes;
}

// Fills cv from a file read before with the same bytes: its error word stays as it was.
bool takeLoaded(gl_cv_desc *cv, const std::string &bytes)
{
    if (bytes.empty())
        return false;
    LoadedFiles &kept = loadedFiles();
    std::lock_guard<std::mutex> hold(kept.lock);
    for (const LoadedFile &file : kept.files) {
        if (file.bytes == bytes) {
            const int32_t error = cv->error;
            *cv = file.loaded;
            cv->error = error;
            return true;
        }
    }
    return false;
}

void keepLoaded(const gl_cv_desc *cv, std::string &&bytes)
{
    if (bytes.empty())
        return;
    LoadedFiles &kept = loadedFiles();
    std::lock_guard<std::mutex> hold(kept.lock);
    if (kept.files.size() >= kFilesKept)
        return;
    kept.files.push_back(LoadedFile{std::move(bytes), *cv});
    kept.tables.insert(cv->forward);
    if (cv->shifted != nullptr)
        kept.tables.insert(cv->shifted);
}

// The tables kept for later opens are not the descriptor's to free.
void freeTables(gl_cv_desc *cv)
{
    if (cv->forward != nullptr && !keptTable(cv->forward))
        _gl_free_multi(cv->forward);
    if (cv->shifted != nullptr && !keptTable(cv->shifted))
        _gl_free_multi(cv->shifted);
    cv->forward = nullptr;
    cv->shifted = nullptr;
}

// Opens a file found on the library's search path in "cv" of version "9".
FILE *searchFile(const char *name) { return gl_path_search(nullptr, name, GL_CVO_SUBDIR, GL_CVO_VERSION); }

int loadNamed(gl_cv_desc *cv, const char *name)
{
    FILE *file = searchFile(name);
    if (file == nullptr) {
        cv->error = kErrFile;
        return -1;
    }
    return loadFile(cv, file);
}

// The code-set name of a spec: what follows its first '.', up to a blank, an at sign or the end.
std::string codeSetName(const char *spec)
{
    const char *dot = spec != nullptr ? std::strchr(spec, '.') : nullptr;
    if (dot == nullptr)
        return std::string();
    const char *start = dot + 1;
    const size_t n = std::strcspn(start, " @");
    if (n == 0 || std::strlen(start) >= kNameMax - 1)
        return std::string();
    return std::string(start, n);
}

// Whether the plug-in serves the pair; *status receives its answer's status.
bool pluginServes(int target, int source, int16_t *status)
{
    *status = 0;
    if (unicode_collate != 1 || fn_glu_useIcuCvtCall == nullptr || fn_glu_cv_open == nullptr)
        return false;
    return fn_glu_useIcuCvtCall(target, source, status) != 0;
}

// Opens the plug-in's converter of a pair it serves into cv: 1, or -1 with the error word set to refusal,
// or to the plug-in's status where refusal is 0.
int openThroughPlugin(gl_cv_desc *cv, int target, int source, int16_t status, int refusal)
{
    if (status <= 0) {
        cv->glu_cv = fn_glu_cv_open(target, source, &status);
        cv->glu_flag = 1;
    }
    if (status <= 0)
        return 1;
    cv->error = refusal != 0 ? refusal : status;
    return -1;
}

} // namespace

gl_cv_desc *newDescriptor()
{
    auto *cv = static_cast<gl_cv_desc *>(_gl_alloc_ptr(sizeof(gl_cv_desc)));
    if (cv != nullptr)
        std::memset(cv, 0, sizeof *cv);
    return cv;
}

int loadFile(gl_cv_desc *cv, FILE *file)
{
    if (file == nullptr) {
        cv->error = kErrFile;
        return -1;
    }
    std::string bytes = bytesOf(file);
    if (takeLoaded(cv, bytes)) {
        _gl_ext_fclose(file);
        chooseConverter(cv);
        gl_message("CVO file loaded successfully.");
        return 0;
    }
    const Body body = readHeader(file) ? readBody(cv, file) : Body::Malformed;
    bool ok = body == Body::Read;
    // A target length out of range leaves the error word as it was; every other fault is a file error.
    if (body == Body::Malformed)
        cv->error = kErrFile;
    if (ok && (cv->forward = readTable(cv, file)) == nullptr)
        ok = false;
    if (ok && cv->source_stateful != 0 && (cv->shifted = readTable(cv, file)) == nullptr)
        ok = false;
    _gl_ext_fclose(file);
    if (!ok) {
        freeTables(cv);
        return -1;
    }
    chooseConverter(cv);
    keepLoaded(cv, std::move(bytes));
    gl_message("CVO file loaded successfully.");
    return 0;
}

// Old entries stop matching and their slots come free; their tables stay alive and unfreed, since
// descriptors opened from them may still be in use.
void forgetLoadedFiles()
{
    LoadedFiles &kept = loadedFiles();
    std::lock_guard<std::mutex> hold(kept.lock);
    kept.files.clear();
}

} // namespace gl::cv

using namespace gl::cv;

extern "C" {

int gl_cv_load(gl_cv_desc **out, const char *target_spec, const char *source_spec, const char *registry,
               const char *cv_dir)
{
    if (out == nullptr)
        return -1;
    *out = nullptr;
    if (gl_init_glu(nullptr) != 0)
        return handOut(out, &cv_filer);
    const unsigned short target = gl_lc_spec2cs_num(nullptr, target_spec, registry);
    const unsigned short source = gl_lc_spec2cs_num(nullptr, source_spec, registry);
    if (target == kUnknownCodeSet || source == kUnknownCodeSet)
        return handOut(out, &cv_badspec);
    if (target == source)
        return 0;
    std::string name(cv_dir != nullptr ? std::strlen(cv_dir) + 16 : 16, '\0');
    gl_cs_nums2cv_fname(nullptr, source, target, name.data(), cv_dir);
    gl_cv_desc *cv = newDescriptor();
    if (cv == nullptr)
        return handOut(out, &cv_nomem);
    *out = cv;
    if (int16_t status = 0; pluginServes(target, source, &status))
        return openThroughPlugin(cv, target, source, status, kErrFile);
    FILE *file = cv_dir != nullptr ? gl_open_file(nullptr, name.c_str()) : searchFile(name.c_str());
    return loadFile(cv, file) == 0 ? 1 : -1;
}

int gl_cv_open(gl_cv_desc **out, const char *target_spec, const char *source_spec)
{
    if (out == nullptr)
        return -1;
    *out = nullptr;
    if (gl_init_glu(nullptr) != 0)
        return handOut(out, &cv_filer);
    const std::string target = codeSetName(target_spec);
    const std::string source = codeSetName(source_spec);
    if (target.empty() || source.empty())
        return handOut(out, &cv_filer);
    if (target == source)
        return 0;
    const unsigned short targetNumber = gl_lc_spec2cs_num(nullptr, target_spec, nullptr);
    const unsigned short sourceNumber = gl_lc_spec2cs_num(nullptr, source_spec, nullptr);
    int16_t status = 0;
    if (targetNumber != kUnknownCodeSet && sourceNumber != kUnknownCodeSet &&
        pluginServes(targetNumber, sourceNumber, &status)) {
        gl_cv_desc *cv = newDescriptor();
        if (cv == nullptr)
            return handOut(out, &cv_nomem);
        *out = cv;
        return openThroughPlugin(cv, targetNumber, sourceNumber, status, 0);
    }
    return gl_iconv_open(out, target.c_str(), source.c_str()) == 0 ? 1 : -1;
}

int gl_iconv_open(gl_cv_desc **out, const char *target_name, const char *source_name)
{
    if (out == nullptr)
        return -1;
    if (target_name == nullptr || source_name == nullptr || std::strcmp(target_name, source_name) == 0)
        return handOut(out, &cv_filer);
    const std::string name = std::string(source_name) + "_" + target_name + ".cvo";
    if (name.size() + 1 > kNameMax)
        return handOut(out, &cv_filer);
    return gl_iconv_open1(out, name.c_str());
}

int gl_iconv_open1(gl_cv_desc **out, const char *file_name)
{
    if (out == nullptr)
        return -1;
    gl_cv_desc *cv = newDescriptor();
    if (cv == nullptr)
        return handOut(out, &cv_nomem);
    *out = cv;
    if (file_name == nullptr) {
        cv->error = kErrFile;
        return -1;
    }
    return loadNamed(cv, file_name);
}

int gl_cv_unload(gl_cv_desc *cv)
{
    if (cv == nullptr)
        return -1;
    if (isFallback(cv))
        return 0;
    if (cv->glu_flag != 0) {
        int16_t status = 0;
        if (fn_glu_cv_close != nullptr)
            fn_glu_cv_close(cv->glu_cv, &status);
        cv->glu_cv = nullptr;
        cv->glu_flag = 0;
    }
    freeTables(cv);
    // The single-byte table is not the descriptor's: it stays for whoever asked for it (cvconvert.cpp).
    _gl_free_ptr(cv);
    return 0;
}

} // extern "C"
