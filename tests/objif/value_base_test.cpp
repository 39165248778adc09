// The value bases without a server: a plain value and the raw-data value made by the factory, their
// references and aggregation, the raw-data value's bytes and text, the date-like comparison by fields and
// the conversions refused by default.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "decimal.h"
#include "it.h"
#include "objif/values/rawdataimpl.h"
#include "objif/values/valueimpl.h"

namespace {

// Builds values straight from a descriptor, with no server behind them, and checks what their
// interfaces answer. Most tests fill an ITMVDesc over a few bytes, hand it to the factory
// registry, a MakeValue or a constructor, and then work through pointers got from QueryInterface.
// Keeper and Outer only count, so a test can read how many references a value holds on the owner
// of its bytes and where an aggregated value sends its own counts. Each query adds a reference
// that the test must give back, because the closing count checks depend on it.
std::string text(const ITString &s)
{
    // A value without text has a null Data(), which must not reach the std::string constructor;
    // the marker also tells no text apart from empty text.
    return s.Data() != nullptr ? s.Data() : "(null)";
}

// A keep-alive owner that counts the references values hold on it.
struct Keeper : ITPreserveData {
    // Starts at 0, so the number is exactly what the values hold. Nothing is deleted at 0, since
    // the fixture owns the object.
    unsigned long count = 0;
    unsigned long AddRef() override { return ++count; }
    unsigned long Release() override { return --count; }
};

// An outer object that aggregates one inner value and counts its own references.
struct Outer : ITEssential {
    // The 1 is the test's own reference, so a balanced test ends at 1 again.
    long refs = 1;
    // Answers itself for whatever identifier is asked, so a test can tell by the returned pointer
    // that a query arrived here.
    long QueryInterface(const unsigned long &, void **out) override
    {
        *out = this;
        ++refs;
        return 1;
    }
    unsigned long AddRef() override { return static_cast<unsigned long>(++refs); }
    unsigned long Release() override { return static_cast<unsigned long>(--refs); }
};

class Values : public ::testing::Test {
protected:
    ITConnection connection;
    // Size 3 matches the byte array below. The factory gives this type name the raw-data value, as
    // the first test shows by its hex text.
    ITTypeInfo opaque{connection, "opaque_thing", 3, -1, -1, -1, 0};
    // The leading zero byte would cut the output short if the bytes were handled as a C string.
    unsigned char bytes[3] = {0x00, 0xFF, 0x7A};
    Keeper keeper;

    // Gives a fresh descriptor on each call, because making a value overwrites vf_outerunknown
    // with the value's inner ITEssential. A null flag of 1 makes a null value; a non-null outer
    // makes an aggregated one.
    ITMVDesc desc(int nullFlag = 0, ITEssential *outer = nullptr)
    {
        return ITMVDesc{3, &connection, nullFlag, bytes, &opaque, outer, &keeper, nullptr};
    }
};

// A date-like value whose fields are set by the test.
class Fields : public ITDateTimeImpl {
public:
    // The overridden getters are the one way the base class can see these numbers, so a comparison
    // that follows them must have gone through the getters.
    Fields(ITMVDesc *d, int y, int mo, int dd, int h, int mi, float s)
        : ITDateTimeImpl(d), f{y, mo, dd, h, mi}, second(s)
    {
    }
    int Year() override { return f[0]; }
    int Month() override { return f[1]; }
    int Day() override { return f[2]; }
    int Hour() override { return f[3]; }
    int Minute() override { return f[4]; }
    float Second() override { return second; }

private:
    int f[5];
    float second;
};

} // namespace

TEST_F(Values, TheFactoryLeavesOneReferenceAndTheRawValueServesUnknownTypes)
{
    ITMVDesc d = desc();
    ITValue *value = ITFactoryList::DatumToValue(d);
    ASSERT_NE(value, nullptr);
    ASSERT_NE(d.vf_outerunknown, nullptr);
    EXPECT_EQ(text(value->Printable()), "0x00ff7a");
    EXPECT_EQ(keeper.count, 2u) << "the stamped part and the borrowed bytes each hold one";
    EXPECT_EQ(value->AddRef(), 2u);
    // Back at 1, the single reference the factory left.
    EXPECT_EQ(value->Release(), 1u);
    // The value and its ITEssential share one count, so value must not be released again after
    // this.
    EXPECT_EQ(d.vf_outerunknown->Release(), 0u) << "releasing either the value or its ITEssential ends it";
    EXPECT_EQ(keeper.count, 0u);
}

TEST_F(Values, RawDataAnswersItsInterfacesAndKeepsItsBytesAsTheRulesSay)
{
    ITMVDesc d = desc();
    ITValue *value = ITRawDataImpl::MakeValue(&d);
    void *asValue = nullptr, *asDatum = nullptr, *asRaw = nullptr, *asConv = nullptr;
    // Three successful queries bring the count to four with the maker's own reference; each is
    // given back separately below.
    ASSERT_EQ(value->QueryInterface(ITValueIID, &asValue), 1);
    ASSERT_EQ(value->QueryInterface(ITDatumIID, &asDatum), 1);
    ASSERT_EQ(value->QueryInterface(ITRawDataIID, &asRaw), 1);
    EXPECT_EQ(value->QueryInterface(ITConversionsIID, &asConv), 0);
    EXPECT_EQ(asConv, nullptr);
    EXPECT_NE(asValue, asDatum) << "2 and 15 are two interface objects";
    static_cast<ITValue *>(asValue)->Release();
    auto *datum = static_cast<ITDatum *>(asDatum);
    auto *raw = static_cast<ITRawData *>(asRaw);

    // The cases run in order on the same value, so a refused text must leave the earlier content:
    // "1x00", "0" and "0xzz" still print 0x00ff7a. The prefix and digits are taken in either case
    // and printed in lower case. An odd last digit is dropped, so "0x123" keeps the one byte 0x12,
    // and "0x" alone gives an empty value.
    struct Case {
        const char *text;
        int accepted;
        const char *printed;
    } cases[] = {
        {"0X00FF7a", 1, "0x00ff7a"}, {"1x00", 0, "0x00ff7a"}, {"0", 0, "0x00ff7a"}, {"0xzz", 0, "0x00ff7a"},
        {"0x123", 1, "0x12"},        {"0x", 1, "0x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(datum->FromPrintable(c.text), c.accepted);
        EXPECT_EQ(text(datum->Printable()), c.printed);
    }
    EXPECT_EQ(datum->IsNull(), 0);
    EXPECT_EQ(datum->IsUpdated(), 1);
    EXPECT_EQ(keeper.count, 1u) << "a change drops the borrowed bytes' reference";

    char five[] = "abcde";
    // Length 5 leaves out the array's terminating zero.
    ASSERT_EQ(datum->SetData(five, 5, &keeper), 1);
    five[0] = 'z';
    EXPECT_EQ(std::memcmp(raw->Data(), "abcde", 5), 0) << "the value keeps its own copy";
    // The keeper was passed as owner but gained no reference, since the bytes were copied; the 1
    // is still the stamped part's.
    EXPECT_EQ(keeper.count, 1u);
    // A negative length is refused, and the "abcde" check further down shows that the old bytes
    // survived it.
    EXPECT_EQ(datum->SetData(five, -1, nullptr), 0);
    ASSERT_EQ(datum->SetNull(), 1);
    EXPECT_EQ(text(datum->Printable()), "null");
    EXPECT_EQ(raw->DataLength(), 5) << "an owned buffer stays through SetNull";
    EXPECT_EQ(std::memcmp(raw->Data(), "abcde", 5), 0);
    raw->Release();
    datum->Release();
    value->Release();
    EXPECT_EQ(keeper.count, 0u);
}

TEST_F(Values, ABorrowedValueMadeNullDropsItsBytesAndAcceptsNewOnes)
{
    ITMVDesc d = desc(1);
    ITValue *value = ITRawDataImpl::MakeValue(&d);
    EXPECT_EQ(value->IsNull(), 1);
    EXPECT_EQ(value->IsUpdated(), 0);
    EXPECT_EQ(text(value->Printable()), "null");
    // The value is null already, yet this call still gives up the reference on the borrowed bytes,
    // leaving the stamped part's one.
    value->SetNull();
    EXPECT_EQ(keeper.count, 1u);
    EXPECT_EQ(value->FromPrintable("0x414243"), 1) << "same length as before, but no buffer of its own yet";
    EXPECT_EQ(text(value->Printable()), "0x414243");
    value->Release();
}

TEST_F(Values, APlainValueAnswersTheValueIdentifiersAndCountsAsThePartSays)
{
    // Only flag 1 means null; 2 counts as not null, just like 0.
    for (int flag : {0, 1, 2}) {
        ITMVDesc d = desc(flag);
        ITValue *value = ITValueImpl::MakeValue(&d);
        EXPECT_EQ(value->IsNull(), flag == 1 ? 1 : 0);
        EXPECT_EQ(value->IsUpdated(), 0);
        EXPECT_EQ(value->Printable().Data(), nullptr);
        // Starts out non-null, so the check below proves that a refused query clears the pointer.
        void *out = &out;
        EXPECT_EQ(value->QueryInterface(ITRawDataIID, &out), 0);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(value->QueryInterface(8, &out), 0);
        ASSERT_EQ(value->QueryInterface(ITValueIID, &out), 1);
        // One from MakeValue, one from the query and one from this call make 3; the three releases
        // below bring it to 0.
        EXPECT_EQ(value->AddRef(), 3u) << "the query added one";
        value->Release();
        static_cast<ITValue *>(out)->Release();
        EXPECT_EQ(value->SameType(value), 1);
        EXPECT_EQ(value->Release(), 0u);
    }
}

TEST_F(Values, AnAggregatedValueGivesItsCountsToTheOuterObject)
{
    Outer outer;
    ITMVDesc d = desc(0, &outer);
    ITValue *value = ITValueImpl::MakeValue(&d);
    // The outer object went in through this same descriptor field, and the value put its own inner
    // ITEssential there in exchange.
    ITEssential *inner = d.vf_outerunknown;
    ASSERT_NE(inner, &outer);
    void *out = nullptr;
    ASSERT_EQ(inner->QueryInterface(ITValueIID, &out), 1);
    EXPECT_EQ(outer.refs, 2) << "the reference moved to the outer object";
    // The inner count was still 1 after the query, so this AddRef gives 2.
    EXPECT_EQ(inner->AddRef(), 2u) << "the inner count did not change";
    inner->Release();
    // Through the queried interface the counts go to the outer object: 2 to 3 here, then back to 1
    // by the two releases.
    static_cast<ITValue *>(out)->AddRef();
    EXPECT_EQ(outer.refs, 3);
    static_cast<ITValue *>(out)->Release();
    static_cast<ITValue *>(out)->Release();
    // A refused query must not leave a reference behind on the outer object.
    EXPECT_EQ(inner->QueryInterface(ITRawDataIID, &out), 0);
    EXPECT_EQ(outer.refs, 1);
    (void)value;
    // The inner ITEssential holds the value's own count, so this call ends the value; a release
    // through the value would count on the outer object instead.
    EXPECT_EQ(inner->Release(), 0u);
}

// Every interface of the scalar classes routes its queries and counts to the value itself when it is made
// alone, and to the outer object when it is aggregated, whichever interface the call goes through; the
// inner ITEssential always reaches the value.
TEST_F(Values, EveryInterfaceOfAScalarValueRoutesItsCallsByItsOuterObject)
{
    const int32_t four = 4;
    // deccvint fills its target through a pointer, so the lambda lets the finished decimal be
    // const.
    const dec_t ten = [] {
        dec_t d{};
        deccvint(10, &d);
        return d;
    }();
    const struct {
        const char *type;
        long size;
        const void *datum;
        unsigned long own; // the interface its class adds to the value identifiers
    } kinds[] = {
        {"integer", 4, &four, ITConversionsIID},
        {"decimal", static_cast<long>(sizeof ten), &ten, ITConversionsIID},
        {"date", 4, &four, ITDateTimeIID},
    };
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.type);
        ITTypeInfo type(connection, k.type, k.size, -1, -1, -1, 0);
        for (bool aggregated : {false, true}) {
            SCOPED_TRACE(aggregated ? "aggregated" : "alone");
            Outer outer;
            ITMVDesc d{k.size, &connection, 0, const_cast<void *>(k.datum), &type, aggregated ? &outer : nullptr,
                       nullptr, nullptr};
            ITValue *value = ITFactoryList::DatumToValue(d);
            ASSERT_NE(value, nullptr);
            ITEssential *inner = d.vf_outerunknown;
            // What the value's own count stands at, read through its inner ITEssential.
            auto innerCount = [&] {
                // The pair leaves the count unchanged, and Release returns what remains.
                inner->AddRef();
                return inner->Release();
            };
            // Later checks are differences from this figure, so they don't depend on the count a
            // class starts with.
            const unsigned long base = innerCount();
            for (unsigned long iid : {ITValueIID, ITDatumIID, k.own}) {
                SCOPED_TRACE(iid);
                void *found = nullptr;
                ASSERT_EQ(inner->QueryInterface(iid, &found), 1);
                auto *face = static_cast<ITEssential *>(found);
                EXPECT_NE(face, static_cast<ITEssential *>(&outer));
                EXPECT_EQ(innerCount(), aggregated ? base : base + 1) << "the query's reference";
                // Taken after the query, so it is 2 when aggregated and 1 when alone. Aggregated,
                // the outer count then runs 3, 2, 3, 2 through the calls below and returns to 1
                // with the last release.
                const long outerBefore = outer.refs;
                face->AddRef();
                EXPECT_EQ(outer.refs, aggregated ? outerBefore + 1 : outerBefore);
                EXPECT_EQ(innerCount(), aggregated ? base : base + 2);
                face->Release();
                void *again = nullptr;
                // Asked through the interface, not the inner ITEssential: this query is the one an
                // outer object takes over.
                ASSERT_EQ(face->QueryInterface(ITValueIID, &again), 1);
                if (aggregated)
                    EXPECT_EQ(again, static_cast<void *>(&outer)) << "the outer object answers";
                else
                    EXPECT_NE(again, static_cast<void *>(&outer));
                static_cast<ITEssential *>(again)->Release();
                EXPECT_EQ(outer.refs, aggregated ? outerBefore : 1);
                face->Release();
                EXPECT_EQ(innerCount(), base);
            }
            EXPECT_EQ(outer.refs, 1);
            // An aggregated value's one reference is its inner ITEssential's.
            EXPECT_EQ(aggregated ? inner->Release() : value->Release(), 0u);
        }
    }
}

TEST_F(Values, DateLikeValuesCompareByTheirFields)
{
    // The three date values share one descriptor and the same bytes, so only their getters can
    // make them differ.
    ITMVDesc d = desc();
    // Larger than the next value in each field but the year, so the comparison must settle at the
    // first field that differs.
    auto *early = new Fields(&d, 2001, 12, 31, 23, 59, 59.5f);
    auto *late = new Fields(&d, 2002, 1, 1, 0, 0, 0.0f);
    auto *same = new Fields(&d, 2002, 1, 1, 0, 0, 0.0f);
    ITMVDesc raw = desc();
    ITValue *other = ITRawDataImpl::MakeValue(&raw);
    EXPECT_EQ(early->LessThan(late->Publish(&d)), 1);
    EXPECT_EQ(late->LessThan(early->Publish(&d)), 0);
    EXPECT_EQ(late->Equal(same->Publish(&d)), 1);
    EXPECT_EQ(late->LessThan(same->Publish(&d)), 0);
    // Against a value that is not date-like both answers are 0, so a 0 from LessThan does not mean
    // greater or equal.
    EXPECT_EQ(late->Equal(other), 0);
    EXPECT_EQ(late->LessThan(other), 0);
    EXPECT_EQ(late->CompatibleType(same->Publish(&d)), 1);
    EXPECT_EQ(late->Hour(), 0);
    ITMVDesc base = desc();
    // Without overrides the getters answer -1, which no real field holds, and FromDate refuses.
    auto *plain = new ITDateTimeImpl(&base);
    EXPECT_EQ(plain->Year(), -1);
    EXPECT_EQ(plain->Second(), -1.0f);
    EXPECT_EQ(plain->FromDate(1, 2, 3), 0);
    plain->Release();
    other->Release();
    early->Release();
    late->Release();
    same->Release();
}

TEST_F(Values, TheConversionsBaseRefusesEveryConversionAndLeavesTheArgument)
{
    struct Plain : ITConversionsImpl {
        Plain() : ITConversionsImpl(nullptr) {}
    };
    auto *c = new Plain;
    void *found = nullptr;
    ASSERT_EQ(c->QueryInterface(ITConversionsIID, &found), 1);
    // The calls go through the queried interface, which holds its own reference and is released
    // separately from c.
    auto *conv = static_cast<ITConversions *>(found);
    short s = 7;
    int i = 7;
    long l = 7;
    double x = 7;
    ITString t = "seven";
    ITInt8 big(7);
    // The eight answers are added up, so a single accepted conversion shows as a sum other than 0.
    EXPECT_EQ(conv->ConvertTo(s) + conv->ConvertTo(i) + conv->ConvertTo(l) + conv->ConvertTo(x) + conv->ConvertTo(t) +
                  conv->ConvertTo(big) + conv->ConvertFrom(1) + conv->ConvertFrom("1"),
              0);
    // Three sevens make 21 as long as the refused calls wrote nothing to their arguments.
    EXPECT_EQ(s + i + l, 21);
    EXPECT_EQ(text(t), "seven");
    conv->Release();
    c->Release();
}
