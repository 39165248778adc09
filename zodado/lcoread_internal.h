// lcoread_internal.h: the token readers of the locale object file format (lcoformat.h) and the section
// readers that lcoread.cpp calls for LC_COLLATE (lcocollate.cpp) and LC_TIME (lcotime.cpp).
//
// Every reader checks what it reads against the bytes there and the format's limits: a file that ends
// early or holds a number out of range fails, and nothing is written outside what was allocated for it.
#ifndef TSN_ZODADO_LCOREAD_INTERNAL_H
#define TSN_ZODADO_LCOREAD_INTERNAL_H

#include <cstdio>
#include <string>

#include "zodado/gllocale.h"
#include "zodado/lcoread.h"

namespace gl::lco {

constexpr int kErrMalformed = 11;

// One text line of at most size - 1 characters, the newline included when it fits; false at the end.
bool readLine(FILE *file, int size, std::string *line);
// An INT that must start with a sign or a digit; false otherwise.
bool readInt(FILE *file, int *value);
// HEX(n), every character a hexadecimal digit.
bool readHex(FILE *file, int n, unsigned *value);
// WS then HEX(n): the first byte that is not white space is the first digit.
bool readHexAfterSpace(FILE *file, int n, unsigned *value);
// WCHAR: white space, then HEX(8).
bool readWideChar(FILE *file, gl_wchar *wc);
// STRING: a new owned string (nullptr for failure, with *status 3 or 8).
char *readString(FILE *file, int *status);
// GROUP into values[16]; false with *status 4.
bool readGroup(FILE *file, int32_t values[16], int *status);

// Reads lines of at most lineSize - 1 characters until one is the marker line of category (lcomarkers.cpp);
// false at the end of the file.
bool findMarker(FILE *file, int category, int lineSize);

// The first line of LC_COLLATE: 1 weight tables follow (coll_type 1), 2 the Thai rule (coll_type 2, nothing
// follows), -1 neither (coll_type 0).
int readCollateKind(FILE *file, gl_locale_obj *loc);
// The weight tables after that line: 0, or -1 with the error word set.
int readCollateTables(FILE *file, gl_locale_obj *loc);
// Keeps the file of a section whose weight tables were not read yet, positioned after its first line, so
// that gl_collation_load reads them on first use (lcocollate_deferred.cpp): 0, or -1 with error 3.
int deferCollateTables(FILE *file, gl_locale_obj *loc);

void setError(gl_locale_obj *loc, int error);
// Whether the categories that need LC_CTYPE may be set up, with the conversion pointers made to follow
// the loaded LC_CTYPE: 1 yes, 0 LC_CTYPE not loaded (error 57), -1 no byte tree at all or no memory.
int ctypeReady(gl_locale_obj *loc);

} // namespace gl::lco


#endif // TSN_ZODADO_LCOREAD_INTERNAL_H
