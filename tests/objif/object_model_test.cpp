// Reference counts, interface queries, aggregation and handle copies of the object model.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "it.h"

namespace {

// An interface with one slot beyond ITEssential.
class ITProbe : public ITEssential {
public:
    // The slot lies behind those inherited from ITEssential, so a call that returns 7 shows that
    // the pointer from a query really leads to this interface.
    virtual int Mark() = 0;

protected:
    // The destructor is protected so that nobody can delete through an interface pointer; a holder
    // can only call Release.
    ~ITProbe() = default;
};

// A value-like object answering identifiers 1, 2 and 15 (2 and 15 with one interface object); it may be
// aggregated.
class ProbeImpl : public ITEssentialImpl {
public:
    // With a null outer object the probe counts on this object; otherwise its references and
    // queries go to the outer one.
    explicit ProbeImpl(ITEssential *outerObject = nullptr, bool *goneFlag = nullptr) : probe(this, outerObject), gone(goneFlag) {}
    // The flag lets a test see the destruction without touching freed memory. It belongs to the
    // test and has to outlive the object.
    ~ProbeImpl() override
    {
        if (gone != nullptr)
            *gone = true;
    }
    long QueryInterface(const unsigned long &iid, void **out) override
    {
        // This identifier gets the object's own ITEssential, which counts on the object even when
        // it is aggregated. An outer object needs it to hold the inner one.
        if (iid == ITEssentialIID)
            return Answer(Essential(), out);
        if (iid == ITValueIID || iid == ITDatumIID)
            return Answer(static_cast<ITProbe *>(&probe), out);
        return Refuse(out);
    }

private:
    // The base passes AddRef, Release and QueryInterface on to whichever object is in charge, so
    // only Mark is written here.
    class XITProbe : public XITDelegableEssential<ITProbe> {
    public:
        using XITDelegableEssential::XITDelegableEssential;
        int Mark() override { return 7; }
    } probe;
    bool *gone;
};

// An outer object that aggregates a ProbeImpl and hands out its ITValue as its own.
class OuterImpl : public ITEssentialImpl {
public:
    // The new object starts with one reference, the query adds a second, and Release drops the
    // first, leaving one held through inner. The query must ask for ITEssentialIID: a reference
    // taken through ITValueIID would be counted on the outer object, which would then keep itself
    // alive.
    OuterImpl()
    {
        auto *made = new ProbeImpl(Essential());
        void *slot = nullptr;
        made->QueryInterface(ITEssentialIID, &slot);
        made->Release();
        inner = static_cast<ITEssential *>(slot);
        // This pointer carries no reference. It stays valid as long as inner is held, and the
        // tests use it just to read the count.
        innerImpl = made;
    }
    ~OuterImpl() override { inner->Release(); }
    long QueryInterface(const unsigned long &iid, void **out) override
    {
        if (iid == ITEssentialIID)
            return Answer(Essential(), out);
        // The interface comes from the inner object, but the reference for it is counted on this
        // one, because the probe delegates to its outer object.
        if (iid == ITValueIID)
            return inner->QueryInterface(iid, out);
        return Refuse(out);
    }
    ITEssential *inner;
    ProbeImpl *innerImpl;
};

// The count of a live object, read without changing it.
unsigned long countOf(ITImplRef *object)
{
    // AddRef returns the count after raising it, so one is taken off. The object must still have a
    // reference, or the Release that follows would destroy it.
    const unsigned long raised = object->AddRef();
    object->Release();
    return raised - 1;
}

class ProbeHandle : public ITObject {
public:
    // The handle takes over the reference the object was born with and adds none, so a new object
    // in one handle has a count of one.
    explicit ProbeHandle(ITImpl *made) { impl = made; }
};

TEST(ObjectModel, NewObjectStartsWithOneReferenceAndGoesWithTheLast)
{
    bool gone = false;
    auto *object = new ProbeImpl(nullptr, &gone);
    EXPECT_EQ(object->AddRef(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_FALSE(gone);
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_TRUE(gone);
}

TEST(ObjectModel, UnaggregatedQueries)
{
    auto *object = new ProbeImpl;
    // The pointer starts as a non-null marker, so the null found after the refused query must have
    // been written by it.
    void *out = reinterpret_cast<void *>(1);
    EXPECT_EQ(object->QueryInterface(8, &out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(countOf(object), 1u);

    ASSERT_EQ(object->QueryInterface(ITValueIID, &out), 1);
    EXPECT_EQ(countOf(object), 2u);
    void *datum = nullptr;
    ASSERT_EQ(object->QueryInterface(ITDatumIID, &datum), 1);
    EXPECT_EQ(datum, out) << "identifiers 2 and 15 answer with one interface object";
    EXPECT_EQ(static_cast<ITProbe *>(out)->Mark(), 7);

    // Without an outer object every interface reaches the object itself.
    auto *probe = static_cast<ITProbe *>(out);
    // The four references are the one from creation, one for each of the two successful queries,
    // and this one.
    EXPECT_EQ(probe->AddRef(), 4u);
    EXPECT_EQ(probe->Release(), 3u);
    probe->Release();
    static_cast<ITProbe *>(datum)->Release();
    EXPECT_EQ(object->Release(), 0u);
}

// Each step acts on an aggregate and states both counts afterwards.
struct AggregateStep {
    const char *what;
    std::function<void(OuterImpl &, std::vector<ITEssential *> &)> act;
    // Both counts are stated after the step, and steps build on each other, so moving one changes
    // what the later ones must expect.
    unsigned long inner;
    unsigned long outer;
};

TEST(ObjectModel, AggregationMovesInterfaceReferencesToTheOuterObject)
{
    auto *outer = new OuterImpl;
    std::vector<ITEssential *> held;
    // A successful query appends its interface, so positions in the list follow the order of
    // success: 0 is the first delegating interface, 1 the inner ITEssential, 2 the second
    // delegating interface. Later steps rely on these positions.
    auto query = [](ITEssential *through, unsigned long iid, std::vector<ITEssential *> &into) {
        void *out = nullptr;
        if (through->QueryInterface(iid, &out) == 1)
            into.push_back(static_cast<ITEssential *>(out));
        else
            EXPECT_EQ(out, nullptr);
    };
    // A query for 2 leaves the inner count at 1 and raises the outer to 2, while a query for 1
    // through the inner ITEssential raises the inner count. Once all interfaces are released, both
    // are back at 1.
    const AggregateStep steps[] = {
        {"made: the outer holds the inner's one reference", [](OuterImpl &, auto &) {}, 1, 1},
        {"inner queried for 2 through its ITEssential",
         [&](OuterImpl &o, auto &h) { query(o.inner, ITValueIID, h); }, 1, 2},
        {"inner queried for 1", [&](OuterImpl &o, auto &h) { query(o.inner, ITEssentialIID, h); }, 2, 2},
        {"failed query", [&](OuterImpl &o, auto &h) { query(o.inner, 8, h); }, 2, 2},
        {"AddRef on the delegating interface", [](OuterImpl &, auto &h) { h[0]->AddRef(); }, 2, 3},
        {"Release on the delegating interface", [](OuterImpl &, auto &h) { h[0]->Release(); }, 2, 2},
        {"delegating interface queried for 2 goes to the outer object",
         [&](OuterImpl &, auto &h) { query(h[0], ITValueIID, h); }, 2, 3},
        {"delegating interface queried for 8", [&](OuterImpl &, auto &h) { query(h[0], 8, h); }, 2, 3},
        {"inner ITEssential released", [](OuterImpl &, auto &h) { h[1]->Release(); }, 1, 3},
        {"both delegating interfaces released",
         [](OuterImpl &, auto &h) {
             h[2]->Release();
             h[0]->Release();
         },
         1, 1},
    };
    for (const AggregateStep &step : steps) {
        step.act(*outer, held);
        EXPECT_EQ(countOf(outer->innerImpl), step.inner) << step.what;
        EXPECT_EQ(countOf(outer), step.outer) << step.what;
    }
    // The outer object's last reference goes here, and its destructor then gives up the one
    // reference that keeps the inner object.
    EXPECT_EQ(outer->Release(), 0u);
}

TEST(ObjectModel, HandleCopiesAndAssignments)
{
    bool xGone = false, yGone = false;
    auto *x = new ProbeImpl(nullptr, &xGone);
    auto *y = new ProbeImpl(nullptr, &yGone);
    // The handles live in unique_ptr so that the test can choose the moment at which each of them
    // is destroyed.
    auto a = std::make_unique<ProbeHandle>(x);
    auto b = std::make_unique<ProbeHandle>(y);
    struct Step {
        const char *what;
        std::function<void()> act;
        unsigned long x;
        unsigned long y;
    };
    std::unique_ptr<ProbeHandle> copy;
    // The assignment between handles that already share an object must leave its count at 2. In
    // the last step x falls to 0 while y rises to 2.
    const Step steps[] = {
        {"two handles, one object each", [] {}, 1, 1},
        {"copy of a", [&] { copy = std::make_unique<ProbeHandle>(*a); }, 2, 1},
        {"copy assigned from a, sharing already", [&] { *copy = *a; }, 2, 1},
        {"copy destroyed", [&] { copy.reset(); }, 1, 1},
        {"a assigned from b: x loses its last reference", [&] { *a = *b; }, 0, 2},
    };
    for (const Step &step : steps) {
        step.act();
        // A count of 0 means that x is already deleted, so calling countOf would touch freed
        // memory; the flag alone is checked then.
        if (step.x > 0) {
            EXPECT_EQ(countOf(x), step.x) << step.what;
        }
        EXPECT_EQ(xGone, step.x == 0) << step.what;
        EXPECT_EQ(countOf(y), step.y) << step.what;
    }
    // Since the last step a holds y as well, so destroying it takes y from 2 to 1, and destroying
    // b ends y.
    a.reset();
    EXPECT_EQ(countOf(y), 1u);
    b.reset();
    EXPECT_TRUE(yGone);
}

TEST(ObjectModel, HandleWithoutImplementationCopiesTheNullPointer)
{
    ProbeHandle empty(nullptr);
    ProbeHandle copy(empty);
    EXPECT_EQ(ITImpl::GetImpl(copy), nullptr);
    auto *x = new ProbeImpl;
    {
        // The holder has the sole reference to x, so assigning from the empty handle has to let go
        // of x as well as take over the null pointer.
        ProbeHandle holder(x);
        holder = empty;
        EXPECT_EQ(ITImpl::GetImpl(holder), nullptr);
    }
}

TEST(ObjectModelDeathTest, DestroyingAnObjectThatIsStillReferencedStopsTheProcess)
{
    // The statement runs in a child process, so the test run itself survives. The reference from
    // creation is still there when delete is called, and the empty pattern accepts whatever the
    // child prints.
    EXPECT_DEATH(
        {
            ITImpl *object = new ProbeImpl;
            delete object;
        },
        "");
}

} // namespace

TEST(ConnectionHandles, ACopySharesTheConnection)
{
    const ITConnection first;
    const ITConnection copy(first);
    ASSERT_NE(ITImpl::GetImpl(copy), nullptr);
    // Both handles lead to one implementation object, not to two equal ones, and that is why the
    // stamps agree too.
    EXPECT_EQ(ITImpl::GetImpl(copy), ITImpl::GetImpl(first));
    EXPECT_EQ(copy.GetStamp().Equal(first.GetStamp()), 1);
}
