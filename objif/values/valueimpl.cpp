// The value bases: construction from a descriptor, the answers of the base classes, and the comparison
// of date-like values by their fields.
#include "objif/values/valueimpl.h"

#include "errnums.h"

namespace {

// The result is a reference, so a descriptor without a type gets a function-local static, which
// outlives the call.
const ITTypeInfo &typeOf(const ITMVDesc *desc)
{
    static const ITTypeInfo none(static_cast<const mi_type_desc *>(nullptr));
    return desc->vf_typedesc != nullptr ? *desc->vf_typedesc : none;
}

const ITConnection &connectionOf(const ITMVDesc *desc)
{
    static const ITConnection none;
    return desc->vf_connection != nullptr ? *desc->vf_connection : none;
}

// The errors RefuseValue sent on this thread, by any value: a collection or row setter whose member
// refused its text has then sent its own error, and Settle sends no second one.
thread_local unsigned long refusals = 0;

} // namespace

// Only a vf_libmivaluetype of exactly 1 makes the value NULL; any other number leaves it not NULL.
// Both interface objects get the descriptor's outer object, so their queries and counts go there
// when it is set.
ITValueImpl::ITValueImpl(ITMVDesc *desc)
    : valueInterface(this, desc->vf_outerunknown), datum(this, desc->vf_outerunknown), type(typeOf(desc)),
      null(desc->vf_libmivaluetype == 1 ? 1 : 0), connection(connectionOf(desc))
{
}

ITValueImpl::~ITValueImpl() = default;

long ITValueImpl::QueryInterface(const unsigned long &iid, void **out)
{
    return AnswerValue(iid, out);
}

int ITValueImpl::RefuseValue(int error)
{
    ++refusals;
    connection.DispatchError(error);
    return 0;
}

// The count is per thread, so the reading taken before a setter and the Settle after it must
// happen on the same thread.
unsigned long ITValueImpl::RefusalCount()
{
    return refusals;
}

// Compares the refusal count with the one taken before the setter ran. If it was 4 and the setter
// called RefuseValue, it is now 5 and no further error goes out; if it is still 4, RefusalError()
// is sent here.
int ITValueImpl::Settle(int result, unsigned long refusalsBefore)
{
    if (result != 0) {
        refused = 0;
        return result;
    }
    if (refusals == refusalsBefore)
        RefuseValue(RefusalError());
    // From here on AnswerValue answers ITRefusedValueIID, until a later setting succeeds.
    refused = 1;
    return 0;
}

int ITValueImpl::RefusalError() const
{
    return errnum::kNoConversion;
}

// Only the flags change; the text or datum a class holds stays, so readers must test null first.
int ITValueImpl::SetNull()
{
    null = 1;
    updated = 1;
    return 1;
}

ITValue *ITValueImpl::MakeValue(ITMVDesc *desc)
{
    return (new ITValueImpl(desc))->Publish(desc);
}

// The query must come before the Release: it adds the reference the descriptor keeps, and dropping
// the creation reference first could destroy the object. It also overwrites vf_outerunknown, so a
// value built next from the same descriptor would take this one as its outer object. OfPublished
// relies on the result being valueInterface.
ITValue *ITValueImpl::Publish(ITMVDesc *desc)
{
    QueryInterface(ITEssentialIID, reinterpret_cast<void **>(&desc->vf_outerunknown));
    Release();
    return &valueInterface;
}

ITStampedValueImpl::ITStampedValueImpl(ITMVDesc *desc)
    : ITValueImpl(desc), stamped(this, desc->vf_outerunknown), stamp(connectionOf(desc).GetStamp()),
      stampedConnection(connectionOf(desc)), keep(desc->vf_preservedata)
{
    // This reference is held for the life of the value and is given back in the destructor.
    if (keep != nullptr)
        keep->AddRef();
}

ITStampedValueImpl::~ITStampedValueImpl()
{
    if (keep != nullptr)
        keep->Release();
}

// The stamp saved at construction is compared with the one the connection gives now.
int ITStampedValueImpl::IsValid() const
{
    return stamp.EqualConnInstance(stampedConnection.GetStamp());
}

int ITStampedValueImpl::XITStampedValue::IsValid()
{
    return static_cast<ITStampedValueImpl *>(value)->IsValid();
}

ITConversionsImpl::ITConversionsImpl(ITEssential *aggregating) : conversions(this, aggregating) {}

long ITConversionsImpl::QueryInterface(const unsigned long &iid, void **out)
{
    if (iid == ITEssentialIID)
        return Answer(Essential(), out);
    if (iid == ITConversionsIID)
        return Answer(static_cast<ITConversions *>(&conversions), out);
    return Refuse(out);
}

ITDateTimeImpl::ITDateTimeImpl(ITMVDesc *desc) : ITValueImpl(desc), dateTime(this, desc->vf_outerunknown) {}

long ITDateTimeImpl::AnswerDateTime(const unsigned long &iid, void **out)
{
    if (iid == ITDateTimeIID)
        return Answer(static_cast<ITDateTime *>(&dateTime), out);
    return AnswerValue(iid, out);
}

// Beyond what the types allow, any value that answers ITDateTimeIID is compatible.
int ITDateTimeImpl::CompatibleType(ITValue *other)
{
    if (other == nullptr)
        return 0;
    if (TypeOf().CompatibleType(other->TypeOf()))
        return 1;
    void *dt = nullptr;
    if (other->QueryInterface(ITDateTimeIID, &dt) == 0)
        return 0;
    // Only the answer mattered, so the reference the query gave is dropped at once.
    static_cast<ITDateTime *>(dt)->Release();
    return 1;
}

// Fields are compared from year down, and the first difference decides: 2024-03-05 against
// 2024-02-28 ties on the year, then 3 > 2 gives 1 and the days no longer count. A field a class
// does not supply reads -1, so it sorts before a supplied 0.
int ITDateTimeImpl::CompareFields(ITValue *other)
{
    if (other == nullptr || IsNull() || other->IsNull())
        return 2;
    void *found = nullptr;
    if (other->QueryInterface(ITDateTimeIID, &found) == 0)
        return 2;
    auto *theirs = static_cast<ITDateTime *>(found);
    const long mine[] = {Year(), Month(), Day(), Hour(), Minute()};
    const long others[] = {theirs->Year(), theirs->Month(), theirs->Day(), theirs->Hour(), theirs->Minute()};
    int order = 0;
    for (size_t i = 0; i < 5 && order == 0; ++i)
        order = mine[i] < others[i] ? -1 : mine[i] > others[i] ? 1 : 0;
    if (order == 0) {
        const double a = Second();
        const double b = theirs->Second();
        order = a < b ? -1 : a > b ? 1 : 0;
    }
    theirs->Release();
    return order;
}

// The answer 2 matches neither test, so with a NULL or a value without date fields both Equal and
// LessThan give 0; two zeros therefore do not mean greater.
int ITDateTimeImpl::Equal(ITValue *other) { return CompareFields(other) == 0 ? 1 : 0; }
int ITDateTimeImpl::LessThan(ITValue *other) { return CompareFields(other) == -1 ? 1 : 0; }

// The cast down holds because ITDateTimeImpl's constructor passes itself as the owner of this
// interface object.
int ITDateTimeImpl::XITDateTime::Year() { return static_cast<ITDateTimeImpl *>(value)->Year(); }
int ITDateTimeImpl::XITDateTime::Month() { return static_cast<ITDateTimeImpl *>(value)->Month(); }
int ITDateTimeImpl::XITDateTime::Day() { return static_cast<ITDateTimeImpl *>(value)->Day(); }
int ITDateTimeImpl::XITDateTime::Hour() { return static_cast<ITDateTimeImpl *>(value)->Hour(); }
int ITDateTimeImpl::XITDateTime::Minute() { return static_cast<ITDateTimeImpl *>(value)->Minute(); }
float ITDateTimeImpl::XITDateTime::Second() { return static_cast<ITDateTimeImpl *>(value)->Second(); }

int ITDateTimeImpl::XITDateTime::FromDate(int year, int month, int day)
{
    return static_cast<ITDateTimeImpl *>(value)->FromDate(year, month, day);
}

int ITDateTimeImpl::XITDateTime::FromTime(int hour, int minute, float second)
{
    return static_cast<ITDateTimeImpl *>(value)->FromTime(hour, minute, second);
}
