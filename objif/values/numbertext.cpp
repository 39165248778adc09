// Number text through std::to_chars, which never looks at the C locale.
#include "objif/values/numbertext.h"

#include <charconv>

namespace {

// Ends the text at what to_chars wrote; an empty text when it did not fit.
NumberText ended(NumberText &out, std::to_chars_result written)
{
    if (written.ec != std::errc() || written.ptr >= out.text + kNumberTextBytes)
        out.text[0] = '\0';
    else
        *written.ptr = '\0';
    return out;
}

} // namespace

NumberText integerText(long number)
{
    NumberText out;
    return ended(out, std::to_chars(out.text, out.text + kNumberTextBytes - 1, number));
}

NumberText generalText(double number, int precision)
{
    NumberText out;
    return ended(out, std::to_chars(out.text, out.text + kNumberTextBytes - 1, number, std::chars_format::general, precision));
}

NumberText fixedText(double number, int digits)
{
    NumberText out;
    return ended(out, std::to_chars(out.text, out.text + kNumberTextBytes - 1, number, std::chars_format::fixed, digits));
}

double leadingNumber(const std::string &text)
{
    const char *p = text.c_str();
    const char *end = p + text.size();
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    if (p < end && *p == '+')
        ++p;
    double value = 0.0;
    if (std::from_chars(p, end, value).ec != std::errc())
        return 0.0;
    return value;
}
