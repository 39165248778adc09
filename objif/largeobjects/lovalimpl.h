// lovalimpl.h: ITLargeObjectValImpl, the value of smart-large-object columns (BLOB, CLOB). Its datum is
// the client API's handle (mi_lo); it owns a large-object manager over that handle, opened when the value
// is made, and answers ITLargeObject (the object's contents) and ITErrorInfo (what the last operation
// left) besides ITValue and ITDatum. Its printable form is the handle's text form.
#ifndef TSN_OBJIF_LOVALIMPL_H
#define TSN_OBJIF_LOVALIMPL_H

#include "objif/public/itlargeobj.h"
#include "objif/values/valueimpl.h"

// The identifier of ITErrorInfo.
inline constexpr unsigned long kErrorInfoIID = 11;

class ITLargeObjectValImpl : public ITValueImpl {
public:
    class XITLargeObject : public ITEssentialImpl::XITDelegableEssential<ITLargeObject> {
    public:
        XITLargeObject(ITLargeObjectValImpl *of, ITEssential *outer) : XITDelegableEssential(of, outer), owner(of) {}
        const mi_lo *Handle() override { return owner->Handle(); }
        int SetHandle(const mi_lo *handle, int flags) override { return owner->SetHandle(handle, flags); }
        int Read(char *buffer, int length) override { return owner->Read(buffer, length); }
        int Write(const char *buffer, int length) override { return owner->Write(buffer, length); }
        ITInt8 Seek(ITInt8 offset, int whence) override { return owner->Seek(offset, whence); }
        ITInt8 Size() override { return owner->Size(); }
        int SetSize(ITInt8 size) override { return owner->SetSize(size); }

    private:
        ITLargeObjectValImpl *owner;
    };

    class XITErrorInfo : public ITEssentialImpl::XITDelegableEssential<ITErrorInfo> {
    public:
        XITErrorInfo(ITLargeObjectValImpl *of, ITEssential *outer) : XITDelegableEssential(of, outer), owner(of) {}
        int Error() override { return owner->Error(); }
        const ITString &SqlState() override { return owner->SqlState(); }
        const ITString &ErrorText() override { return owner->ErrorText(); }
        int IsamError() override { return owner->IsamError(); }
        const ITString &IsamErrorText() override { return owner->IsamErrorText(); }

    private:
        ITLargeObjectValImpl *owner;
    };

    explicit ITLargeObjectValImpl(ITMVDesc *desc);
    ~ITLargeObjectValImpl() override;

    long QueryInterface(const unsigned long &iid, void **out) override;
    const ITString &Printable() override;
    int Equal(ITValue *other) override;
    int FromPrintable(const ITString &text) override;
    void *Data() override;
    long DataLength() override { return 0; }
    int SetData(void *data, long length, ITPreserveData *keep) override;

    virtual const mi_lo *Handle();
    virtual int SetHandle(const mi_lo *handle, int flags);
    virtual int Read(char *buffer, int length);
    virtual int Write(const char *buffer, int length);
    virtual int Error();
    virtual const ITString &SqlState();
    virtual const ITString &ErrorText();
    virtual ITInt8 Seek(ITInt8 offset, int whence);
    virtual ITInt8 Size();
    virtual int SetSize(ITInt8 size);
    virtual int IsamError();
    virtual const ITString &IsamErrorText();

    // Usable: not NULL, and its handle was accepted by the manager.
    int SecureHandle() const { return null == 0 && handleValid == 1 ? 1 : 0; }

    static ITValue *MakeValue(ITMVDesc *desc);

private:
    // The access flags the value opens its object with: reading and writing.
    static constexpr int kOpenFlags = 8;

    XITLargeObject largeObject;
    XITErrorInfo errorInfo;
    ITLargeObjectManager manager;
    int handleValid = 0;
};

#endif // TSN_OBJIF_LOVALIMPL_H
