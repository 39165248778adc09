// The transfer buffers of BYTE and TEXT values, kept in the control block from the first transfer on,
// and the conversion of one piece of a TEXT value between code sets with a partial character carried
// over to the next piece.
#include <cstdlib>
#include <cstring>

#include "errnums.h"
#include "sqli/largeobjects/blob.h"
#include "zodado/conversion/glcv.h"

extern "C" {

int blob_buffer(sqlitcb *block)
{
    if (block->blob_segbuf != nullptr && block->blob_convbuf != nullptr)
        return 0;
    if (block->blob_segbuf == nullptr)
        block->blob_segbuf = static_cast<unsigned char *>(std::calloc(1, SQ_BLOB_DATABUF));
    if (block->blob_convbuf == nullptr)
        block->blob_convbuf = static_cast<unsigned char *>(std::calloc(1, SQ_BLOB_CONVBUF));
    if (block->blob_segbuf == nullptr || block->blob_convbuf == nullptr) {
        _iqseterr(errnum::kNoMemory);
        return errnum::kNoMemory;
    }
    return 0;
}

int gcv_blob_buffer(gl_cv_desc *converter, const char *input, int32_t length, char *output, int32_t room,
                    int32_t *outlen, char *carry, int32_t *carrylen)
{
    *outlen = 0;
    *carrylen = 0;
    if (converter == nullptr || length < 0 || room < 0)
        return -1;
    if (length == 0)
        return 0;
    char *in = const_cast<char *>(input);
    int in_left = length;
    char *out = output;
    int out_left = room;
    int result = gl_miconv(converter, &in, &in_left, &out, &out_left, nullptr);
    *outlen = room - out_left;
    if (result == 0 && in_left == 0)
        return 0;
    // Only a character cut off by the end of the piece is carried; it is finished by the next piece.
    if (result != 0 && *_gl_ext_errno(converter) == GL_ERR_CHAR_CUT && in_left > 0 && in_left <= SQ_BLOB_CARRY_MAX) {
        std::memmove(carry, in, static_cast<size_t>(in_left));
        *carrylen = in_left;
        return 0;
    }
    return -1;
}

}  // extern "C"
