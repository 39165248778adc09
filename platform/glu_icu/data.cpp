// data.cpp: the plug-in's two data files. The Unicode data file "gluicu.dat" names the oldest Unicode
// version the plug-in's callers may rely on; loading it starts ICU (whose own data is built into its
// library) and checks that ICU's Unicode is at least that version. The locale map "locmap" (locmap.h)
// says which locales and code sets the plug-in serves.

#include <unicode/uclean.h>
#include <unicode/uchar.h>
#include <unicode/udata.h>
#include <unicode/utypes.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "glu_icu.h"
#include "locmap.h"

namespace {

constexpr const char *kDataFileName = "gluicu.dat";
constexpr const char *kDataMagic = "tsnglu-unicode";
constexpr long kFileMax = 1 << 20;

glu::LocaleMap *loadedMap = nullptr;

struct UnicodeData {
    UVersionInfo unicode;
};

// The whole file dir/name, read through the library's stream services; false when it cannot be read or is
// larger than kFileMax.
bool readFile(const char *dir, const char *name, std::string &text)
{
    if (dir == nullptr)
        return false;
    std::string path(dir);
    path.append("/").append(name);
    FILE *file = std::fopen(path.c_str(), "r");
    if (file == nullptr)
        return false;
    const glu::Services &s = glu::services();
    text.clear();
    int c;
    while ((c = s.fgetc(file)) != EOF && static_cast<long>(text.size()) < kFileMax)
        text.push_back(static_cast<char>(c));
    const bool ok = s.ferror(file) == 0 && c == EOF;
    std::fclose(file);
    return ok;
}

// "tsnglu-unicode <major>.<minor>" on the first line.
bool parseDataFile(std::string_view text, UVersionInfo required)
{
    text = text.substr(0, text.find('\n'));
    if (text.substr(0, std::strlen(kDataMagic)) != kDataMagic)
        return false;
    text.remove_prefix(std::strlen(kDataMagic));
    if (text.empty() || text.front() != ' ')
        return false;
    const std::string version(text.substr(1));
    if (version.empty() || version.size() > U_MAX_VERSION_STRING_LENGTH - 1 ||
        version.find_first_not_of("0123456789.") != std::string::npos)
        return false;
    u_versionFromString(required, version.c_str());
    return true;
}

} // namespace

const glu::LocaleMap *glu::currentMap() { return loadedMap; }

extern "C" {

int glu_getIcuDataFileName(char *name, int size)
{
    if (name == nullptr || size <= static_cast<int>(std::strlen(kDataFileName)))
        return -1;
    std::strcpy(name, kDataFileName);
    return 0;
}

const char *glu_icuErrorName(int code) { return u_errorName(static_cast<UErrorCode>(code)); }

glu_handle glu_loadIcuData(const char *dir, int flags, int16_t *st)
{
    try {
        std::string text;
        UVersionInfo required{};
        if (!readFile(dir, kDataFileName, text) || !parseDataFile(text, required)) {
            glu::log("glu_loadIcuData: the Unicode data file is missing or malformed");
            glu::setStatus(st, glu::kNotFound);
            return nullptr;
        }
        UErrorCode error = U_ZERO_ERROR;
        u_init(&error);
        auto *data = glu::create<UnicodeData>();
        if (U_FAILURE(error) || data == nullptr) {
            glu::destroy(data);
            glu::setStatus(st, U_FAILURE(error) ? glu::kNotFound : glu::kNoMemory);
            return nullptr;
        }
        u_getUnicodeVersion(data->unicode);
        if (std::memcmp(data->unicode, required, sizeof(UVersionInfo)) < 0) {
            glu::log("glu_loadIcuData: ICU's Unicode is older than the data file requires");
            glu::destroy(data);
            glu::setStatus(st, glu::kNotFound);
            return nullptr;
        }
        return data;
    } catch (const std::bad_alloc &) {
        glu::setStatus(st, glu::kNoMemory);
        return nullptr;
    }
}

void glu_unloadIcuData(glu_handle data) { glu::destroy(static_cast<UnicodeData *>(data)); }

glu_handle glu_loadMapData(const char *dir, int16_t *st)
{
    try {
        std::string text;
        if (!readFile(dir, "locmap", text)) {
            glu::setStatus(st, glu::kNotFound);
            return nullptr;
        }
        glu::LocaleMap parsed;
        size_t badLine = 0;
        if (!glu::parseLocaleMap(text, parsed, badLine)) {
            const std::string message = "glu_loadMapData: locmap line " + std::to_string(badLine) + " is not a row";
            glu::log(message.c_str());
            glu::setStatus(st, glu::kNotFound);
            return nullptr;
        }
        auto *map = glu::create<glu::LocaleMap>(std::move(parsed));
        if (map == nullptr)
            glu::setStatus(st, glu::kNoMemory);
        else
            loadedMap = map;
        return map;
    } catch (const std::bad_alloc &) {
        glu::setStatus(st, glu::kNoMemory);
        return nullptr;
    }
}

void glu_unloadMapData(glu_handle map)
{
    if (map == loadedMap)
        loadedMap = nullptr;
    glu::destroy(static_cast<glu::LocaleMap *>(map));
}

} // extern "C"
