// cvmiconv.cpp: gl_miconv, the conversion of a whole text without a caller-held state. It stands alone so
// that a program may put its own conversion behind the name (the runtime's tests do).

#include "zodado/conversion/glcv.h"

extern "C" int gl_miconv(gl_cv_desc *cv, char **in, int *inleft, char **out, int *outleft, int *substituted)
{
    return gl_cv_mconv(cv, nullptr, in, inleft, out, outleft, substituted);
}
