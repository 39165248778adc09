// dtparse_shape.cpp: the usual read of the usual text, numbers of one fixed shape ("2024-02-29 23:59:58" by
// "%Y-%m-%d %H:%M:%S"). The format's shape is kept per thread beside the facts of the locale it was
// compiled for; the facts are gathered again on every call and a shape serves only a locale of the same
// facts, so that a locale changed or reloaded in place, or freed and another made at its address, never
// meets a shape compiled for other contents. The shape takes the text place by place, and its numbers go
// into the plain reader's parse record by the same stores in the format's order, to the same finish.
#include <cstring>

#include "zodado/datetime/dtfixed.h"
#include "zodado/datetime/dtparse_internal.h"
#include "zodado/datetime/dttime_internal.h"

namespace gl::dt {
namespace {

// The directive letter of each unit, whose number field stores it.
constexpr char kLetterOfUnit[kFixedUnits] = {'Y', 'm', 'd', 'H', 'M', 'S'};

struct ShapeRoad {
    char format[FixedShape::kMaxLength] = {};
    unsigned char lastByte = 0;
    // Whether the format has a shape in a locale that asks nothing of it; no other locale gives it one.
    bool candidate = false;
    bool compiled = false;
    FixedShapeLocale facts;
    FixedShape shape;
    const NumberField *fields[FixedShape::kMaxNumbers] = {}; // the field of each of the shape's numbers
};

ShapeRoad compileRoad(const char *format)
{
    ShapeRoad road;
    const size_t length = std::strlen(format);
    if (length == 0 || length >= sizeof road.format)
        return road;
    std::memcpy(road.format, format, length);
    road.lastByte = static_cast<unsigned char>(format[length - 1]);
    FixedShapeLocale lenient;
    lenient.limit = 0x100;
    lenient.monthCount = 12;
    lenient.readsNumbers = true;
    road.candidate = compileFixedShape(lenient, format, true).usable;
    return road;
}

void compileShape(ShapeRoad &road, const FixedShapeLocale &facts)
{
    road.shape = compileFixedShape(facts, road.format, true);
    road.facts = facts;
    road.compiled = true;
    for (int k = 0; k < road.shape.numberCount; ++k)
        road.fields[k] = numberFieldOf(static_cast<unsigned char>(kLetterOfUnit[road.shape.numbers[k].unit]), false);
}

} // namespace

PlainParse parseShape(gl_locale_obj *loc, const char *input, const char *format, gl_broken_time *tm,
                      const gl_date *today, int rule)
{
    constexpr PlainParse declined{false, nullptr};
    thread_local KeptPlan<ShapeRoad> kept;
    ShapeRoad &road = kept.of(format, compileRoad);
    if (!road.candidate)
        return declined;
    if (const FixedShapeLocale facts = fixedShapeLocale(loc, road.lastByte, true); !road.compiled || !(facts == road.facts))
        compileShape(road, facts);
    const FixedShape &shape = road.shape;
    if (!shape.usable)
        return declined;
    int64_t units[kFixedUnits];
    const char *end = readFixedShape(shape, input, units);
    if (end == nullptr)
        return declined;
    ptime_fields f{};
    const NumberField *const *fields = road.fields;
    const FixedShape::Number *numbers = shape.numbers;
    for (int k = 0, count = shape.numberCount; k < count; ++k)
        fields[k]->store(f, static_cast<int>(units[numbers[k].unit]));
    // The integer field reader clears the error word with each number it converts.
    *_gl_ext_errno(loc) = 0;
    if (!finishParse(loc, f, tm, today, rule))
        return PlainParse{true, nullptr};
    return PlainParse{true, end};
}

} // namespace gl::dt
