// itint8.h: ITInt8, the 8-byte integer of the C++ interface (INT8 and SERIAL8 values, serial values,
// large-object sizes), a plain value over the runtime's tsn_int8_t and its functions. NULL is a value of
// its own; the smallest long stands for it in the conversions from and to long. Nothing is reported: a
// failed runtime operation leaves its output as it was.
#ifndef TSN_IT_INT8_H
#define TSN_IT_INT8_H

#include <iosfwd>

#include "int8.h"

class ITString;

class ITInt8 {
public:
    ITInt8();
    ITInt8(const int value);
    ITInt8(const long value);
    ITInt8(const long long value);
    ITInt8(const float value);
    ITInt8(const double value);
    ITInt8(const tsn_int8 value);
    // The runtime's grammar; the empty text is NULL.
    ITInt8(const ITString &text);

    ITInt8 &operator+=(const ITInt8 &other);
    ITInt8 &operator-=(const ITInt8 &other);
    ITInt8 &operator*=(const ITInt8 &other);
    ITInt8 &operator/=(const ITInt8 &other);
    // Negates this object in place.
    ITInt8 &operator-();
    ITInt8 &operator++();
    ITInt8 &operator--();
    ITInt8 operator++(int);
    ITInt8 operator--(int);

    operator int() const;
    operator long() const;
    operator long long() const;
    operator float() const;
    operator double() const;
    operator tsn_int8() const;
    // The decimal text; NULL gives the empty text.
    operator ITString() const;
    int IsNull() const;

private:
    tsn_int8 value;
};

ITInt8 operator+(const ITInt8 &a, const ITInt8 &b);
ITInt8 operator-(const ITInt8 &a, const ITInt8 &b);
ITInt8 operator*(const ITInt8 &a, const ITInt8 &b);
ITInt8 operator/(const ITInt8 &a, const ITInt8 &b);
// With a NULL operand ==, > and >= are 0 and !=, < and <= are 1.
int operator==(const ITInt8 &a, const ITInt8 &b);
int operator!=(const ITInt8 &a, const ITInt8 &b);
int operator<(const ITInt8 &a, const ITInt8 &b);
int operator<=(const ITInt8 &a, const ITInt8 &b);
int operator>(const ITInt8 &a, const ITInt8 &b);
int operator>=(const ITInt8 &a, const ITInt8 &b);

std::ostream &operator<<(std::ostream &out, const ITInt8 &value);
// One word of at most 127 characters.
std::istream &operator>>(std::istream &in, ITInt8 &value);

#endif // TSN_IT_INT8_H
