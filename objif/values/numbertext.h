// numbertext.h: numbers as text, written and read the same way whatever C locale the application chose
// (the classic forms a string stream in its default state uses: "0.5", "1e+20", "-12"), and read in place
// from the bytes of a text without copying them.
#ifndef TSN_OBJIF_NUMBERTEXT_H
#define TSN_OBJIF_NUMBERTEXT_H

#include <istream>
#include <locale>
#include <streambuf>
#include <string>

#include "objif/public/itstring.h"

// Room for the text of any number these functions write, with its terminator.
constexpr int kNumberTextBytes = 128;

struct NumberText {
    char text[kNumberTextBytes];
};

// A whole number in decimal, with a leading "-" when negative.
NumberText integerText(long number);
// General notation with the given number of significant digits, as "%g" writes it in the C locale.
NumberText generalText(double number, int precision);
// A fixed number of digits after the point.
NumberText fixedText(double number, int digits);
// The number a text of the runtime's starts with ("59.50000", " -3.25"), read with a point whatever the
// C locale; 0 when it starts with none, as atof answers.
double leadingNumber(const std::string &text);

// A read-only stream buffer over bytes that stay where they are.
class InPlaceTextBuf : public std::streambuf {
public:
    InPlaceTextBuf(const char *bytes, size_t n)
    {
        char *begin = const_cast<char *>(bytes);
        setg(begin, begin, begin + n);
    }
};

// One number of type T that makes up the whole text (leading blanks allowed), as a stream in the classic
// locale reads it.
template <class T>
bool readWholeNumber(const ITString &text, T &out)
{
    if (text.Data() == nullptr)
        return false;
    InPlaceTextBuf bytes(text.Data(), static_cast<size_t>(text.Size()));
    std::istream in(&bytes);
    in.imbue(std::locale::classic());
    T value{};
    if (!(in >> value))
        return false;
    if (in.peek() != std::char_traits<char>::eof())
        return false;
    out = value;
    return true;
}

#endif // TSN_OBJIF_NUMBERTEXT_H
