// dtfmtshape.cpp: DATETIME text by the caller's format, and DATE text by a format, when the format makes
// text of one fixed shape (every number its own width at its own place, "%d.%m.%Y %H:%M:%S"). The caller's format maps straight to
// its compiled shape through a cache per thread and way, so that a call neither translates the format nor
// looks up the locale library's own plan of it. A value or text the shape does not take is left to the
// general way, which gives the same answer for everything the shape takes.

#include <cstdint>
#include <cstring>
#include <string>

#include "genlib/datetime/dtfields.h"
#include "genlib/datetime/dtfmt.h"
#include "genlib/locale/rirenv.h"
#include "zodado/datetime/dtfixed.h"

namespace dt {

static_assert(int{gl::dt::kFixedYear} == kYear && int{gl::dt::kFixedMonth} == kMonth &&
                  int{gl::dt::kFixedDay} == kDay && int{gl::dt::kFixedHour} == kHour &&
                  int{gl::dt::kFixedMinute} == kMinute && int{gl::dt::kFixedSecond} == kSecond,
              "a shape's units are read straight into the fields");

namespace {

// The caller's format, the environment it was compiled in, its qualifier and its shape. The environment's
// change count moves with any switch of locale or environment, so that a shape is never used beside
// conventions it was not compiled for.
struct ShapeOfFormat {
    static constexpr size_t kMaxFormat = gl::dt::FixedShape::kMaxLength;
    uint64_t changes = 0; // RirEnvChanges() at compiling; 0: nothing kept
    const gl_locale_obj *locale = nullptr;
    size_t length = 0;
    char format[kMaxFormat];
    bool usable = false;
    Qual qual{};
    gl::dt::FixedShape shape;
};

// The formats of one way kept by a thread. Formats are few and repeat; a few are kept so that a caller
// taking turns between two or three (a format without a shape among them) compiles none of them again.
struct KeptShapes {
    static constexpr int kCount = 4;
    ShapeOfFormat entries[kCount];
    int next = 0; // the entry the next new format replaces
};

bool isKept(const ShapeOfFormat &e, uint64_t changes, const gl_locale_obj *loc, const char *given, size_t length)
{
    return e.changes == changes && e.locale == loc && e.length == length && std::memcmp(e.format, given, length) == 0;
}

// The entry of a format kept for one way, compiled by compile(entry) when it is not kept; nullptr when the
// format has no shape.
template <class Compile>
const ShapeOfFormat *keptShape(KeptShapes &kept, const char *given, gl_locale_obj *loc, Compile compile)
{
    const uint64_t changes = RirEnvChanges();
    const size_t length = std::strlen(given);
    if (length >= ShapeOfFormat::kMaxFormat)
        return nullptr;
    for (const ShapeOfFormat &e : kept.entries)
        if (isKept(e, changes, loc, given, length))
            return e.usable ? &e : nullptr;
    ShapeOfFormat &e = kept.entries[kept.next];
    kept.next = (kept.next + 1) % KeptShapes::kCount;
    e.usable = false;
    e.changes = changes;
    e.locale = loc;
    e.length = length;
    std::memcpy(e.format, given, length);
    compile(e);
    return e.usable ? &e : nullptr;
}

// The entry of the caller's DATETIME format for one way (parse: reading).
const ShapeOfFormat *shapeOf(KeptShapes &kept, const char *given, gl_locale_obj *loc, bool parse)
{
    return keptShape(kept, given, loc, [&](ShapeOfFormat &e) {
        std::string translated;
        if (translateFormat(given, translated, parse, true) != 0)
            return;
        const int qual = qualOfFormat(translated.c_str());
        e.shape = gl::dt::compileFixedShape(loc, translated.c_str(), parse);
        // The qualifier is checked once here: a valid one stays valid, and checking it records nothing.
        e.usable = e.shape.usable && qual > 0 && checkQual(qual, false);
        e.qual = splitQual(qual);
    });
}

thread_local KeptShapes keptForReading;
thread_local KeptShapes keptForWriting;
thread_local KeptShapes keptForDates;

} // namespace

bool parseByShape(const char *text, const char *given, dtime_t *value, int &rc)
{
    gl_locale_obj *loc = CheckRirEnv()->locale;
    const ShapeOfFormat *kept = shapeOf(keptForReading, given, loc, true);
    if (kept == nullptr)
        return false;
    // The units the text does not give are those of the general reader's empty record.
    DtFields f;
    f.u = {0, 1, 1, 0, 0, 0, 0};
    // The shape takes spaces after it and nothing else, as the general way does.
    if (gl::dt::readFixedShape(kept->shape, text, f.u.data()) == nullptr)
        return false;
    *_gl_ext_errno(loc) = 0;
    // fieldsIntoValue's own first way, the qualifier being known valid: the digits straight into a value of
    // the format's qualifier.
    if (value->dt_qual == kept->qual.word && packExactly(f, kept->qual, &value->dt_dec))
        rc = 0;
    else
        rc = fieldsIntoValue(f, kept->qual, value);
    return true;
}

bool formatByShape(dtime_t *value, char *text, int size, const char *given, int &rc)
{
    gl_locale_obj *loc = CheckRirEnv()->locale;
    const ShapeOfFormat *kept = shapeOf(keptForWriting, given, loc, false);
    if (kept == nullptr || value->dt_qual != kept->qual.word || isNull(&value->dt_dec) || !plainDigits(&value->dt_dec))
        return false;
    const DtFields f = unpack(&value->dt_dec, kept->qual);
    if (gl::dt::writeFixedShape(kept->shape, f.u.data(), text, size + 1) < 0)
        return false;
    *_gl_ext_errno(loc) = 0;
    rc = 0;
    return true;
}

bool formatDateByShape(int32_t jdate, const char *format, char *text, int size, int &rc)
{
    if (jdate < TSN_DATE_MIN || jdate > TSN_DATE_MAX)
        return false;
    gl_locale_obj *loc = CheckRirEnv()->locale;
    // A DATE format is in the locale library's notation already.
    const ShapeOfFormat *kept = keptShape(keptForDates, format, loc, [&](ShapeOfFormat &e) {
        e.shape = gl::dt::compileFixedShape(loc, format, false);
        e.usable = e.shape.usable;
    });
    if (kept == nullptr)
        return false;
    // A date's record has its time of day at zero.
    int64_t units[gl::dt::kFixedUnits] = {};
    int month = 0, day = 0;
    civilDate(jdate, units[gl::dt::kFixedYear], month, day);
    units[gl::dt::kFixedMonth] = month;
    units[gl::dt::kFixedDay] = day;
    if (gl::dt::writeFixedShape(kept->shape, units, text, size) < 0)
        return false;
    *_gl_ext_errno(loc) = 0;
    rc = 0;
    return true;
}

} // namespace dt
