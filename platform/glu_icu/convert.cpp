// convert.cpp: code-set conversion between two code sets of the locale map, through ICU converters with a
// UTF-16 pivot kept across calls.

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <algorithm>

#include "glu_icu.h"
#include "locmap.h"

namespace {

// Converts text between two code sets named by number, with UTF-16 as the intermediate form. An
// opened Conversion owns both ICU converters, which its destructor closes, and the pivot with its
// read and write positions. glu_cv_open fills it through the current locale map, glu_cv_conv runs
// it once or many times, and glu_cv_close destroys it. Output that did not fit stays in the pivot
// and converters for the next call, so one handle serves one text at a time. The callbacks get the
// object's address as context, so it must stay where it was created.
struct Conversion {
    UConverter *source = nullptr;
    UConverter *target = nullptr;
    UChar pivot[512];
    UChar *pivotSource = pivot;
    UChar *pivotTarget = pivot;
    bool substituted = false; // a character of the current call was replaced
    ~Conversion()
    {
        if (source != nullptr)
            ucnv_close(source);
        if (target != nullptr)
            ucnv_close(target);
    }
};

UConverter *openNumbered(int number)
{
    // Returns nullptr alike when no map is loaded, the number has no row or ICU cannot open the
    // name. The caller owns the converter.
    const glu::LocaleMap *map = glu::currentMap();
    const std::string *name = map != nullptr ? map->converter(number) : nullptr;
    if (name == nullptr)
        return nullptr;
    UErrorCode error = U_ZERO_ERROR;
    UConverter *converter = ucnv_open(name->c_str(), &error);
    return U_SUCCESS(error) ? converter : nullptr;
}

// ICU's substituting callbacks, noting in the conversion that a character was replaced.
void substituteToUnicode(const void *context, UConverterToUnicodeArgs *args, const char *units, int32_t length,
                         UConverterCallbackReason reason, UErrorCode *error)
{
    // Reasons above UCNV_IRREGULAR announce a reset, close or clone of the converter, not a bad
    // character, so they must not set the flag.
    if (reason <= UCNV_IRREGULAR)
        static_cast<Conversion *>(const_cast<void *>(context))->substituted = true;
    // With a null context ICU substitutes for unassigned, illegal and irregular input alike. The
    // Conversion pointer must not be passed on, since ICU would read it as its own option string.
    UCNV_TO_U_CALLBACK_SUBSTITUTE(nullptr, args, units, length, reason, error);
}

void substituteFromUnicode(const void *context, UConverterFromUnicodeArgs *args, const UChar *units, int32_t length,
                           UChar32 point, UConverterCallbackReason reason, UErrorCode *error)
{
    if (reason <= UCNV_IRREGULAR)
        static_cast<Conversion *>(const_cast<void *>(context))->substituted = true;
    UCNV_FROM_U_CALLBACK_SUBSTITUTE(nullptr, args, units, length, point, reason, error);
}

void setSubstitution(Conversion &cv, bool substitute)
{
    UErrorCode error = U_ZERO_ERROR;
    // Cleared on each conversion call, so that a replacement in an earlier piece of the text is
    // not reported again.
    cv.substituted = false;
    if (substitute) {
        ucnv_setToUCallBack(cv.source, substituteToUnicode, &cv, nullptr, nullptr, &error);
        ucnv_setFromUCallBack(cv.target, substituteFromUnicode, &cv, nullptr, nullptr, &error);
    } else {
        ucnv_setToUCallBack(cv.source, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
        ucnv_setFromUCallBack(cv.target, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    }
}

glu::Status statusOf(UErrorCode error)
{
    // Called for failures only. ICU errors not listed here, such as an unmappable or malformed
    // character, share kInvalidChar.
    switch (error) {
    case U_BUFFER_OVERFLOW_ERROR: return glu::kOutputFull;
    case U_TRUNCATED_CHAR_FOUND: return glu::kCutChar;
    default: return glu::kInvalidChar;
    }
}

// One run of the converter into [*out, limit); the ICU error.
UErrorCode convertInto(Conversion &cv, char **out, char *limit, const char **in, const char *inLimit, bool flush)
{
    UErrorCode error = U_ZERO_ERROR;
    // The false is ICU's reset argument: the pivot and shift states must survive from call to
    // call. With flush set, an incomplete character at the end of the input is an error; without
    // it, its bytes are held for the next call.
    ucnv_convertEx(cv.target, cv.source, out, limit, in, inLimit, cv.pivot, &cv.pivotSource, &cv.pivotTarget,
                   cv.pivot + std::size(cv.pivot), false, flush, &error);
    return error;
}

} // namespace

extern "C" {

int glu_useIcuCvtCall(int target, int source, int16_t *st)
{
    // Looks only for rows in the map and opens nothing, so glu_cv_open can still fail after a 1
    // when ICU does not know the name.
    const glu::LocaleMap *map = glu::currentMap();
    return map != nullptr && map->converter(target) != nullptr && map->converter(source) != nullptr ? 1 : 0;
}

glu_handle glu_cv_open(int target, int source, int16_t *st)
{
    Conversion *cv = glu::create<Conversion>();
    if (cv == nullptr) {
        glu::setStatus(st, glu::kNoMemory);
        return nullptr;
    }
    cv->source = openNumbered(source);
    cv->target = openNumbered(target);
    if (cv->source == nullptr || cv->target == nullptr) {
        // One of the two may be open; the destructor closes whichever is not null.
        glu::destroy(cv);
        glu::setStatus(st, glu::kNotFound);
        return nullptr;
    }
    return cv;
}

void glu_cv_close(glu_handle handle, int16_t *st) { glu::destroy(static_cast<Conversion *>(handle)); }

// *subst asks for substitution of characters without a counterpart (else they stop the conversion) and
// comes back 1 when one was replaced, 0 when none was.
int glu_cv_conv(glu_handle handle, int end, const char **in, int *inleft, char **out, int *outleft, int *subst,
                int16_t *st)
{
    auto *cv = static_cast<Conversion *>(handle);
    // outleft is required even for a call that only resets.
    if (cv == nullptr || outleft == nullptr) {
        glu::setStatus(st, glu::kNullArgument);
        return -1;
    }
    if (in == nullptr || *in == nullptr || inleft == nullptr) {
        // A new text begins: the shift states and the pivot start afresh.
        ucnv_reset(cv->source);
        ucnv_reset(cv->target);
        cv->pivotSource = cv->pivotTarget = cv->pivot;
        return 0;
    }
    // *subst is read here and overwritten below. A caller converting in pieces must set it again
    // before each call, or a returned 0 turns substitution off.
    setSubstitution(*cv, subst != nullptr && *subst != 0);
    const char *source = *in;
    const char *sourceLimit = *in + *inleft;
    UErrorCode error = U_ZERO_ERROR;
    if (out != nullptr && *out != nullptr) {
        char *target = *out;
        // On failure too, the positions and counts below move past what was consumed and written,
        // so after kOutputFull the caller can go on with more room. With *outleft 10 and 4 bytes
        // written, 6 remain.
        error = convertInto(*cv, &target, target + *outleft, &source, sourceLimit, end != 0);
        *outleft -= static_cast<int>(target - *out);
        *out = target;
    } else {
        // Only counting: the output goes to a scratch buffer and the count goes down by its size.
        char scratch[1024];
        // A full scratch buffer only means another round. For 2000 bytes of single-byte output and
        // *outleft 1500, the rounds take off 1024 and 976, leaving -500, which is then reported as
        // kOutputFull. Counting consumes input and advances the converter state just as real
        // output does.
        do {
            char *target = scratch;
            error = convertInto(*cv, &target, scratch + sizeof scratch, &source, sourceLimit, end != 0);
            *outleft -= static_cast<int>(target - scratch);
        } while (error == U_BUFFER_OVERFLOW_ERROR);
        if (U_SUCCESS(error) && *outleft < 0)
            error = U_BUFFER_OVERFLOW_ERROR;
    }
    *inleft -= static_cast<int>(source - *in);
    *in = source;
    if (subst != nullptr)
        *subst = cv->substituted ? 1 : 0;
    if (U_FAILURE(error)) {
        glu::setStatus(st, statusOf(error));
        return -1;
    }
    return 0;
}

double glu_iconv_expansion(glu_handle handle, int16_t *st)
{
    auto *cv = static_cast<Conversion *>(handle);
    if (cv == nullptr) {
        glu::setStatus(st, glu::kNullArgument);
        return -1.0;
    }
    const double longest = ucnv_getMaxCharSize(cv->target);
    const double shortest = ucnv_getMinCharSize(cv->source);
    // Longest target character over shortest source character: 3 bytes over 1 gives 3.0, while 1
    // over 2 gives 0.5 and is raised to 1.0.
    return std::max(1.0, longest / shortest);
}

} // extern "C"
