// Fuzz target of the locale library's date-time text: the first byte picks a generated locale and a
// century rule, the rest is a format and an input separated by a NUL byte. The input is read by the
// format (parser), and the format also writes a fixed date (formatter) into a small and a large area and
// is sized by the bound mode. Bad text must give errors, never a crash, a hang or a read beyond it. The
// parser's answer (with its plain reader of numbers from the bytes) must be the general reader's: the same end,
// record and error word, and so must the answer of its reader of text of a fixed shape wherever that reader
// takes the text (declining, it must change nothing); the locales taking turns, its shapes are checked
// against locales other than the one they were compiled for. Where the format has a fixed shape, what the
// shape reads and writes must be what the general reader reads and the general writer writes.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/generated_locales.h"
#include "zodado/datetime/dtfixed.h"
#include "zodado/datetime/dtparse_internal.h"
#include "zodado/datetime/dttime.h"
#include "zodado/services/libsvc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Loaded once and kept for the life of the process.
    static const std::vector<gl_locale_obj *> *const locales =
        new std::vector<gl_locale_obj *>(loadGeneratedLocales({"en_us/0333.lco", "ja_jp/e01c.lco", "ja_jp/e007.lco",
                                                              "de_de/e01c.lco", "he_il/0394.lco"}));
    if (size == 0 || locales->empty())
        return 0;
    gl_locale_obj *loc = (*locales)[data[0] % locales->size()];
    const int rule = "RCFP"[(data[0] >> 4) % 4];
    const std::string rest(reinterpret_cast<const char *>(data + 1), size - 1);
    const size_t split = rest.find('\0');
    std::string format = rest.substr(0, split);
    std::string input = split == std::string::npos ? std::string() : rest.substr(split + 1);
    format.append(4, '\0');
    input.append(4, '\0');

    gl_broken_time t{};
    t.year = 124;
    t.month = 2;
    t.mday = 10;
    gl_broken_time general = t;
    *_gl_ext_errno(loc) = 0;
    const char *end = gl_mbsptime(loc, input.c_str(), format.c_str(), &t, rule);
    const int error = *_gl_ext_errno(loc);
    *_gl_ext_errno(loc) = 0;
    const char *generalEnd = gl::dt::parseGeneral(loc, input.c_str(), format.c_str(), &general, nullptr, rule);
    if (end != generalEnd || error != *_gl_ext_errno(loc) || std::memcmp(&t, &general, sizeof t) != 0)
        std::abort();
    gl_broken_time shaped{};
    shaped.year = 124;
    shaped.month = 2;
    shaped.mday = 10;
    const gl_broken_time before = shaped;
    *_gl_ext_errno(loc) = 77;
    const gl::dt::PlainParse road = gl::dt::parseShape(loc, input.c_str(), format.c_str(), &shaped, nullptr, rule);
    const bool same = road.taken ? road.end == generalEnd && *_gl_ext_errno(loc) == error &&
                                       std::memcmp(&shaped, &general, sizeof shaped) == 0
                                 : *_gl_ext_errno(loc) == 77 && std::memcmp(&shaped, &before, sizeof shaped) == 0;
    if (!same)
        std::abort();

    if (const gl::dt::FixedShape reading = gl::dt::compileFixedShape(loc, format.c_str(), true); reading.usable) {
        int64_t units[gl::dt::kFixedUnits] = {0, 1, 1, 0, 0, 0};
        if (const char *shapeEnd = gl::dt::readFixedShape(reading, input.c_str(), units); shapeEnd != nullptr) {
            gl_broken_time tm{};
            tm.mday = 1;
            tm.year = -1900;
            if (gl_mbsptime(loc, input.c_str(), format.c_str(), &tm, rule) != shapeEnd)
                std::abort();
            const int64_t generalUnits[gl::dt::kFixedUnits] = {int64_t{tm.year} + 1900, tm.month + 1, tm.mday,
                                                               tm.hour, tm.minute, tm.second};
            if (std::memcmp(units, generalUnits, sizeof units) != 0)
                std::abort();
        }
    }
    if (const gl::dt::FixedShape writing = gl::dt::compileFixedShape(loc, format.c_str(), false); writing.usable) {
        // Numbers from the input's bytes, in range and out of it.
        int64_t units[gl::dt::kFixedUnits];
        for (int i = 0; i < gl::dt::kFixedUnits; ++i)
            units[i] = static_cast<signed char>(input[static_cast<size_t>(i) % input.size()]) * (i == 0 ? 97 : 1);
        gl_broken_time tm{};
        tm.year = static_cast<int>(units[gl::dt::kFixedYear] - 1900);
        tm.month = static_cast<int>(units[gl::dt::kFixedMonth] - 1);
        tm.mday = static_cast<int>(units[gl::dt::kFixedDay]);
        tm.hour = static_cast<int>(units[gl::dt::kFixedHour]);
        tm.minute = static_cast<int>(units[gl::dt::kFixedMinute]);
        tm.second = static_cast<int>(units[gl::dt::kFixedSecond]);
        char byShape[64], generalText[64];
        std::memset(byShape, 0x5A, sizeof byShape);
        std::memset(generalText, 0x5A, sizeof generalText);
        const int written = gl::dt::writeFixedShape(writing, units, byShape, sizeof byShape);
        if (written >= 0 && (gl_mbsftime(loc, generalText, sizeof generalText, format.c_str(), &tm) != written ||
                             std::memcmp(byShape, generalText, sizeof generalText) != 0))
            std::abort();
    }

    gl_broken_time now{};
    now.year = 89;
    now.month = 0;
    now.mday = 8;
    now.hour = 13;
    now.fraction = 123456;
    char small[8], large[512];
    gl_mbsftime(loc, small, sizeof small, format.c_str(), &now);
    gl_mbsftime(loc, large, sizeof large, format.c_str(), &now);
    int chars = 0, bytes = 0;
    alt_tm alt;
    tm_to_alt_tm(&now, &alt, now.month);
    gl_mbsftime1(loc, nullptr, 0, format.c_str(), &alt, &chars, &bytes);
    return 0;
}
