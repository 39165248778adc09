// DECIMAL and MONEY values: the number as the runtime's dec_t, written as text by the client API (the
// runtime's number and money formatting) and read by the runtime's locale-aware conversions, so text
// follows DBMONEY and the client locale. Values compare through their doubles.
#include <cstdint>
#include <cstring>

#include "errnums.h"
#include "genlib/numbers/numtext.h"
#include "int8.h"
#include "objif/values/scalarvalues.h"
#include "sqltypes.h"

namespace {

// One row for each of the two classes: the writer used by Printable, the reader used by
// FromPrintable, and the host type code given to rsetnull and risnull in SetData. Everything else
// is shared by DECIMAL and MONEY.
const ITDecimalValImpl::Kind kDecimal{mi_binary_to_decimal, tsn_gl_convert_number, CTYPE_DECIMAL};
const ITDecimalValImpl::Kind kMoney{mi_binary_to_money, tsn_gl_convert_money, CTYPE_MONEY};

} // namespace

// The base must have set null from the descriptor before TakeDatum runs, as TakeDatum decides by
// it whether there is a datum to copy.
ITDecimalValImpl::ITDecimalValImpl(ITMVDesc *desc, const Kind &of) : ITConvertibleValueImpl(desc), kind(of)
{
    TakesFixed(&number, sizeof number);
    ITDecimalValImpl::TakeDatum(desc);
}

bool ITDecimalValImpl::TakeDatum(ITMVDesc *desc)
{
    // Cleared first, so that a null value taken after another one does not keep the earlier
    // number.
    number = dec_t{};
    if (!null)
        std::memcpy(&number, desc->vf_datum, sizeof number);
    return true;
}

// The status argument goes unused because TakeDatum has no failing path here, unlike that of the
// date and time values.
ITNumericValImpl::ITNumericValImpl(ITMVDesc *desc, int *) : ITDecimalValImpl(desc, kDecimal) {}
ITMoneyValImpl::ITMoneyValImpl(ITMVDesc *desc, int *) : ITDecimalValImpl(desc, kMoney) {}
ITValue *ITNumericValImpl::MakeValue(ITMVDesc *desc) { return MakeValueOf<ITNumericValImpl>(desc); }
ITValue *ITMoneyValImpl::MakeValue(ITMVDesc *desc) { return MakeValueOf<ITMoneyValImpl>(desc); }

const ITString &ITDecimalValImpl::Printable()
{
    if (null)
        return scalarNullText();
    // Two separate allocations are made on the way: the lvarchar, freed as soon as its C string
    // exists, and that string, freed once printable has taken it. Either step failing gives the
    // null string and leaves printable as it was.
    mi_lvarchar *written = kind.toText(&number);
    if (written == nullptr)
        return ITString::Null;
    char *text = mi_lvarchar_to_string(written);
    mi_var_free(written);
    if (text == nullptr)
        return ITString::Null;
    printable = text;
    mi_free(text);
    return printable;
}

// The common end of FromPrintable and the ConvertFrom methods. They convert into a local dec_t and
// come here only on success, so a failed conversion never leaves a half-written number. The result
// 1 is passed on as their own.
int ITDecimalValImpl::Store(const dec_t &value)
{
    number = value;
    null = 0;
    updated = 1;
    return 1;
}

int ITDecimalValImpl::RefusalError() const { return errnum::kNotNumber; }

int ITDecimalValImpl::FromPrintable(const ITString &text)
{
    if (text.Data() == nullptr)
        return SetNull();
    dec_t parsed{};
    const int error = kind.fromText(&parsed, text.Data(), nullptr);
    if (error < 0)
        return RefuseValue(error);
    return Store(parsed);
}

// Returns 2 when there is no order to give, as for a null value. Going through doubles limits
// precision: 9007199254740993 has no double of its own, so it can compare equal to a neighbouring
// whole number.
int ITDecimalValImpl::Compare(ITValue *other)
{
    double mine = 0;
    return !null && ConvertTo(mine) ? CompareAs(mine, other) : 2;
}

// The 2 from Compare counts as "no" both here and in LessThan. A null value is therefore not equal
// even to itself, and two zeros do not prove that this value is the greater one.
int ITDecimalValImpl::Equal(ITValue *other) { return Compare(other) == 0 ? 1 : 0; }
int ITDecimalValImpl::LessThan(ITValue *other) { return Compare(other) == -1 ? 1 : 0; }

int ITDecimalValImpl::CompatibleType(ITValue *other)
{
    if (other == nullptr)
        return 0;
    if (TypeOf().CompatibleType(other->TypeOf()))
        return 1;
    // With unrelated types the answer depends on the values held: they are compatible if they can
    // be compared now, so a null decimal is compatible by type alone.
    return Compare(other) != 2 ? 1 : 0;
}

int ITDecimalValImpl::SetData(void *data, long length, ITPreserveData *)
{
    // Length 0 means NULL whatever data points to. Otherwise only a whole dec_t is accepted, and a
    // refused call changes nothing.
    if (length == 0) {
        printable = ITString::Null;
        rsetnull(kind.hostType, reinterpret_cast<char *>(&number));
        null = 1;
    } else if (length == static_cast<long>(sizeof number) && data != nullptr) {
        std::memcpy(&number, data, sizeof number);
        // The bytes copied in may themselves be the runtime's NULL, so the flag is read back from
        // them instead of being assumed to be 0.
        null = risnull(kind.hostType, reinterpret_cast<const char *>(&number)) ? 1 : 0;
    } else {
        return 0;
    }
    updated = 1;
    return 1;
}

int ITDecimalValImpl::ConvertTo(short &out)
{
    int v;
    if (null || dectoint(&number, &v) < 0)
        return 0;
    out = static_cast<short>(v);
    return 1;
}

// As in the other numeric conversions, out is written only on success, so the caller's variable
// keeps its content when 0 is returned.
int ITDecimalValImpl::ConvertTo(int &out)
{
    int v;
    if (null || dectoint(&number, &v) < 0)
        return 0;
    out = v;
    return 1;
}

// The runtime converts to 32 bits even where long is wider: 3000000000 is above 2147483647 and
// gives 0.
int ITDecimalValImpl::ConvertTo(long &out)
{
    int32_t v;
    if (null || dectolong(&number, &v) < 0)
        return 0;
    out = v;
    return 1;
}

int ITDecimalValImpl::ConvertTo(float &out)
{
    double v;
    if (null || dectodbl(&number, &v) < 0)
        return 0;
    out = static_cast<float>(v);
    return 1;
}

int ITDecimalValImpl::ConvertTo(double &out)
{
    double v;
    if (null || dectodbl(&number, &v) < 0)
        return 0;
    out = v;
    return 1;
}

int ITDecimalValImpl::ConvertTo(long double &out)
{
    double v;
    if (null || dectodbl(&number, &v) < 0)
        return 0;
    out = v;
    return 1;
}

// The pointer leads into text owned by this value or by the shared null string. Copy it if it must
// outlive the value or its next Printable call.
int ITDecimalValImpl::ConvertTo(const char *&out)
{
    if (null)
        return 0;
    out = Printable().Data();
    return 1;
}

int ITDecimalValImpl::ConvertTo(ITString &out)
{
    if (null)
        return 0;
    out = Printable();
    return 1;
}

int ITDecimalValImpl::ConvertTo(ITInt8 &out)
{
    // The runtime drops the fraction of the decimal it converts: it works on a copy.
    dec_t copy = number;
    tsn_int8 v{};
    if (null || tsn_int8cvdec(&copy, &v) < 0)
        return 0;
    out = ITInt8(v);
    return 1;
}

int ITDecimalValImpl::ConvertFrom(int in)
{
    return ConvertFrom(static_cast<long>(in));
}

int ITDecimalValImpl::ConvertFrom(long in)
{
    // The runtime takes a 32-bit integer; a long beyond it would be cut into another number.
    if (in < INT32_MIN || in > INT32_MAX)
        return 0;
    // Through its text: the runtime's conversions from a short or 32-bit integer take the smallest one
    // for their NULL.
    const NumberText text = integerText(in);
    dec_t v{};
    return deccvasc(text.text, static_cast<int>(std::strlen(text.text)), &v) < 0 ? 0 : Store(v);
}

int ITDecimalValImpl::ConvertFrom(double in)
{
    dec_t v{};
    return deccvdbl(in, &v) < 0 ? 0 : Store(v);
}

int ITDecimalValImpl::ConvertFrom(long double in)
{
    const auto d = static_cast<double>(in);
    // Accepted only if the number survives the trip to double and back: 0.5 does, while 0.1L does
    // not where long double is the wider type. A NaN equals nothing, itself included, so it is
    // refused too.
    return static_cast<long double>(d) == in ? ConvertFrom(d) : 0;
}

int ITDecimalValImpl::ConvertFrom(ITInt8 in)
{
    const tsn_int8 from = in;
    dec_t v{};
    return tsn_int8todec(&from, &v) < 0 ? 0 : Store(v);
}
