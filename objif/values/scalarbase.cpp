// What the scalar value classes share: the "null" text, and the answers of a value that converts
// (its interfaces, and compatibility with every value that converts).
#include "objif/values/scalarvalues.h"

#include "errnums.h"

const ITString &scalarNullText()
{
    static const ITString text("null");
    return text;
}

bool refuseDatumLength(const ITMVDesc *desc)
{
    const ITString &name = desc->vf_typedesc != nullptr ? desc->vf_typedesc->Name() : ITString::Null;
    if (desc->vf_connection != nullptr)
        desc->vf_connection->DispatchError(errnum::kObjDataLength, name.Data() != nullptr ? name.Data() : "");
    return false;
}

long ITConvertibleValueImpl::QueryInterface(const unsigned long &iid, void **out)
{
    if (iid == ITConversionsIID)
        return ITValueImpl::Answer(ConversionsInterface(), out);
    return AnswerValue(iid, out);
}

int ITConvertibleValueImpl::CompatibleType(ITValue *other)
{
    if (other == nullptr)
        return 0;
    if (TypeOf().CompatibleType(other->TypeOf()))
        return 1;
    ITConversions *conv = ConversionsOf(other);
    if (conv == nullptr)
        return 0;
    conv->Release();
    return 1;
}

ITConversions *ITConvertibleValueImpl::ConversionsOf(ITValue *other)
{
    void *found = nullptr;
    if (other == nullptr || other->QueryInterface(ITConversionsIID, &found) == 0)
        return nullptr;
    return static_cast<ITConversions *>(found);
}
