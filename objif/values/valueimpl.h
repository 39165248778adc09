// valueimpl.h: the bases of every value class: ITValueImpl (type, NULL and updated flags, printable
// text, connection; the ITValue and ITDatum interfaces), ITStampedValueImpl (a value tied to the
// connection instance that made it), ITConversionsImpl (conversions to and from plain types, all refused
// until a class supplies them) and ITDateTimeImpl (date-like values and their comparison by fields).
// Interface objects forward every slot to the owner's virtual operation of the same name.
#ifndef TSN_OBJIF_VALUEIMPL_H
#define TSN_OBJIF_VALUEIMPL_H

#include <cstring>

#include "objif/public/itconnection.h"
#include "objif/public/itimpl.h"
#include "objif/public/ittypeinfo.h"
#include "objif/public/itvalue.h"
#include "objif/objects/recycler.h"

class ITValueImpl;

// Answered, with the value's ITValue, only by a value whose last setting through an interface was
// refused (see ITValueImpl::Settle): a statement asks it before sending the value. Internal to the
// library; no public interface has this identifier.
inline constexpr unsigned long ITRefusedValueIID = 0x7E5AF001UL;

// The routing of a delegating interface of an object whose class keeps ITEssentialImpl's OuterQueryInterface,
// OuterAddRef and OuterRelease (every value class and their second bases): to the outer object when there
// is one, else to the object's own QueryInterface (all that InnerQueryInterface adds is for an outer
// object) and count. In line, without the two virtual calls of each step.
template <class Owner>
long routedQuery(Owner *owner, const unsigned long &iid, void **out)
{
    ITEssential *outer = owner->OuterObject();
    return outer != nullptr ? outer->QueryInterface(iid, out) : owner->QueryInterface(iid, out);
}
template <class Owner>
unsigned long routedAddRef(Owner *owner)
{
    ITEssential *outer = owner->OuterObject();
    return outer != nullptr ? outer->AddRef() : owner->ITImplRef::AddRef();
}
template <class Owner>
unsigned long routedRelease(Owner *owner)
{
    ITEssential *outer = owner->OuterObject();
    return outer != nullptr ? outer->Release() : owner->ITImplRef::Release();
}

// The ITValue slots of an interface object owned by a value.
template <class Interface>
class XValueSlots : public ITEssentialImpl::XITDelegableEssential<Interface> {
public:
    XValueSlots(ITValueImpl *of, ITEssential *outer);
    // Straight to the outer object, else to the value's own query and count: what OuterQueryInterface,
    // OuterAddRef and OuterRelease do, which no value class changes (see routedQuery).
    long QueryInterface(const unsigned long &iid, void **out) override;
    unsigned long AddRef() override;
    unsigned long Release() override;
    const ITString &Printable() override;
    const ITTypeInfo &TypeOf() override;
    int IsNull() override;
    int SameType(ITValue *other) override;
    int CompatibleType(ITValue *other) override;
    int Equal(ITValue *other) override;
    int LessThan(ITValue *other) override;
    int IsUpdated() override;
    int FromPrintable(const ITString &text) override;
    int SetNull() override;
    // The value object whose slots these are.
    ITValueImpl *Impl() const { return value; }

protected:
    ITValueImpl *value;
};

// The ITDatum slots besides.
template <class Interface>
class XDatumSlots : public XValueSlots<Interface> {
public:
    using XValueSlots<Interface>::XValueSlots;
    void *Data() override;
    long DataLength() override;
    int SetData(void *data, long length, ITPreserveData *keep) override;
    const ITConnection &Connection() override;
};

class ITValueImpl : public ITEssentialImpl {
public:
    using XITValue = XValueSlots<ITValue>;
    using XITDatum = XDatumSlots<ITDatum>;
    TSN_IT_RECYCLED

    explicit ITValueImpl(ITMVDesc *desc);
    ~ITValueImpl() override;

    long QueryInterface(const unsigned long &iid, void **out) override;
    virtual const ITString &Printable() { return ITString::Null; }
    virtual const ITTypeInfo &TypeOf() { return type; }
    virtual int IsNull() { return null; }
    virtual int SameType(ITValue *other) { return other != nullptr ? type.SameType(other->TypeOf()) : 0; }
    virtual int CompatibleType(ITValue *other) { return other != nullptr ? type.CompatibleType(other->TypeOf()) : 0; }
    virtual int Equal(ITValue *) { return 0; }
    virtual int LessThan(ITValue *) { return 0; }
    virtual int IsUpdated() { return updated; }
    virtual int FromPrintable(const ITString &) { return 0; }
    virtual int SetNull();
    virtual void *Data() { return nullptr; }
    virtual long DataLength() { return 0; }
    virtual int SetData(void *, long, ITPreserveData *) { return 0; }
    virtual const ITConnection &Connection() { return connection; }

    // The end of a setter the program called through an interface (result: what it answered;
    // refusalsBefore: RefusalCount() before the call). A refusal marks the value, so that no statement
    // sends it as what it held before or as NULL, and reaches the connection's callbacks with
    // RefusalError() when the class sent no error of its own; a success clears the mark.
    int Settle(int result, unsigned long refusalsBefore);
    static unsigned long RefusalCount();
    // The error of a refused setting whose class named none.
    virtual int RefusalError() const;

    // A plain value: its type, its NULL flag and its connection.
    static ITValue *MakeValue(ITMVDesc *desc);
    // The end of every factory entry: the object's own ITEssential goes into the descriptor, the creation
    // reference is dropped, and the ITValue (sharing the one reference left) is returned.
    ITValue *Publish(ITMVDesc *desc);
    // The value object behind an ITValue that a factory entry returned (Publish's result).
    static ITValueImpl *OfPublished(ITValue *published) { return static_cast<XITValue *>(published)->Impl(); }
    // Takes the datum of the next row in place of the present one, as a freshly made value of the same
    // column would: not updated, NULL by the descriptor. For a value that only its row still holds, so
    // that a row read after row costs no new object. False when the class keeps no datum of its own (it
    // holds the row's storage) or refuses this one; the value is then to be made again. Only the datum, its
    // length and the NULL flag of desc are read: the value's own type and connection are written into it.
    bool Refill(ITMVDesc *desc)
    {
        // The value was made for this column: its own type and connection name it in a refused datum's
        // error.
        desc->vf_typedesc = &type;
        desc->vf_connection = &connection;
        null = desc->vf_libmivaluetype == 1 ? 1 : 0;
        updated = 0;
        return TakeDatum(desc);
    }
    // Refill for a datum, not NULL, of the fixed size whose bytes the class keeps as they stand (see
    // TakesFixed): the bytes copied into their place, what TakeDatum would do with them. False, with
    // nothing changed, for a class that keeps no such datum or a datum of another length: Refill serves
    // those.
    bool RefillFixed(const char *bytes, int length)
    {
        if (fixedLength == 0 || length != fixedLength)
            return false;
        null = 0;
        updated = 0;
        // Four bytes (an integer, a date) as one move, without a call.
        if (length == 4)
            std::memcpy(fixedPlace, bytes, 4);
        else
            std::memcpy(fixedPlace, bytes, static_cast<size_t>(length));
        return true;
    }
    // The class copies its datum (TakeDatum), so Refill can serve it.
    virtual bool Refills() const { return false; }

protected:
    ITValue *ValueInterface() { return &datum; }
    // A setter's refusal of a text the runtime could not convert or of a number the type cannot hold:
    // the error goes to the connection's callbacks, so the program learns why; answers 0.
    int RefuseValue(int error);
    // A class that copies its datum takes it here, in its constructor and in Refill (null already set):
    // false when the datum is refused. The base keeps none, so it refuses a refill.
    virtual bool TakeDatum(ITMVDesc *) { return false; }
    // Said by a class whose TakeDatum, given a datum of length bytes that is not NULL, copies them as they
    // stand into place and does nothing else, so that RefillFixed may do it instead.
    void TakesFixed(void *place, int length)
    {
        fixedPlace = place;
        fixedLength = length;
    }
    // What QueryInterface answers for the value identifiers (1, 2, 15), or 0 and a null *out. In line,
    // since every class's query ends here.
    long AnswerValue(const unsigned long &iid, void **out)
    {
        if (iid == ITEssentialIID)
            return Answer(Essential(), out);
        if (iid == ITValueIID || iid == ITDatumIID || (iid == ITRefusedValueIID && refused != 0))
            return Answer(static_cast<ITDatum *>(&datum), out);
        return Refuse(out);
    }

    XITValue valueInterface;
    XITDatum datum;
    ITTypeInfo type;
    int null;
    int updated = 0;
    ITString printable;
    ITConnection connection;

private:
    int refused = 0;
    void *fixedPlace = nullptr;
    int fixedLength = 0; // 0: the class keeps no datum as its bytes stand
};

class ITStampedValueImpl : public ITValueImpl {
public:
    class XITStampedValue : public XDatumSlots<ITStampedValue> {
    public:
        using XDatumSlots<ITStampedValue>::XDatumSlots;
        int IsValid();
    };

    explicit ITStampedValueImpl(ITMVDesc *desc);
    ~ITStampedValueImpl() override;

    void *Data() override { return nullptr; }
    long DataLength() override { return 0; }
    int SetData(void *, long, ITPreserveData *) override { return 0; }
    const ITConnection &Connection() override { return stampedConnection; }
    // 1 while the connection is the instance that made the value.
    int IsValid() const;

protected:
    XITStampedValue stamped;
    ITConnectionStamp stamp;
    ITConnection stampedConnection;
    ITPreserveData *keep;
};

class ITConversionsImpl : public ITEssentialImpl {
public:
    class XITConversions : public XITDelegableEssential<ITConversions> {
    public:
        XITConversions(ITConversionsImpl *of, ITEssential *outer) : XITDelegableEssential(of, outer), owner(of) {}
        long QueryInterface(const unsigned long &iid, void **out) override { return routedQuery(owner, iid, out); }
        unsigned long AddRef() override { return routedAddRef(owner); }
        unsigned long Release() override { return routedRelease(owner); }
        int ConvertTo(short &out) override { return owner->ConvertTo(out); }
        int ConvertFrom(short in) override { return settled(in); }
        int ConvertTo(int &out) override { return owner->ConvertTo(out); }
        int ConvertFrom(int in) override { return settled(in); }
        int ConvertTo(long &out) override { return owner->ConvertTo(out); }
        int ConvertFrom(long in) override { return settled(in); }
        int ConvertTo(float &out) override { return owner->ConvertTo(out); }
        int ConvertFrom(float in) override { return settled(in); }
        int ConvertTo(double &out) override { return owner->ConvertTo(out); }
        int ConvertFrom(double in) override { return settled(in); }
        int ConvertTo(long double &out) override { return owner->ConvertTo(out); }
        int ConvertFrom(long double in) override { return settled(in); }
        int ConvertTo(const char *&out) override { return owner->ConvertTo(out); }
        int ConvertFrom(const char *in) override { return settled(in); }
        int ConvertTo(ITString &out) override { return owner->ConvertTo(out); }
        int ConvertFrom(const ITString &in) override { return settled(in); }
        int ConvertTo(ITInt8 &out) override { return owner->ConvertTo(out); }
        int ConvertFrom(ITInt8 in) override { return settled(in); }

    private:
        template <class T>
        int settled(const T &in)
        {
            const unsigned long before = owner->RefusalsSoFar();
            return owner->SettleConversion(owner->ConvertFrom(in), before);
        }

        ITConversionsImpl *owner;
    };

    explicit ITConversionsImpl(ITEssential *outer);

    long QueryInterface(const unsigned long &iid, void **out) override;
    virtual int ConvertTo(short &) { return 0; }
    virtual int ConvertTo(int &) { return 0; }
    virtual int ConvertTo(long &) { return 0; }
    virtual int ConvertTo(float &) { return 0; }
    virtual int ConvertTo(double &) { return 0; }
    virtual int ConvertTo(long double &) { return 0; }
    virtual int ConvertTo(const char *&) { return 0; }
    virtual int ConvertTo(ITString &) { return 0; }
    virtual int ConvertFrom(short) { return 0; }
    virtual int ConvertFrom(int) { return 0; }
    virtual int ConvertFrom(long) { return 0; }
    virtual int ConvertFrom(float) { return 0; }
    virtual int ConvertFrom(double) { return 0; }
    virtual int ConvertFrom(long double) { return 0; }
    virtual int ConvertFrom(const char *) { return 0; }
    virtual int ConvertFrom(const ITString &) { return 0; }
    virtual int ConvertTo(ITInt8 &) { return 0; }
    virtual int ConvertFrom(ITInt8) { return 0; }
    // ITValueImpl's RefusalCount and Settle, for a conversion the program called (see XITConversions);
    // nothing here, for a class that is no value.
    virtual unsigned long RefusalsSoFar() { return 0; }
    virtual int SettleConversion(int result, unsigned long) { return result; }

protected:
    ITConversions *ConversionsInterface() { return &conversions; }

private:
    XITConversions conversions;
};

class ITDateTimeImpl : public ITValueImpl {
public:
    class XITDateTime : public XValueSlots<ITDateTime> {
    public:
        using XValueSlots<ITDateTime>::XValueSlots;
        int Year() override;
        int Month() override;
        int Day() override;
        int Hour() override;
        int Minute() override;
        float Second() override;
        int FromDate(int year, int month, int day) override;
        int FromTime(int hour, int minute, float second) override;
    };

    explicit ITDateTimeImpl(ITMVDesc *desc);

    long QueryInterface(const unsigned long &iid, void **out) override { return AnswerDateTime(iid, out); }
    // Every date-like class copies its datum.
    bool Refills() const override { return true; }
    int CompatibleType(ITValue *other) override;
    int Equal(ITValue *other) override;
    int LessThan(ITValue *other) override;
    virtual int Year() { return -1; }
    virtual int Month() { return -1; }
    virtual int Day() { return -1; }
    virtual int Hour() { return -1; }
    virtual int Minute() { return -1; }
    virtual float Second() { return -1.0f; }
    virtual int FromDate(int, int, int) { return 0; }
    virtual int FromTime(int, int, float) { return 0; }

protected:
    // The value identifiers and 9.
    long AnswerDateTime(const unsigned long &iid, void **out);

private:
    // -1, 0 or 1 as this value's fields sort before, with or after other's; 2 when they cannot be compared.
    int CompareFields(ITValue *other);

    XITDateTime dateTime;
};

// ---- the forwarding slots ----

template <class I>
XValueSlots<I>::XValueSlots(ITValueImpl *of, ITEssential *outer)
    : ITEssentialImpl::XITDelegableEssential<I>(of, outer), value(of)
{
}
template <class I> long XValueSlots<I>::QueryInterface(const unsigned long &iid, void **out)
{
    return routedQuery(value, iid, out);
}
template <class I> unsigned long XValueSlots<I>::AddRef() { return routedAddRef(value); }
template <class I> unsigned long XValueSlots<I>::Release() { return routedRelease(value); }
template <class I> const ITString &XValueSlots<I>::Printable() { return value->Printable(); }
template <class I> const ITTypeInfo &XValueSlots<I>::TypeOf() { return value->TypeOf(); }
template <class I> int XValueSlots<I>::IsNull() { return value->IsNull(); }
template <class I> int XValueSlots<I>::SameType(ITValue *other) { return value->SameType(other); }
template <class I> int XValueSlots<I>::CompatibleType(ITValue *other) { return value->CompatibleType(other); }
template <class I> int XValueSlots<I>::Equal(ITValue *other) { return value->Equal(other); }
template <class I> int XValueSlots<I>::LessThan(ITValue *other) { return value->LessThan(other); }
template <class I> int XValueSlots<I>::IsUpdated() { return value->IsUpdated(); }
template <class I> int XValueSlots<I>::FromPrintable(const ITString &text)
{
    const unsigned long before = value->RefusalCount();
    return value->Settle(value->FromPrintable(text), before);
}
template <class I> int XValueSlots<I>::SetNull()
{
    const unsigned long before = value->RefusalCount();
    return value->Settle(value->SetNull(), before);
}
template <class I> void *XDatumSlots<I>::Data() { return this->value->Data(); }
template <class I> long XDatumSlots<I>::DataLength() { return this->value->DataLength(); }
template <class I> int XDatumSlots<I>::SetData(void *data, long length, ITPreserveData *keep)
{
    const unsigned long before = this->value->RefusalCount();
    return this->value->Settle(this->value->SetData(data, length, keep), before);
}
template <class I> const ITConnection &XDatumSlots<I>::Connection() { return this->value->Connection(); }

// The factory entry of a value class T whose constructor takes a status word: null when the constructor
// leaves it negative; else the object's own ITEssential in the descriptor and its ITValue returned, one
// reference between them.
template <class T>
ITValue *MakeValueOf(ITMVDesc *desc)
{
    int status = 0;
    T *made = new T(desc, &status);
    if (status < 0) {
        made->Release();
        return nullptr;
    }
    return made->Publish(desc);
}

#endif // TSN_OBJIF_VALUEIMPL_H
