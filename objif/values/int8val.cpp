// INT8 values: the number in the runtime's own form, converted by the runtime's int8 functions. The
// int8's own NULL may stand in a value that is not NULL (a conversion stored it): such a value prints as
// the empty text and compares with nothing.
#include <climits>
#include <cstring>

#include "errnums.h"
#include "objif/values/scalarvalues.h"
#include "sqltypes.h"

namespace {

constexpr int kTextBytes = 128;

} // namespace

ITInt8ValImpl::ITInt8ValImpl(ITMVDesc *desc, int *) : ITConvertibleValueImpl(desc)
{
    ITInt8ValImpl::TakeDatum(desc);
}

bool ITInt8ValImpl::TakeDatum(ITMVDesc *desc)
{
    number = tsn_int8{};
    if (!null)
        std::memcpy(&number, desc->vf_datum, sizeof number);
    return true;
}

ITValue *ITInt8ValImpl::MakeValue(ITMVDesc *desc) { return MakeValueOf<ITInt8ValImpl>(desc); }

int ITInt8ValImpl::RefusalError() const { return errnum::kNotNumber; }

const ITString &ITInt8ValImpl::Printable()
{
    if (null)
        return scalarNullText();
    char text[kTextBytes];
    std::memset(text, ' ', sizeof text);
    if (tsn_int8toasc(&number, text, kTextBytes) < 0)
        return ITString::Null;
    text[kTextBytes - 1] = '\0';
    printable = text;
    printable.TrimWhite();
    return printable;
}

int ITInt8ValImpl::Store(const tsn_int8 &value)
{
    number = value;
    null = 0;
    updated = 1;
    return 1;
}

int ITInt8ValImpl::FromPrintable(const ITString &text)
{
    if (text.Data() == nullptr)
        return SetNull();
    tsn_int8 parsed{};
    const int error = tsn_int8cvasc(text.Data(), text.Size(), &parsed);
    if (error < 0)
        return RefuseValue(error);
    return Store(parsed);
}

int ITInt8ValImpl::Compare(ITValue *other)
{
    ITInt8 mine;
    return ConversionsInterface()->ConvertTo(mine) ? CompareAs(mine, other) : 2;
}

int ITInt8ValImpl::Equal(ITValue *other) { return Compare(other) == 0 ? 1 : 0; }
int ITInt8ValImpl::LessThan(ITValue *other) { return Compare(other) == -1 ? 1 : 0; }

int ITInt8ValImpl::SetData(void *data, long length, ITPreserveData *)
{
    if (length == 0) {
        printable = ITString::Null;
        rsetnull(CTYPE_INT8, reinterpret_cast<char *>(&number));
        null = 1;
    } else if (length == static_cast<long>(sizeof number) && data != nullptr) {
        std::memcpy(&number, data, sizeof number);
        null = risnull(CTYPE_INT8, reinterpret_cast<const char *>(&number)) ? 1 : 0;
    } else {
        return 0;
    }
    updated = 1;
    return 1;
}

int ITInt8ValImpl::ConvertTo(short &out)
{
    int32_t v;
    if (null || tsn_int8tolong(&number, &v) < 0 || v < SHRT_MIN || v > SHRT_MAX)
        return 0;
    out = static_cast<short>(v);
    return 1;
}

int ITInt8ValImpl::ConvertTo(int &out)
{
    int32_t v;
    if (null || tsn_int8tolong(&number, &v) < 0)
        return 0;
    out = v;
    return 1;
}

int ITInt8ValImpl::ConvertTo(long &out)
{
    int32_t v;
    if (null || tsn_int8tolong(&number, &v) < 0)
        return 0;
    out = v;
    return 1;
}

int ITInt8ValImpl::ConvertTo(double &out)
{
    double v;
    if (null || tsn_int8todbl(&number, &v) < 0)
        return 0;
    out = v;
    return 1;
}

int ITInt8ValImpl::ConvertTo(float &out)
{
    float v;
    if (null || tsn_int8toflt(&number, &v) < 0)
        return 0;
    out = v;
    return 1;
}

int ITInt8ValImpl::ConvertTo(ITInt8 &out)
{
    if (null || number.sign == INT8_SIGN_NULL)
        return 0;
    out = ITInt8(number);
    return 1;
}

// Every short, int and long but the one long with no 8-byte form is a number: built directly, since the
// runtime's conversions from a short or 32-bit integer take the smallest one for their NULL.
int ITInt8ValImpl::ConvertFrom(short in)
{
    return ConvertFrom(static_cast<long>(in));
}

int ITInt8ValImpl::ConvertFrom(int in)
{
    return ConvertFrom(static_cast<long>(in));
}

int ITInt8ValImpl::ConvertFrom(long in)
{
    // The lowest long is the int8's NULL pattern.
    if (in == LONG_MIN)
        return RefuseValue(errnum::kInt8Range);
    return Store(static_cast<tsn_int8>(ITInt8(in)));
}

int ITInt8ValImpl::ConvertFrom(float in)
{
    tsn_int8 v{};
    return tsn_int8cvflt(static_cast<double>(in), &v) < 0 ? 0 : Store(v);
}

int ITInt8ValImpl::ConvertFrom(double in)
{
    tsn_int8 v{};
    return tsn_int8cvdbl(in, &v) < 0 ? 0 : Store(v);
}

int ITInt8ValImpl::ConvertFrom(ITInt8 in)
{
    return Store(static_cast<tsn_int8>(in));
}
