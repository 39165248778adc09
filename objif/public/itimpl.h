// itimpl.h: the roots of every implementation object: its reference count (ITImplRef), the base of
// all implementation classes (ITImpl) and the base of those that answer interface queries and may be
// aggregated into an outer object (ITEssentialImpl).
//
// An object starts with one reference, owned by its creator, and is destroyed by the Release that
// takes the count to 0. Counts are plain integers: an object and whatever shares it belong to one
// thread at a time.
#ifndef TSN_IT_IMPL_H
#define TSN_IT_IMPL_H

#include "itessential.h"

class ITObject;

class ITImplRef {
public:
    ITImplRef();
    // In line: every interface call that hands out or lets go of a reference ends here.
    virtual unsigned long AddRef() { return static_cast<unsigned long>(++refcount); }
    virtual unsigned long Release()
    {
        if (--refcount >= 1)
            return static_cast<unsigned long>(refcount);
        Unreferenced();
        return 0;
    }
    // Stops the process when references remain: only the last Release may destroy an object.
    virtual ~ITImplRef();
    // The count as it stands.
    unsigned long References() const { return static_cast<unsigned long>(refcount); }

protected:
    // What the last Release does with the object, whose count is now 0: destroys it. A class whose
    // objects go back to their maker to be made anew overrides it; to the application the object is
    // gone all the same.
    virtual void Unreferenced() { delete this; }

private:
    long long refcount;
};

// Derived virtually, so that an object reaching ITImpl along several bases keeps one count.
class ITImpl : public virtual ITImplRef {
public:
    ITImpl();
    ~ITImpl() override;
    // The implementation object behind a handle.
    static ITImpl *GetImpl(const ITObject &handle);
};

class ITEssentialImpl : public ITImpl {
public:
    // The object's own ITEssential (identifier 1): always reaches this object, aggregated or not.
    class XITEssential : public ITEssential {
    public:
        explicit XITEssential(ITEssentialImpl *of) : owner(of) {}
        long QueryInterface(const unsigned long &iid, void **out) override;
        unsigned long AddRef() override;
        unsigned long Release() override;

    private:
        ITEssentialImpl *owner;
    };

    // The base of every other interface object: queries and counts go to the outer object when there is
    // one. Interface is the interface the object offers (ITEssential itself by default).
    template <class Interface = ITEssential>
    class XITDelegableEssential : public Interface {
    public:
        // Records outer (null when the object is not aggregated) as the owner's outer object.
        XITDelegableEssential(ITEssentialImpl *of, ITEssential *outer) : owner(of) { of->outer = outer; }
        long QueryInterface(const unsigned long &iid, void **out) override { return owner->OuterQueryInterface(iid, out); }
        unsigned long AddRef() override { return owner->OuterAddRef(); }
        unsigned long Release() override { return owner->OuterRelease(); }

    protected:
        ITEssentialImpl *Owner() const { return owner; }

    private:
        ITEssentialImpl *owner;
    };

    ITEssentialImpl();
    ~ITEssentialImpl() override;

    // Each concrete class answers its own identifiers (see Answer and Refuse).
    virtual long QueryInterface(const unsigned long &iid, void **out) = 0;
    // The query on this object; a reference that an aggregated object's query adds for any identifier
    // but 1 is moved to the outer object, which holds the interface.
    virtual long InnerQueryInterface(const unsigned long &iid, void **out);
    virtual long OuterQueryInterface(const unsigned long &iid, void **out);
    virtual unsigned long InnerAddRef();
    virtual unsigned long InnerRelease();
    virtual unsigned long OuterAddRef();
    virtual unsigned long OuterRelease();

    // The outer object (null when the object is not aggregated).
    ITEssential *OuterObject() const { return outer; }

protected:
    // What QueryInterface does for an identifier it answers with iface, and for one it does not.
    long Answer(void *iface, void **out)
    {
        *out = iface;
        ITImplRef::AddRef();
        return 1;
    }
    static long Refuse(void **out)
    {
        *out = nullptr;
        return 0;
    }
    ITEssential *Essential() { return &essential; }

private:
    ITEssential *outer = nullptr;
    XITEssential essential;
};

#endif // TSN_IT_IMPL_H
