// dtparse_plain.cpp: the usual date-time read, numbers of a Gregorian date and time between literal
// characters ("%Y-%m-%d %H:%M:%S", "%02d.%02m.%04Y"), straight from the bytes of the text. The format is
// compiled once into steps (kept per thread for the last format read), and the text is walked as the
// general reader walks its wide copy: the locale's blanks, the literal characters, numbers of at most their
// width of digits, each in its range. What comes out is the same parse record, turned into the date by
// the same code. Anything the steps do not cover (other directives, modifiers, bytes that are not their own
// wide character, a sign or a space where a number starts, a parse that fails) is declined, changing
// nothing, so the general reader answers it, errors included.
#include <cstring>

#include "zodado/datetime/dtparse_internal.h"
#include "zodado/datetime/dttime_internal.h"

namespace gl::dt {
namespace {

constexpr int kMaxSteps = 32;
// Widths above this are left to the general reader: the digits it reads must fit the plain sum below.
constexpr int kMaxWidth = 9;

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

struct Step {
    enum Kind : unsigned char { kLiteral, kPercent, kNumber } kind;
    unsigned char byte;   // kLiteral: the format's character
    int width;            // kNumber: the most digits
    const NumberField *field;
};

struct Plan {
    Step steps[kMaxSteps];
    int count = 0;
    unsigned char highest = 0; // the format's highest byte, checked against the locale's plain limit
    bool directives = false;
    bool numbers = false;
    bool usable = false;
};

bool takenLetter(unsigned char c) { return c != 0 && std::strchr("deHmMSY", c) != nullptr; }

// The modifiers between '%' and the letter as the directive scanner reads them; false for any it would
// refuse and for a precision, which the plain steps do not read.
bool scanModifiers(const unsigned char *&p, bool &widthGiven, int &width)
{
    widthGiven = false;
    if (isLetter(*p))
        return true;
    for (; *p != 0 && std::strchr("-0+ #'", *p) != nullptr; ++p) {
        if (*p == '0') {
            ++p;
            break;
        }
    }
    if (isDigit(*p)) {
        int v = 0;
        for (; isDigit(*p); ++p) {
            v = v * 10 + (*p - '0');
            if (v > kModifierMax)
                return false;
        }
        if (*p == '$')
            return false;
        width = v;
        widthGiven = true;
    }
    return *p != '*' && *p != '.';
}

Plan compile(const char *format)
{
    Plan plan;
    for (const auto *p = reinterpret_cast<const unsigned char *>(format); *p != 0;) {
        if (plan.count == kMaxSteps)
            return plan;
        Step &step = plan.steps[plan.count++];
        if (*p > plan.highest)
            plan.highest = *p;
        if (*p != '%') {
            step = Step{Step::kLiteral, *p++, 0, nullptr};
            continue;
        }
        plan.directives = true;
        ++p;
        bool widthGiven = false;
        int width = 0;
        if (!scanModifiers(p, widthGiven, width))
            return plan;
        if (*p > plan.highest)
            plan.highest = *p;
        if (*p == '%') {
            step = Step{Step::kPercent, '%', 0, nullptr};
        } else if (takenLetter(*p)) {
            const NumberField *field = numberFieldOf(*p, false);
            step = Step{Step::kNumber, 0, widthGiven ? width : field->width, field};
            plan.numbers = true;
            if (step.width < 1 || step.width > kMaxWidth)
                return plan;
        } else {
            return plan;
        }
        ++p;
    }
    plan.usable = true;
    return plan;
}

// The locale's blank and space classes of the bytes a walk meets: read from the single-byte table where
// there is one, else asked of the locale (as the general reader's class test does).
class ByteClasses {
public:
    explicit ByteClasses(gl_locale_obj *loc)
        : loc_(loc), table_(loc->single_byte && loc->sb_class != nullptr ? loc->sb_class : nullptr)
    {
    }
    bool blank(unsigned char c) const { return c != 0 && is(c, GL_CLASS_BLANK); }
    bool space(unsigned char c) const { return c != 0 && is(c, GL_CLASS_SPACE); }

private:
    bool is(unsigned char c, int mask) const
    {
        return table_ != nullptr ? (table_[c] & mask) != 0 : hasClass(loc_, c, mask);
    }
    gl_locale_obj *loc_;
    const unsigned short *table_;
};

class PlainWalk {
public:
    explicit PlainWalk(gl_locale_obj *loc) : classes_(loc), monthLimit_(loc->mon_count) {}

    // The input after the text the plan read into f, or nullptr to decline.
    const unsigned char *walk(const Plan &plan, const unsigned char *in, ptime_fields &f) const
    {
        // The numbers are stored after the walk, in their order: no call inside the loop, so that the plan
        // and the classes stay in registers.
        Read read[kMaxSteps];
        int reads = 0;
        const Step *const steps = plan.steps;
        const int count = plan.count;
        for (int i = 0; i < count; ++i) {
            const Step &s = steps[i];
            if (s.kind == Step::kNumber) {
                if ((in = number(in, s, read[reads++])) == nullptr)
                    return nullptr;
                continue;
            }
            if (s.kind == Step::kPercent) {
                if (*in != '%')
                    return nullptr;
                ++in;
                continue;
            }
            if (classes_.blank(s.byte)) {
                while (i + 1 < count && steps[i + 1].kind == Step::kLiteral && classes_.blank(steps[i + 1].byte))
                    ++i;
                while (classes_.blank(*in))
                    ++in;
                continue;
            }
            // The literal itself is no blank, so blanks before it are skipped only where it is not met.
            if (*in != s.byte) {
                while (classes_.blank(*in))
                    ++in;
                if (*in != s.byte)
                    return nullptr;
            }
            ++in;
        }
        for (int i = 0; i < reads; ++i)
            read[i].field->store(f, read[i].value);
        return in;
    }

private:
    struct Read {
        const NumberField *field;
        int value;
    };

    // The integer field reader's walk for a number that starts with a digit: digits up to the width, then
    // (the width not filled) nothing when no blank or space follows, the one case taken here.
    const unsigned char *number(const unsigned char *in, const Step &s, Read &read) const
    {
        const unsigned first = static_cast<unsigned>(in[0] - '0');
        if (first > 9 || classes_.space(in[0]))
            return nullptr;
        const int width = s.width;
        int v = static_cast<int>(first), digits = 1;
        for (; digits < width; ++digits) {
            const unsigned d = static_cast<unsigned>(in[digits] - '0');
            if (d > 9)
                break;
            v = v * 10 + static_cast<int>(d);
        }
        in += digits;
        if (digits < width && (classes_.blank(*in) || classes_.space(*in)))
            return nullptr;
        const NumberField &d = *s.field;
        const int most = d.most < 0 ? monthLimit_ : d.most;
        if (v < d.least || v > most)
            return nullptr;
        read = Read{&d, v};
        return in;
    }

    ByteClasses classes_;
    int monthLimit_; // the month limit + 1, the largest month number
};

// Whether every byte of the text is below the plain limit (its own wide character).
bool plainText(const unsigned char *p, unsigned limit)
{
    if (limit > 0xFF)
        return true;
    for (; *p != 0; ++p)
        if (*p >= limit)
            return false;
    return true;
}

} // namespace

PlainParse parsePlain(gl_locale_obj *loc, const char *input, const char *format, gl_broken_time *tm,
                      const gl_date *today, int rule)
{
    constexpr PlainParse declined{false, nullptr};
    thread_local KeptPlan<Plan> kept;
    const Plan &plan = kept.of(format, compile);
    const unsigned limit = plan.usable ? plainByteLimit(loc) : 0;
    const auto *in = reinterpret_cast<const unsigned char *>(input);
    if (limit == 0 || plan.highest >= limit || !plainText(in, limit))
        return declined;
    // A '%' of the locale's blanks, or a negative sign that starts with a digit, reads otherwise.
    if (plan.directives && hasClass(loc, '%', GL_CLASS_BLANK))
        return declined;
    if (const gl_wchar *sign = loc->num_negative_sign_w; sign != nullptr && sign[0] >= '0' && sign[0] <= '9')
        return declined;
    ptime_fields f{};
    const unsigned char *end = PlainWalk(loc).walk(plan, in, f);
    if (end == nullptr)
        return declined;
    // The integer field reader clears the error word with each number it converts.
    if (plan.numbers)
        *_gl_ext_errno(loc) = 0;
    if (!finishParse(loc, f, tm, today, rule))
        return PlainParse{true, nullptr};
    return PlainParse{true, reinterpret_cast<const char *>(end)};
}

} // namespace gl::dt
