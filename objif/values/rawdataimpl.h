// rawdataimpl.h: the value of a type without a class of its own (its bytes, printed and read as
// hexadecimal text) and the reference value, whose operations answer nothing.
#ifndef TSN_OBJIF_RAWDATAIMPL_H
#define TSN_OBJIF_RAWDATAIMPL_H

#include "objif/values/valueimpl.h"

class ITRawDataImpl : public ITStampedValueImpl {
public:
    class XITRawData : public ITEssentialImpl::XITDelegableEssential<ITRawData> {
    public:
        XITRawData(ITRawDataImpl *of, ITEssential *outer) : XITDelegableEssential(of, outer), owner(of) {}
        const char *Data() override { return static_cast<const char *>(owner->Data()); }
        long DataLength() override { return owner->DataLength(); }
        int SetData(const char *bytes, long count) override
        {
            return owner->SetData(const_cast<char *>(bytes), count, nullptr);
        }

    private:
        ITRawDataImpl *owner;
    };

    explicit ITRawDataImpl(ITMVDesc *desc);
    ~ITRawDataImpl() override;

    long QueryInterface(const unsigned long &iid, void **out) override;
    const ITString &Printable() override;
    int FromPrintable(const ITString &text) override;
    int SetNull() override;
    void *Data() override;
    long DataLength() override;
    int SetData(void *data, long length, ITPreserveData *keep) override;

    static ITValue *MakeValue(ITMVDesc *desc);
    // The factory name under which the raw-data value serves types without a class of their own.
    static const char *const UnknownFactoryName;

private:
    XITRawData raw;
    unsigned char *data;
    long length;
    ITPreserveData *borrowedFrom; // held while the bytes are the datum's

    // Drops the bytes held (owned or borrowed) and takes fresh owned ones of n bytes; false when memory
    // runs out, with nothing changed.
    bool TakeBuffer(long n);
};

class ITRefImpl : public ITStampedValueImpl {
public:
    class XITRef : public XValueSlots<ITRef> {
    public:
        using XValueSlots<ITRef>::XValueSlots;
        ITRef *GetTableId() override { return static_cast<ITRefImpl *>(value)->GetTableId(); }
        ITRow *DeRef(ITEssential **outer) override { return static_cast<ITRefImpl *>(value)->DeRef(outer); }
    };

    explicit ITRefImpl(ITMVDesc *desc) : ITStampedValueImpl(desc), ref(this, desc->vf_outerunknown) {}
    virtual ITRef *GetTableId() { return nullptr; }
    virtual ITRow *DeRef(ITEssential **) { return nullptr; }

private:
    XITRef ref;
};

#endif // TSN_OBJIF_RAWDATAIMPL_H
