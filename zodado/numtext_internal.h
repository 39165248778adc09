/* numtext_internal.h: what the number text files share: the class test of a character (a single-byte
 * table cannot test characters above 255) and the group sizes of a count of integer digits. */
#ifndef TSN_ZODADO_NUMTEXT_INTERNAL_H
#define TSN_ZODADO_NUMTEXT_INTERNAL_H

#include <cstdint>
#include <vector>

#include "zodado/gllocale.h"

namespace gl::num {

// Whether the character has a class of mask; a character above 255 in a single-byte locale sets error 1.
inline bool hasClass(gl_locale_obj *loc, gl_wchar wc, int mask)
{
    if (loc->single_byte && loc->sb_class != nullptr) {
        if (wc > 0xFF) {
            *_gl_ext_errno(loc) = GL_ERR_INVALID_CHAR;
            return false;
        }
        return (loc->sb_class[wc] & mask) != 0;
    }
    return _gl_im_iswctype(loc, wc, mask) != 0;
}

// The sizes of the groups that a separator follows among digits integer digits, rightmost first, under the
// formatter's reading of a grouping list (count, then sizes): the listed sizes in turn, the last repeating;
// a last size of 0 repeats the one before it, -1 (or any other size below 1) ends grouping. The leftmost
// group, which no separator follows, is not listed.
std::vector<int> groupSizes(const int32_t *grouping, int digits);

} // namespace gl::num

#endif
