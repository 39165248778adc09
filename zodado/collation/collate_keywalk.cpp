// collate_keywalk.cpp: the sort key of a NUL-terminated multibyte string read straight from its bytes. One
// walk over the bytes checks each character and finds its row through the lead classes of the byte tree
// and the collation table, so that the usual string, whose characters all have rows and start no
// collating element, is keyed from its rows without its wide form being made and measured first. Whatever
// else it meets (a character that is no character, or that the tables lack, an element, a long string)
// makes it give up before it has written anything, and the caller keys the string through its wide form.

#include "zodado/collation/collate_internal.h"
#include "zodado/glu/gluroute.h"
#include "zodado/locale/locobj_internal.h"
#include "zodado/multibyte/mblead.h"

using namespace gl::coll;

namespace {

// Characters a string keyed here may hold: the size of the buffers on the stack.
constexpr int kKeyChars = 128;

bool walkable(gl_locale_obj *loc)
{
    return loc->coll_deferred == nullptr && loc->coll_type == 1 && !loc->codepoint_coll && !gl::mb::singleByte(loc) &&
           loc->max_row >= 0 && loc->coll_multi != nullptr && gl::mb::minLength(loc) == 1 &&
           loc->ctype_multi->root.flags != nullptr && gl::glu::serving(loc, GL_LC_COLLATE, &fn_glu_ucs32xfrm) == nullptr;
}

} // namespace

namespace gl::coll {

bool keyFromBytes(gl_locale_obj *loc, const char *src, char *out, int n, int *key)
{
    if (!walkable(loc))
        return false;
    const ElementIndex *elements = nullptr;
    if (loc->elem_count > 0 && (elements = elementIndex(loc)) == nullptr)
        return false;
    const gl::mb::LeadTable &leads = gl::mb::leadTable(loc->ctype_multi, loc->coll_multi);
    const auto maxRow = static_cast<uint32_t>(loc->max_row);
    gl_wchar chars[kKeyChars];
    uint32_t rows[kKeyChars];
    int len = 0;
    for (const unsigned char *p = gl::mb::bytes(src); *p != 0; ++len) {
        gl_wchar c = 0;
        uint16_t row = 0;
        bool known = false;
        const int length = len < kKeyChars ? charAndRow(loc, leads, p, &c, &row, &known) : -1;
        if (length < 0 || !known || row > maxRow)
            return false;
        chars[len] = c;
        rows[len] = row;
        p += length;
    }
    // No element starts anywhere, so none covers any character.
    if (elements != nullptr) {
        for (int i = 0; i < len; ++i)
            if (mayStartElement(*elements, chars[i]) && firstElementAt(loc, elements, chars + i, len - i) >= 0)
                return false;
    }
    *key = plainKey(loc, chars, rows, len, out, n);
    return true;
}

} // namespace gl::coll
