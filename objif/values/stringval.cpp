// Character values: the value is its text. Text comes from the client API's variable-length datum (or,
// for a "text" value, from the bytes and their count); numbers are read from it with the standard stream
// extraction and written into it in plain decimal or general notation.
#include "objif/values/scalarvalues.h"
#include "objif/text/sstring.h"
#include "platform/miapi/vardata.h"
#include "sqltypes.h"

ITStringValImpl::ITStringValImpl(ITMVDesc *desc, int *status) : ITConvertibleValueImpl(desc)
{
    if (!ITStringValImpl::TakeDatum(desc))
        *status = -1;
}

bool ITStringValImpl::TakeDatum(ITMVDesc *desc)
{
    // A datum handed out for the value before belongs to that value's text.
    if (owned != nullptr) {
        mi_var_free(owned);
        owned = nullptr;
    }
    if (null) {
        printable = ITString::Null;
        return true;
    }
    if (IsText()) {
        mi_lvarchar *wrapper = mi_new_var(0);
        if (wrapper == nullptr)
            return false;
        mi_set_varlen(wrapper, static_cast<int>(desc->vf_datalen));
        mi_set_varptr(wrapper, static_cast<char *>(desc->vf_datum));
        TakeClientText(mi_lvarchar_to_string(wrapper));
        mi_var_free(wrapper);
    } else if (auto *var = static_cast<mi_lvarchar *>(desc->vf_datum); var != nullptr && var->length >= 0) {
        // The client API's own datum, read in place as mi_get_vardata and mi_get_varlen give it.
        ITSSString::Assign(printable, var->data, var->length);
    } else {
        printable = ITString::Null;
    }
    return true;
}

ITStringValImpl::~ITStringValImpl()
{
    if (owned != nullptr)
        mi_var_free(owned);
}

ITValue *ITStringValImpl::MakeValue(ITMVDesc *desc) { return MakeValueOf<ITStringValImpl>(desc); }

bool ITStringValImpl::TakeClientText(char *text)
{
    if (text == nullptr)
        return false;
    printable = text;
    mi_free(text);
    return true;
}

const ITString &ITStringValImpl::Printable()
{
    if (null)
        printable = scalarNullText();
    return printable;
}

int ITStringValImpl::FromPrintable(const ITString &text)
{
    printable = text;
    updated = 1;
    null = text.Data() == nullptr ? 1 : 0;
    return 1;
}

int ITStringValImpl::Take(const ITString &text)
{
    printable = text;
    null = 0;
    updated = 1;
    return 1;
}

int ITStringValImpl::CompatibleType(ITValue *other)
{
    if (other == nullptr || other->TypeOf().IsConstructed() || other->TypeOf().IsRow())
        return 0;
    for (unsigned long iid : {ITRawDataIID, ITLargeObjectIID, ITDateTimeIID}) {
        void *found = nullptr;
        if (other->QueryInterface(iid, &found) == 1) {
            static_cast<ITEssential *>(found)->Release();
            return 0;
        }
    }
    return 1;
}

int ITStringValImpl::Equal(ITValue *other)
{
    if (null || other == nullptr || other->IsNull())
        return 0;
    ITConversions *conv = ConversionsOf(other);
    if (conv == nullptr)
        return 0;
    ITString theirs;
    const int result = conv->ConvertTo(theirs) ? printable.Equal(theirs) : 0;
    conv->Release();
    return result;
}

int ITStringValImpl::LessThan(ITValue *other)
{
    if (null || other == nullptr || other->IsNull())
        return 0;
    return printable.LessThan(other->Printable());
}

void *ITStringValImpl::Data()
{
    if (IsText())
        return const_cast<char *>(printable.Data());
    if (owned != nullptr)
        mi_var_free(owned);
    owned = mi_string_to_lvarchar(printable.Data());
    return owned;
}

int ITStringValImpl::SetData(void *data, long length, ITPreserveData *)
{
    if (length < 0 || (length > 0 && data == nullptr))
        return 0;
    if (length == 0) {
        printable = ITString::Null;
        updated = 1;
        null = 1;
        return 1;
    }
    char *text;
    if (IsText()) {
        if (owned != nullptr)
            mi_var_free(owned);
        owned = mi_new_var(static_cast<int>(length));
        if (owned == nullptr)
            return 0;
        mi_set_varptr(owned, static_cast<char *>(data));
        text = mi_lvarchar_to_string(owned);
    } else {
        text = mi_lvarchar_to_string(static_cast<mi_lvarchar *>(data));
    }
    // Without a text from the client API nothing changes.
    if (!TakeClientText(text))
        return 0;
    updated = 1;
    null = 0;
    return 1;
}

int ITStringValImpl::ConvertTo(ITString &out)
{
    if (null)
        return 0;
    out = printable;
    return 1;
}

int ITStringValImpl::ConvertTo(const char *&out)
{
    if (null)
        return 0;
    out = printable.Data();
    return 1;
}

int ITStringValImpl::FromNumber(int hostType, const void *number, const char *text)
{
    // Only a floating-point number has a form that is no number; every integer is one.
    const bool floating = hostType == CTYPE_FLOAT || hostType == CTYPE_DOUBLE;
    if (floating && risnull(hostType, static_cast<const char *>(number)))
        return SetNull();
    // A number that could not be written leaves the value as it was.
    if (*text == '\0')
        return 0;
    return Take(text);
}

int ITStringValImpl::ConvertFrom(short in)
{
    const NumberText text = integerText(in);
    return FromNumber(CTYPE_SHORT, &in, text.text);
}

int ITStringValImpl::ConvertFrom(int in)
{
    const NumberText text = integerText(in);
    return FromNumber(CTYPE_INT, &in, text.text);
}

int ITStringValImpl::ConvertFrom(long in)
{
    const NumberText text = integerText(in);
    return FromNumber(CTYPE_LONG, &in, text.text);
}

int ITStringValImpl::ConvertFrom(float in)
{
    const NumberText text = generalText(static_cast<double>(in), 6);
    return FromNumber(CTYPE_FLOAT, &in, text.text);
}

int ITStringValImpl::ConvertFrom(double in)
{
    const NumberText text = generalText(in, 6);
    return FromNumber(CTYPE_DOUBLE, &in, text.text);
}
