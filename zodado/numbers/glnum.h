/* glnum.h: numbers as text in a locale: integers in bases 2 to 36 and real numbers from wide or
 * multibyte text (with the locale's decimal point, sign strings and digit grouping), and integers
 * back to text. The digit arithmetic is the C library's; these calls translate the locale's text.
 * Error word: 1 a character the single-byte class table cannot test, 6 empty input or a value out of
 * range, 7 malformed grouping or grouped text too long, 46 no number in a real-number text.
 */
#ifndef TSN_ZODADO_GLNUM_H
#define TSN_ZODADO_GLNUM_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "zodado/gllocale.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Integers from text. With grouping the digits must carry the thousands separator at every group
 * boundary of the locale's grouping. Errors give LONG_MAX (the unsigned multibyte form ULONG_MAX). */
long gl_wcstol(gl_locale_obj *loc, const gl_wchar *ws, gl_wchar **end, int base, int grouping);
unsigned long gl_wcstoul(gl_locale_obj *loc, const gl_wchar *ws, gl_wchar **end, int base, int grouping);
long gl_mbstol(gl_locale_obj *loc, const char *s, char **end, int base, int grouping);
unsigned long gl_mbstoul(gl_locale_obj *loc, const char *s, char **end, int base, int grouping);

/* Integers to text in base 2..36 (digits 0-9, A-Z); another base writes an empty string. With grouping
 * the wide forms return the length needed (terminator included) and write nothing beyond size. */
int gl_ltowcs(gl_locale_obj *loc, gl_wchar *out, size_t size, long value, int base, int grouping);
int gl_ultowcs(gl_locale_obj *loc, gl_wchar *out, size_t size, unsigned long value, int base, int grouping);
void gl_ltombs(gl_locale_obj *loc, char *out, size_t size, long value, int base, int grouping);
void gl_ultombs(gl_locale_obj *loc, char *out, size_t size, unsigned long value, int base, int grouping);

/* Real numbers from text with the numeric (monetary 0) or monetary (1) conventions. */
double gl_wcstod_num_mon(gl_locale_obj *loc, const gl_wchar *ws, gl_wchar **end, int grouping, int monetary);
double gl_wcstod(gl_locale_obj *loc, const gl_wchar *ws, gl_wchar **end, int grouping);
double gl_mbstod(gl_locale_obj *loc, const char *s, char **end, int grouping);

/* Index of the '.' or ',' after leading blanks, a sign and decimal digits; -1 when another character
 * stands there. */
int gl_getDecimalCharIndex(const char *s);

/* Character count of the thousands separator (gl_iswgrpsymb) or decimal point (gl_iswcdecml), numeric
 * (monetary 0) or monetary (1), when it starts at ws (direction 0) or ends at ws (direction 1); else 0. */
int gl_iswgrpsymb(gl_locale_obj *loc, const gl_wchar *ws, int direction, int monetary);
int gl_iswcdecml(gl_locale_obj *loc, const gl_wchar *ws, int direction, int monetary);
/* 2 for 'E' or 'e' followed by a sign, 1 for the letter alone, else 0. */
int gl_iswcexponent(const gl_wchar *ws);

/* Formatted numbers: printf-style formats (d i u o x X b q e E f g G c s, flags ' - + space 0 #, widths
 * in display columns) under the locale's decimal point, grouping and sign strings. The result is the
 * count of characters (wide) or bytes (multibyte) before the terminator, or -1 with error 1, 3, 9, 14
 * (output full, or a floating width of 100 or more), 15 (format ends inside a directive), 22 (unknown
 * conversion) or 45 (a '.' followed by neither '*', digits nor a letter). Integer arguments are int, with
 * h or H a short, with l or L a 64-bit integer; floating ones double; c takes a pointer to a multibyte
 * character (l: a wide character), s a multibyte string (l: a wide string). */
int gl_wcsfnum(gl_locale_obj *loc, gl_wchar *out, int size, const gl_wchar *format, ...);
int gl_wcsfnum1(gl_locale_obj *loc, gl_wchar *out, int size, const gl_wchar *format, va_list *args);
int gl_mbsfnum(gl_locale_obj *loc, char *out, int size, const char *format, ...);

/* Directive flags, shared by the formatters and parsers of the library. */
enum {
    GL_FMT_GROUP = 0x1,
    GL_FMT_LEFT = 0x2,
    GL_FMT_PLUS = 0x4,
    GL_FMT_SPACE = 0x8,
    GL_FMT_ZERO = 0x10,
    GL_FMT_UPPER = 0x80,
    GL_FMT_ALT = 0x100,
    GL_FMT_ARGS = 0x200,
    GL_FMT_STAR = 0x400
};

/* Reads a directive's position, flags, width and precision from *pos (just after the '%') and leaves
 * *pos at the size letter or conversion. 0, or -1 with error 45. position and args may be NULL. */
int _gl_scan_format_modifiers(gl_locale_obj *loc, const gl_wchar **pos, int *justify, gl_wchar *pad, int *width,
                              int *precision, int *flags, int *position, va_list *args);
/* Writes an integer field at *out (count starts at 1 for the terminator; the field must fit limit) and
 * advances *out and *count. 0, or -1 with error 9 (base outside 2..36) or 14. */
int _gl_format_decimal(gl_locale_obj *loc, uint64_t magnitude, int negative, int base, int *count, int limit,
                       gl_wchar **out, int width, int precision, int flags);
/* The wide string in the locale's code set into out of size bytes, terminator included: the bytes before
 * the terminator, or -1 with error 1 (a character the code set cannot hold) or 14. */
int _gl_get_mbstring(gl_locale_obj *loc, char *out, const gl_wchar *ws, int size);

/* Item 1: the most characters the date-time format can produce with the locale's names; -1 for another
 * item or a format the date-time formatter refuses. */
int gl_mbsfmtexpand(gl_locale_obj *loc, int item, const char *format);
int gl_wcsfmtexpand(gl_locale_obj *loc, int item, const gl_wchar *format);

/* Number parsing: scanf-style formats with the directives of the formatters (a '*' width suppresses the
 * assignment; '-' or '0' keeps the spaces before a field; the apostrophe admits thousands separators in
 * floating values; widths are display widths, precisions the least characters a field covers). The
 * result is the count of values stored, or -1 with error 15, 22 (a literal mismatch, an unknown
 * conversion, c with width and precision, a negative value for an unsigned conversion), 45, or 3. */
int gl_wcspnum(gl_locale_obj *loc, const gl_wchar *input, const gl_wchar *format, ...);
int gl_wcspnum1(gl_locale_obj *loc, const gl_wchar *input, const gl_wchar *format, va_list *args);
int gl_mbspnum(gl_locale_obj *loc, const char *input, const char *format, ...);
/* Reads an integer field at *pos in base: 0 with *pos after it (error 6 when out of range), or -1.
 * *negative is set to 1 for a sign and never cleared. */
int _gl_scan_decimal(gl_locale_obj *loc, uint64_t *magnitude, int *negative, int base, const gl_wchar **pos,
                     int width, int precision);

/* Money as text: strfmon-style formats under the locale's LC_MONETARY conventions. A directive is '%', flags
 * ('!' no currency symbol, '(' negative amounts in parentheses, '+' the sign strings, '-' left-justified,
 * '=' and a fill character, '^' no grouping), a field width, '#' and a left precision (integer digits filled
 * to that many), '.' and a right precision, then 'i' (international symbol) or 'n' (national); "%%" is one
 * '%'. Each directive takes a double. The result is the count of characters (wide) or bytes (multibyte)
 * before the terminator, or -1 with error 1, 3, 14 (output full) or 20 (a conversion other than i or n);
 * what was written before the failing directive stays in the output. */
int gl_wcsfmon(gl_locale_obj *loc, gl_wchar *out, int size, const gl_wchar *format, ...);
int gl_wcsfmon1(gl_locale_obj *loc, gl_wchar *out, int size, const gl_wchar *format, va_list *args);
int gl_mbsfmon(gl_locale_obj *loc, char *out, int size, const char *format, ...);

/* Money from text under the same directives (of the flags, '-' and '0' keep the spaces before an amount and
 * the apostrophe admits thousands separators; a width limits the columns of input an amount reads). Each
 * amount may stand in the positive or the negative layout of the locale; the currency symbol is optional.
 * Each directive stores a double through the next pointer. The result is the input position after the last
 * item read, or NULL with error 1, 3, 9 (an amount in neither layout) or 22 (a literal mismatch, a format
 * ending inside a directive, a conversion other than i or n); amounts stored before stay stored. */
gl_wchar *gl_wcspmon(gl_locale_obj *loc, const gl_wchar *input, const gl_wchar *format, ...);
gl_wchar *gl_wcspmon1(gl_locale_obj *loc, const gl_wchar *input, const gl_wchar *format, va_list *args);
char *gl_mbspmon(gl_locale_obj *loc, const char *input, const char *format, ...);

#ifdef __cplusplus
}
#endif

#endif
