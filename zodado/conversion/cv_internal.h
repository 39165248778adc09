// cv_internal.h: what the conversion files share: the table lookup every converter runs, the converters
// the loader chooses from, and the failure that logs and sets the error word.
#ifndef TSN_ZODADO_CV_INTERNAL_H
#define TSN_ZODADO_CV_INTERNAL_H

#include "zodado/codetables/codetable.h"
#include "zodado/codetables/codetable_internal.h"
#include "zodado/codetables/codetable_nodes.h"
#include "zodado/conversion/glcv.h"
#include "zodado/gllocale.h"

namespace gl::cv {

constexpr int kErrBadSpec = 7;
constexpr int kErrCut = 7;
constexpr int kErrFile = 8;

// Whether cv is one of the process-wide descriptors an opening call hands out when it fails; their error
// words are preset and shared, so nothing writes them.
bool isFallback(const gl_cv_desc *cv);

// Sets the error word (never a fallback's), logs the message (the translation failures' texts; NULL for
// a call that translated nothing, such as one with bad arguments) and gives -1.
int fail(gl_cv_desc *cv, int error, const char *message);

// The element of the character at text (at most limit bytes, limit >= 1) and its length in *length; null
// with *error 1 (not a character) or 7 (cut off by the limit).
template <bool RecordsBelowRoot>
[[gnu::always_inline]] inline const unsigned char *lookupThrough(const gl_multi_table *table, const unsigned char *text, int limit,
                                                                int *length, int *error)
{
    multi::TreeWalk<RecordsBelowRoot> walk(table);
    for (int i = 0;; ++i) {
        if (i >= limit) {
            *error = kErrCut;
            return nullptr;
        }
        const unsigned char b = text[i];
        const int flag = walk.flag(b);
        if (flag == GL_MULTI_MORE && i + 1 < multi::kMaxKey) {
            walk.down(b);
            continue;
        }
        if (flag != GL_MULTI_COMPLETE) {
            *error = GL_ERR_INVALID_CHAR;
            return nullptr;
        }
        *length = i + 1;
        const unsigned char *data = walk.data();
        if (data == nullptr)
            return table->default_element;
        return multi::slotOf(table, data, b);
    }
}

inline const unsigned char *lookup(const gl_multi_table *table, const unsigned char *text, int limit, int *length,
                                   int *error)
{
    if (table->flags_in_place != nullptr)
        return lookupThrough<true>(table, text, limit, length, error);
    return lookupThrough<false>(table, text, limit, length, error);
}

inline bool unmapped(unsigned char flags) { return flags < GL_CV_TERMINATOR; }

// The stateless converters (glcv.h, gl_cv_converter).
int convertMultibyte(gl_cv_desc *cv, char **in, int *inleft, char **out, int *outleft, int *substituted);
int convertSingleByte(gl_cv_desc *cv, char **in, int *inleft, char **out, int *outleft, int *substituted);
int convertByteToMultibyte(gl_cv_desc *cv, char **in, int *inleft, char **out, int *outleft, int *substituted);
int convertLittleEndianSource(gl_cv_desc *cv, char **in, int *inleft, char **out, int *outleft, int *substituted);
int convertLittleEndianTarget(gl_cv_desc *cv, char **in, int *inleft, char **out, int *outleft, int *substituted);
// The converter for either stateful side.
int convertStateful(gl_cv_desc *cv, gl_cv_state *state, char **in, int *inleft, char **out, int *outleft,
                    int *substituted);

// Chooses the descriptor's converter and builds its single-byte table and its ASCII shortcut; 0 or -1.
int chooseConverter(gl_cv_desc *cv);

// A cleared descriptor, or null without memory.
gl_cv_desc *newDescriptor();
// Loads a conversion file into cv (its file is closed on return): 0 or -1 with the error word set.
int loadFile(gl_cv_desc *cv, FILE *file);
// Empties the process's store of files already read, so that a test starts with all its slots free.
void forgetLoadedFiles();

} // namespace gl::cv

#endif // TSN_ZODADO_CV_INTERNAL_H
