// dtfmt.h: what the DATETIME and INTERVAL format files share: the directive scanner, the translation of
// the DBTIME notation into the locale library's, the units a format covers, and the formats in force.
#ifndef TSN_GENLIB_DTFMT_H
#define TSN_GENLIB_DTFMT_H

#include <string>

#include "errnums.h"
#include "genlib/datetime/dtfields.h"

namespace dt {

enum class EraStyleDt { kNone, kAlternative, kEraName };

// One %-directive after its '%': the '-' flag, width, precision, modifier (E, O, i or 0) and letter.
struct Directive {
    bool flag = false;
    std::string width;
    std::string precision;
    bool hasPrecision = false;
    char modifier = 0;
    char letter = 0;
};

// Reads the directive that starts at p (just after the '%'); the position after its letter.
const char *scanDirective(const char *p, Directive &d);

// The DBTIME notation into the locale library's: 0, -1275 or -1276. parse: the form for the parser;
// iPrefix: fractions written %iF.
int translateFormat(const char *source, std::string &out, bool parse, bool iPrefix);

// The units a format covers as qualifier codes [start, end]; end -1 when none. 0 or -1275.
int formatUnits(const char *format, int &start, int &end);
// Their DATETIME qualifier, 0 when none, or -1275.
int qualOfFormat(const char *format);

// The source of the format in force (the caller's when given); translate false for the locale's and the
// built-in formats, which are in the locale notation already.
const char *sourceFormat(const char *given, bool interval, bool &translate);
// The DATETIME format in force, translated as asked: a copy, or the text itself (the caller's, the
// environment's, the locale's, or this thread's last translation, kept until its next call).
int formatInForce(const char *given, std::string &out, bool parse, bool iPrefix);
int formatInForce(const char *given, const char *&out, bool parse, bool iPrefix);
// The same in place, with the qualifier of the text (qualOfFormat), kept with the translation.
int formatAndQualInForce(const char *given, const char *&out, int &qual, bool parse, bool iPrefix);

// The part of format that covers qual's units, in new memory.
char *formatForQual(int qual, const char *format);

// DATETIME text by a format (the one in force when given is null): written into text (size bytes and the
// terminator) or read from it. byShape false keeps to the general way, which the fixed shapes of the
// caller's formats stand in front of.
int formatValue(dtime_t *value, char *text, int size, const char *given, bool byShape);
int parseValue(const char *text, const char *given, dtime_t *value, bool byShape);

// The caller's format by its fixed shape: true with the result in rc when the shape took the value or the
// text, false (nothing changed) for the general way to answer.
bool formatByShape(dtime_t *value, char *text, int size, const char *given, int &rc);
bool parseByShape(const char *text, const char *given, dtime_t *value, int &rc);

// DATE text by a format of the locale library: written into text (size bytes with the terminator). byShape
// false keeps to the general way; formatDateByShape is the format's fixed shape in front of it, true with
// the result in rc when it wrote the date.
int dateText(int32_t jdate, const char *format, char *text, int size, bool byShape);
bool formatDateByShape(int32_t jdate, const char *format, char *text, int size, int &rc);

// The first error of the library's locale initialisation (-23108 when none is recorded), 0 when ready.
int localeReady();

} // namespace dt

extern "C" {
int getfmtqual(const char *format);
int getdatetimefmt(char **format);
char *qualtofmt(int qual, const char *format);
int frommilitary(const char *text, int pm);
}

#endif // TSN_GENLIB_DTFMT_H
