// lcoread_internal.h: the token readers of the locale object file format (lcoformat.h) and the section
// readers that lcoread.cpp calls for LC_COLLATE (lcocollate.cpp) and LC_TIME (lcotime.cpp).
//
// Every reader checks what it reads against the bytes there and the format's limits: a file that ends
// early or holds a number out of range fails, and nothing is written outside what was allocated for it.
#ifndef TSN_ZODADO_LCOREAD_INTERNAL_H
#define TSN_ZODADO_LCOREAD_INTERNAL_H

#include <cstdio>
#include <string>

#include "zodado/services/extfunc.h"
#include "zodado/gllocale.h"
#include "zodado/locale/lcoread.h"

namespace gl::lco {

constexpr int kErrMalformed = 11;

// One text line of at most size - 1 characters, the newline included when it fits; false at the end.
bool readLine(FILE *file, int size, std::string *line);
// An INT that must start with a sign or a digit; false otherwise.
bool readInt(FILE *file, int *value);
// HEX(n), every character a hexadecimal digit.
bool readHex(FILE *file, int n, unsigned *value);
// The characters of a file as the token readers take them: through the replaceable reader, or, for a long
// run of numbers (case pairs, weight tables), straight from the stream's buffer while the replaceable
// readers are the plain ones, which read the same characters.
class FileChars {
public:
    explicit FileChars(FILE *file) : file_(file) {}
    static FileChars forRun(FILE *file)
    {
        FileChars chars(file);
        chars.plain_ = _gl_file_reading_plain() != 0;
        return chars;
    }
    int get() { return plain_ ? getc_unlocked(file_) : _gl_ext_fgetc(file_); }
    // Whether the characters come straight from the stream's buffer (no replaced reader sees them).
    bool plain() const { return plain_; }
    FILE *file() const { return file_; }

private:
    FILE *file_;
    bool plain_ = false;
};

// WS then HEX(n): the first byte that is not white space is the first digit.
bool readHexAfterSpace(FileChars &chars, int n, unsigned *value);
inline bool readHexAfterSpace(FILE *file, int n, unsigned *value)
{
    FileChars chars(file);
    return readHexAfterSpace(chars, n, value);
}
// WCHAR: white space, then HEX(8).
inline bool readWideChar(FileChars &chars, gl_wchar *wc) { return readHexAfterSpace(chars, 8, wc); }
inline bool readWideChar(FILE *file, gl_wchar *wc) { return readHexAfterSpace(file, 8, wc); }
// STRING: a new owned string (nullptr for failure, with *status 3 or 8).
char *readString(FILE *file, int *status);
// STRING appended to text with the four NUL bytes that end an owned string; false with *status 8.
bool appendString(FILE *file, std::string &text, int *status);
// GROUP into values[16]; false with *status 4.
bool readGroup(FILE *file, int32_t values[16], int *status);

// Reads lines of at most lineSize - 1 characters until one is the marker line of category (lcomarkers.cpp);
// false at the end of the file. The lines are read from start when it is given (the stream may stand
// anywhere: it is moved there when a line must be read from there), else from where the stream stands.
bool findMarker(FILE *file, int category, int lineSize, long start = -1);

// The first line of LC_COLLATE: 1 weight tables follow (coll_type 1), 2 the Thai rule (coll_type 2, nothing
// follows), -1 neither (coll_type 0).
int readCollateKind(FILE *file, gl_locale_obj *loc);
// The weight tables after that line: 0, or -1 with the error word set.
int readCollateTables(FILE *file, gl_locale_obj *loc);
// Keeps the file of a section whose weight tables were not read yet, positioned after its first line, so
// that gl_collation_load reads them on first use (lcocollate_deferred.cpp): 0, or -1 with error 3.
int deferCollateTables(FILE *file, gl_locale_obj *loc);

// A category file's header as a load read it, so that the load's later categories in the same open file
// need not read it again: the code set it names, and the offset just after it (-1 until it is read).
struct FileHeader {
    char csName[GL_CS_NAME_MAX + 1] = {};
    long body = -1;
};
// read_one_category_deferred for a load that reads several categories from one open file: with
// header->body at -1 the header is read and recorded in *header; otherwise the category takes the code
// set recorded there and its section is searched from header->body, wherever the stream stands.
int readCategoryOfLoad(gl_locale_obj *loc, int category, FILE *file, FileHeader *header, int *kept);

void setError(gl_locale_obj *loc, int error);
// Whether the categories that need LC_CTYPE may be set up, with the conversion pointers made to follow
// the loaded LC_CTYPE: 1 yes, 0 LC_CTYPE not loaded (error 57), -1 no byte tree at all or no memory.
int ctypeReady(gl_locale_obj *loc);

} // namespace gl::lco


#endif // TSN_ZODADO_LCOREAD_INTERNAL_H
