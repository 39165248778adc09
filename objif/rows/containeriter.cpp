// The container iterator: items read and written in turn through their conversions (or the container's
// own), the state that stops it, and its handle.
#include "objif/public/itcontainer.h"
#include "objif/public/itimpl.h"
#include "objif/public/itvalue.h"

// Walks a container's items in order, reading or writing one per operator. A constructor takes a
// reference to one of two interfaces, and Reset counts the items and sets the starting state. Each
// >> or << then goes through the handle to Read or Write, which asks Ready before touching the
// item at the current index. Once a step runs past the end or fails to convert, later steps do
// nothing until Reset, so a caller can chain operators and test State once afterwards.
class ITContainerIterImpl : public ITImpl {
public:
    explicit ITContainerIterImpl(ITContainer *c) : container(c)
    {
        if (container != nullptr)
            container->AddRef();
        Reset();
    }
    explicit ITContainerIterImpl(ITContainCvt *c) : converting(c)
    {
        if (converting != nullptr)
            converting->AddRef();
        Reset();
    }
    explicit ITContainerIterImpl(ITEssential *e)
    {
        // QueryInterface answers 0 when the interface is not there. Item access is tried first and
        // the container's own conversions only after it, so at most one of the two pointers is
        // set. A successful query already brings a reference, hence no AddRef here, unlike in the
        // other constructors.
        if (e != nullptr && e->QueryInterface(ITContainerIID, reinterpret_cast<void **>(&container)) == 0) {
            container = nullptr;
            if (e->QueryInterface(ITContainCvtIID, reinterpret_cast<void **>(&converting)) == 0)
                converting = nullptr;
        }
        Reset();
    }
    ~ITContainerIterImpl() override
    {
        if (container != nullptr)
            container->Release();
        if (converting != nullptr)
            converting->Release();
    }

    // Chosen over the template for ITValue pointers, so the item itself is handed out unconverted,
    // with the reference from GetItem now the caller's to release. A stopped iterator leaves value
    // untouched.
    void Read(ITValue *&value)
    {
        if (!Ready())
            return;
        if (container != nullptr)
            value = container->GetItem(index++, nullptr);
        else
            value = nullptr;
    }

    // One step with conversion: the container's own twin, else the item's ITConversions.
    template <class T>
    void Read(T &value)
    {
        Step([&](ITConversions *c) { return c->ConvertTo(value); },
             [&](long i) { return converting->ConvertTo(i, value); });
    }
    template <class T>
    void Write(T value)
    {
        Step([&](ITConversions *c) { return c->ConvertFrom(value); },
             [&](long i) { return converting->ConvertFrom(i, value); });
    }

    ITContainerIter::StateCode State() const { return state; }
    int Index() const { return index; }
    void Reset()
    {
        // The count is taken here and not refreshed during the walk, so items added or removed
        // later are not noticed until the next Reset.
        index = 0;
        count = converting != nullptr ? static_cast<int>(converting->NumItems())
                : container != nullptr ? static_cast<int>(container->NumItems())
                                       : 0;
        state = container != nullptr || converting != nullptr ? ITContainerIter::StateOk
                                                              : ITContainerIter::StateNoContainer;
    }

private:
    ITContainer *container = nullptr;
    ITContainCvt *converting = nullptr;
    int index = 0;
    int count = 0;
    ITContainerIter::StateCode state = ITContainerIter::StateNoContainer;

    // True when an operation may go on; a step past the last item ends the walk.
    bool Ready()
    {
        if (state != ITContainerIter::StateOk)
            return false;
        // The end shows only when a step is tried beyond it: with 3 items, the third read leaves
        // StateOk and Index 3, and the fourth sets StatePastEnd. An empty container ends at its
        // first step.
        if (index == count) {
            state = ITContainerIter::StatePastEnd;
            return false;
        }
        return true;
    }

    // The conversions of item i, with a reference the caller must release, or null when there is
    // no item or it does not offer them.
    ITConversions *GetConv(int i)
    {
        if (container == nullptr)
            return nullptr;
        ITValue *item = container->GetItem(i, nullptr);
        if (item == nullptr)
            return nullptr;
        void *found = nullptr;
        if (item->QueryInterface(ITConversionsIID, &found) == 0)
            found = nullptr;
        // The interface found holds its own reference, so the item's can go on either outcome.
        item->Release();
        return static_cast<ITConversions *>(found);
    }

    template <class ByItem, class ByContainer>
    void Step(ByItem byItem, ByContainer byContainer)
    {
        if (!Ready())
            return;
        // The index moves before the conversion is tried, so after a failure it is one past the
        // culprit: if item 1 fails, Index gives 2.
        const int i = index++;
        int done = 0;
        if (converting != nullptr) {
            done = byContainer(i);
        } else if (ITConversions *c = GetConv(i)) {
            done = byItem(c);
            c->Release();
        }
        // A missing item or one without ITConversions also ends here, since done is then still 0.
        if (done == 0)
            state = ITContainerIter::StateConversionFailed;
    }
};

namespace {

// The unchecked cast holds because every ITContainerIter constructor stores this implementation or
// shares that of another iterator.
ITContainerIterImpl *iterOf(ITImpl *impl)
{
    return static_cast<ITContainerIterImpl *>(impl);
}

} // namespace

ITContainerIter::ITContainerIter(ITContainer *c) { impl = new ITContainerIterImpl(c); }
ITContainerIter::ITContainerIter(ITContainCvt *c) { impl = new ITContainerIterImpl(c); }
ITContainerIter::ITContainerIter(ITEssential *e) { impl = new ITContainerIterImpl(e); }
// Copies share the position and state too: a step or Reset through one handle moves the others.
ITContainerIter::ITContainerIter(const ITContainerIter &other) : ITObject(other) {}
ITContainerIter &ITContainerIter::operator=(const ITContainerIter &other)
{
    ITObject::operator=(other);
    return *this;
}
ITContainerIter::~ITContainerIter() = default;

ITContainerIter &ITContainerIter::operator>>(ITValue *&v) { iterOf(impl)->Read(v); return *this; }
ITContainerIter &ITContainerIter::operator>>(long &v) { iterOf(impl)->Read(v); return *this; }
ITContainerIter &ITContainerIter::operator>>(int &v) { iterOf(impl)->Read(v); return *this; }
ITContainerIter &ITContainerIter::operator>>(short &v) { iterOf(impl)->Read(v); return *this; }
ITContainerIter &ITContainerIter::operator>>(float &v) { iterOf(impl)->Read(v); return *this; }
ITContainerIter &ITContainerIter::operator>>(double &v) { iterOf(impl)->Read(v); return *this; }
ITContainerIter &ITContainerIter::operator>>(long double &v) { iterOf(impl)->Read(v); return *this; }
ITContainerIter &ITContainerIter::operator>>(const char *&v) { iterOf(impl)->Read(v); return *this; }
ITContainerIter &ITContainerIter::operator>>(ITString &v) { iterOf(impl)->Read(v); return *this; }
ITContainerIter &ITContainerIter::operator>>(ITInt8 &v) { iterOf(impl)->Read(v); return *this; }
ITContainerIter &ITContainerIter::operator<<(long v) { iterOf(impl)->Write(v); return *this; }
ITContainerIter &ITContainerIter::operator<<(int v) { iterOf(impl)->Write(v); return *this; }
ITContainerIter &ITContainerIter::operator<<(short v) { iterOf(impl)->Write(v); return *this; }
ITContainerIter &ITContainerIter::operator<<(float v) { iterOf(impl)->Write(v); return *this; }
ITContainerIter &ITContainerIter::operator<<(double v) { iterOf(impl)->Write(v); return *this; }
ITContainerIter &ITContainerIter::operator<<(long double v) { iterOf(impl)->Write(v); return *this; }
ITContainerIter &ITContainerIter::operator<<(const char *v) { iterOf(impl)->Write(v); return *this; }
// The explicit reference type keeps Write from copying the string, as a deduced T would be a plain
// ITString.
ITContainerIter &ITContainerIter::operator<<(const ITString &v) { iterOf(impl)->Write<const ITString &>(v); return *this; }
ITContainerIter &ITContainerIter::operator<<(ITInt8 v) { iterOf(impl)->Write(v); return *this; }
ITContainerIter::StateCode ITContainerIter::State() { return iterOf(impl)->State(); }
int ITContainerIter::Index() { return iterOf(impl)->Index(); }
void ITContainerIter::Reset() { iterOf(impl)->Reset(); }
