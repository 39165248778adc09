// dtparse_shape.cpp: the usual read of the usual text, numbers of one fixed shape ("2024-02-29 23:59:58" by
// "%Y-%m-%d %H:%M:%S"). The format's shape is kept per thread beside the facts of the locale it was
// compiled for; the facts are gathered again on every call and a shape serves only a locale of the same
// facts, so that a locale changed or reloaded in place, or freed and another made at its address, never
// meets a shape compiled for other contents. The shape takes the text place by place and checks its date,
// and its numbers go straight into the caller's record where the plain reader's record and finish put them.
#include <cstring>

#include "zodado/datetime/dtfixed.h"
#include "zodado/datetime/dtparse_internal.h"
#include "zodado/datetime/dttime_internal.h"

namespace gl::dt {
namespace {

// Where each unit's number goes in the caller's record, as the plain reader's stores and its finish put it
// there: the year from 1900, the month from 0, the others as read.
struct UnitInRecord {
    int gl_broken_time::*field;
    int offset;
};
constexpr UnitInRecord kUnitInRecord[kFixedUnits] = {
    {&gl_broken_time::year, -1900}, {&gl_broken_time::month, -1}, {&gl_broken_time::mday, 0},
    {&gl_broken_time::hour, 0},     {&gl_broken_time::minute, 0}, {&gl_broken_time::second, 0},
};

struct ShapeRoad {
    char format[FixedShape::kMaxLength] = {};
    unsigned char lastByte = 0;
    // Whether the format has a shape in a locale that asks nothing of it; no other locale gives it one.
    bool candidate = false;
    bool compiled = false;
    FixedShapeLocale facts;
    FixedShape shape;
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
}

} // namespace

// A record of the shape's numbers needs neither today's date nor a century rule.
PlainParse parseShape(gl_locale_obj *loc, const char *input, const char *format, gl_broken_time *tm,
                      const gl_date * /*today*/, int /*rule*/)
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
    // The numbers go into a copy of the caller's record, which a text declined leaves unchanged.
    gl_broken_time out;
    std::memcpy(&out, tm, sizeof out);
    const char *end = readFixedShapeWith(shape, input, [&out](FixedUnit unit, int v) {
        const UnitInRecord &to = kUnitInRecord[unit];
        out.*to.field = v + to.offset;
    });
    if (end == nullptr)
        return declined;
    // The integer field reader clears the error word with each number it converts.
    *_gl_ext_errno(loc) = 0;
    // The plain reader's finish of a record of Gregorian numbers, whose date the shape has checked as the
    // finish does: each number given replaces the caller's field, and a whole date gives the weekday and
    // the day of the year; other fields and bytes stay as they were.
    constexpr unsigned kDate = 1u << kFixedYear | 1u << kFixedMonth | 1u << kFixedDay;
    if ((shape.units & kDate) == kDate)
        out.wday = gregorianWeekday(gregorianDayNumber(out.year + 1900, out.month, out.mday, out.yday));
    std::memcpy(tm, &out, sizeof out);
    return PlainParse{true, end};
}

} // namespace gl::dt
