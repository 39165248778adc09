/*
 * valinternal.h: what the value-record files of the library share: the terminated copy of a character
 * value's text.
 */
#ifndef TSN_GENLIB_VALINTERNAL_H
#define TSN_GENLIB_VALINTERNAL_H

#include "collection.h"
#include "value.h"
#include "genlib/numbers/numtext.h"

#ifdef __cplusplus
namespace tsn::val {

/* 1 for CHAR, NCHAR, VARCHAR, NVARCHAR and LVARCHAR. */
bool isCharType(int type);

// Bytes of the character that a cut after `cut` of the `len` bytes at data would split: the bytes of
// that character that lie before the cut, 0 when the cut falls between characters or the locale is
// single-byte.
int partialCharBytes(const char *data, int len, int cut);

// The text of a character value, NUL-terminated: in a small local buffer, or allocated when longer.
// ok() is false when the allocation failed.
class TextCopy {
public:
    explicit TextCopy(const val_t *val);
    ~TextCopy();
    TextCopy(const TextCopy &) = delete;
    TextCopy &operator=(const TextCopy &) = delete;

    bool ok() const { return text_ != nullptr; }
    const char *c_str() const { return text_; }

private:
    char local_[40];
    char *heap_ = nullptr;
    char *text_ = nullptr;
};

} // namespace tsn::val
#endif

#endif /* TSN_GENLIB_VALINTERNAL_H */
