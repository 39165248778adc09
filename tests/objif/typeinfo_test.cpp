// Type descriptions from parts, and by name from the engine: kinds, sameness, compatibility, columns,
// the placeholder of a closed connection, and the descriptors the engine gives for type texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/support/inprocess_runtime.h"
#include "datetime.h"
#include "it.h"
#include "platform/miapi/types.h"
#include "sqltypes.h"

namespace {

// Stands in for null strings, because a std::string must not be built from a null pointer.
std::string text(const ITString &s)
{
    return s.Data() != nullptr ? s.Data() : "(null)";
}

// Counts the events heard; user must point to an int that lives until the callback is removed or
// its owner is gone.
ITCallbackResult count(const ITErrorManager &, void *user, long)
{
    ++*static_cast<int *>(user);
    return 0;
}

// Keeps the text of each error heard.
ITCallbackResult hearText(const ITErrorManager &owner, void *user, long)
{
    static_cast<std::vector<std::string> *>(user)->push_back(text(owner.ErrorText()));
    return 0;
}

} // namespace

TEST(TypeInfo, DescriptionsFromPartsAnswerTheirKindsAndCompareAsThePartSays)
{
    // The connection is never opened: descriptions built from parts need no engine.
    const ITConnection c;
    // The size of -1 is what makes a type variable in length; integer, with its size of 4, is not.
    const ITTypeInfo varying(c, "lvarchar", -1, -1, -1, -1, 0);
    const ITTypeInfo integer(c, "integer", 4, -1, -1, -1, 1);
    const ITTypeInfo text8(c, "char", 8, 8, -1, -1, 0);
    EXPECT_EQ(varying.Variable(), 1);
    EXPECT_EQ(integer.Variable(), 0);
    EXPECT_EQ(integer.TypeId(), nullptr);
    // Bound and Precision give the same number, as do Parameter and Scale.
    EXPECT_EQ(text8.Bound(), text8.Precision());
    EXPECT_EQ(text8.Parameter(), text8.Scale());

    // The constructor takes an array of pointers to non-const descriptions, hence the casts. The
    // described types are declared before the rows and so outlive them.
    ITTypeInfo *two[] = {const_cast<ITTypeInfo *>(&integer), const_cast<ITTypeInfo *>(&text8)};
    // The first two columns match those of row, so only the number of columns can make wider
    // incompatible.
    ITTypeInfo *three[] = {two[0], two[1], two[1]};
    const ITString names[] = {"id", "label", "extra"};
    const ITString others[] = {"key", "word", "more"};
    const ITTypeInfo row(c, "r1", 2, two, names);
    const ITTypeInfo renamed(c, "r2", 2, two, others);
    const ITTypeInfo wider(c, "r3", 3, three, names);
    EXPECT_EQ(row.ColumnCount(), 2);
    // Column numbers start at 0. An unknown name gives -1 as its number and a null pointer as its
    // type, and a number past the last column gives a null pointer too.
    EXPECT_EQ(row.ColumnId("label"), 1);
    EXPECT_EQ(row.ColumnId("nothing"), -1);
    EXPECT_EQ(row.ColumnType("nothing"), nullptr);
    EXPECT_EQ(row.ColumnType(5), nullptr);
    EXPECT_EQ(row.Precision(), -1);
    EXPECT_EQ(row.CompatibleType(renamed), 1) << "column names do not count";
    EXPECT_EQ(row.CompatibleType(wider), 0);
    EXPECT_EQ(row.CompatibleType(integer), 0);

    // The second argument is the kind of collection, returned by Quality, and the third is the
    // name. Kinds must agree for compatibility, so set and multiset differ even over one member
    // type, while two lists agree whatever their names.
    const ITTypeInfo set(c, "set", "myset", integer);
    const ITTypeInfo multiset(c, "multiset", "mymultiset", integer);
    const ITTypeInfo listA(c, "list", "la", integer);
    const ITTypeInfo listB(c, "list", "lb", integer);
    EXPECT_EQ(text(set.Name()), "myset");
    EXPECT_EQ(text(set.Quality()), "set");
    EXPECT_EQ(set.CompatibleType(multiset), 0);
    EXPECT_EQ(listA.CompatibleType(listB), 1);
    EXPECT_EQ(set.IsConstructed(), 0);

    // A constructed type takes its quality from the first description it is given, here "char".
    const ITTypeInfo cons(c, "ref_thing", text8, integer);
    EXPECT_EQ(text(cons.Quality()), "char");
    EXPECT_EQ(cons.IsConstructed(), 1);

    const ITTypeInfo distinct(c, "dollars", integer, nullptr);
    EXPECT_EQ(distinct.IsSimple(), 1);
    EXPECT_EQ(distinct.IsDistinct(), 1);
    EXPECT_EQ(distinct.Source()->SameType(integer), 1);
    // The distinct type was given no size of its own; the 4 is that of its source, integer.
    EXPECT_EQ(distinct.Size(), 4);
    const ITTypeInfo distinctSet(c, "myints", set, nullptr);
    EXPECT_EQ(distinctSet.Source()->SameType(integer), 1) << "a collection's source is its member type";

    EXPECT_EQ(ITTypeInfo(c, "integer", 4, -1, -1, -1, 1).SameType(integer), 1) << "same name, same connection";

    const ITTypeInfo unsupported(static_cast<const mi_type_desc *>(nullptr));
    EXPECT_EQ(unsupported.Name().Data(), nullptr);
    EXPECT_EQ(unsupported.Size(), -1);
    // A description without a descriptor is not the same type even as itself, so SameType cannot
    // be relied on to be reflexive.
    EXPECT_EQ(unsupported.SameType(unsupported), 0);
}

TEST(TypeInfo, ADescriptorOfADatetimeWithItsQualifierGivesTheTypeNamedDatetime)
{
    const ITConnection c;
    const int qualifier = TU_DTENCODE(TU_YEAR, TU_SECOND);
    // The descriptor's own name spells out the qualifier. The description built from it splits the
    // two: Name is the bare "datetime" and Qualifier holds the range of fields.
    auto *descriptor = const_cast<mi_type_desc *>(miapi::typeDescriptor(SQLT_DATETIME, qualifier));
    EXPECT_STREQ(mi_type_typename(descriptor), "datetime year to second");
    const ITTypeInfo t(c, descriptor);
    EXPECT_EQ(text(t.Name()), "datetime");
    EXPECT_EQ(t.Qualifier(), qualifier);
    EXPECT_EQ(t.Size(), 24);
    const ITTypeInfo i(c, const_cast<mi_type_desc *>(miapi::typeDescriptor(SQLT_INTERVAL, TU_IENCODE(3, TU_DAY, TU_MINUTE))));
    EXPECT_EQ(text(i.Name()), "interval");
    EXPECT_EQ(ITTypeInfo(c, static_cast<mi_type_desc *>(nullptr)).IsSimple(), 0) << "no descriptor: a placeholder";
}

TEST(TypeInfo, AClosedConnectionGivesAnUnnamedPlaceholderAndReportsIt)
{
    ITConnection closed;
    int heard = 0;
    // The callback must be in place before the description is built, because the constructor is
    // what raises the error.
    closed.AddCallback(count, &heard);
    // This constructor looks the name up in the engine, unlike the one that takes all the parts,
    // so it needs an open connection.
    const ITTypeInfo t(closed, "integer", -1, -1, -1);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(text(closed.ErrorText()), "The connection is not open.");
    EXPECT_EQ(t.Name().Data(), nullptr);
    EXPECT_EQ(t.IsSimple(), 0);
    EXPECT_EQ(t.Size(), -1);
    // A placeholder is not compatible even with itself.
    EXPECT_EQ(t.CompatibleType(t), 0);
}

class TypesFromTheEngine : public e2e::InProcessSuite<TypesFromTheEngine> {
public:
    // Makes both databases once for the whole suite; the second one is there for the test that
    // compares types across databases.
    static void prepare()
    {
        for (const char *name : {"cx_types", "cx_types_other"})
            if (ITDBInfo(name, ITString::Null, ITString::Null, ITString::Null).CreateDatabase() != 1)
                setupError_ = std::string("cannot create ") + name;
    }
};

TEST_F(TypesFromTheEngine, TypeTextsGetTheEnginesDescriptions)
{
    ITConnection conn(ITDBInfo("cx_types", ITString::Null, ITString::Null, ITString::Null));
    ASSERT_EQ(conn.IsOpen(), 1);
    // The name, precision and scale go into the constructor; the other fields are the expected
    // answers. For datetime and interval the precision counts digits: year to second is 4 + 5 * 2
    // = 14, hour to fraction(3) is 3 * 2 + 3 = 9, day(3) to second is 3 + 3 * 2 = 9, and year to
    // month is 4 + 2 = 6.
    struct Case {
        const char *name;
        long precision, scale;
        const char *expectName;
        long size, expectPrecision, expectScale, expectQualifier;
        int byValue;
    } cases[] = {
        {"CHAR", 20, -1, "char", 20, 20, 0, 0, 0},
        {"integer", -1, -1, "integer", 4, 0, 0, 0, 1},
        {"smallint", -1, -1, "smallint", 2, 0, 0, 0, 1},
        {"float", -1, -1, "float", 8, 0, 0, 0, 0},
        {"decimal(16,2)", -1, -1, "decimal", 22, 16, 2, 0, 0},
        // A floating DECIMAL's scale is the mark 255 of the type's precision word.
        {"decimal", -1, -1, "decimal", 22, 16, 255, 0, 0},
        {"decimal(10)", -1, -1, "decimal", 22, 10, 255, 0, 0},
        {"money(8,2)", -1, -1, "money", 22, 8, 2, 0, 0},
        {"int8", -1, -1, "int8", 12, 0, 0, 0, 0},
        {"date", -1, -1, "date", 4, 0, 0, 0, 1},
        {"lvarchar", -1, -1, "lvarchar", -1, 0, 0, 0, 0},
        {"datetime year to second", -1, -1, "datetime", 24, 14, 0, TU_DTENCODE(TU_YEAR, TU_SECOND), 0},
        {"datetime hour to fraction(3)", -1, -1, "datetime", 24, 9, 0, TU_DTENCODE(TU_HOUR, TU_F3), 0},
        {"interval day(3) to second", -1, -1, "interval", 24, 9, 0, TU_IENCODE(3, TU_DAY, TU_SECOND), 0},
        {"interval year to month", -1, -1, "interval", 24, 6, 0, TU_IENCODE(4, TU_YEAR, TU_MONTH), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Most rows leave precision and scale at -1 and carry them inside the type text, as
        // "decimal(16,2)" does; the CHAR row passes its 20 separately. Either way the answers come
        // from the engine's descriptor.
        const ITTypeInfo t(conn, c.name, c.precision, c.scale, -1);
        EXPECT_EQ(text(t.Name()), c.expectName);
        EXPECT_EQ(t.IsSimple(), 1);
        EXPECT_EQ(t.Size(), c.size);
        EXPECT_EQ(t.Precision(), c.expectPrecision);
        EXPECT_EQ(t.Scale(), c.expectScale);
        EXPECT_EQ(t.Qualifier(), c.expectQualifier);
        EXPECT_EQ(t.ByValue(), c.byValue);
        EXPECT_NE(t.MiTypeId(), nullptr);
    }

    // Without a qualifier "datetime" and "interval" name no type of the engine, so comparisons that do not
    // ask it about descriptions of those names lose no answer.
    for (const char *bare : {"datetime", "interval"})
        EXPECT_EQ(ITTypeInfo(conn, bare, -1, -1, -1).IsSimple(), 0) << bare;

    // Types of one name on two connections are the same type through their type ids.
    ITConnection other(ITDBInfo("cx_types", ITString::Null, ITString::Null, ITString::Null));
    ASSERT_EQ(other.IsOpen(), 1);
    // The two descriptions belong to different connections, so an equal name alone does not settle
    // the matter.
    EXPECT_EQ(ITTypeInfo(conn, "integer", -1, -1, -1).SameType(ITTypeInfo(other, "integer", -1, -1, -1)), 1);
    EXPECT_EQ(ITTypeInfo(conn, "integer", -1, -1, -1).SameType(ITTypeInfo(other, "smallint", -1, -1, -1)), 0);
    // Comparing looks the type ids up quietly: names the engine knows no type for raise nothing.
    int quiet = 0;
    // Both connections get the counter, since a lookup could raise its error on either one.
    conn.AddCallback(count, &quiet);
    other.AddCallback(count, &quiet);
    // Built from parts, these descriptions carry names that the engine cannot resolve, so SameType
    // finds no type ids to compare and must answer 0.
    const ITTypeInfo datetime(conn, "datetime", 24, -1, -1, -1, 0), interval(other, "interval", 24, -1, -1, -1, 0);
    // Even an identical name is not enough across two connections when there is no type id behind
    // it.
    const ITTypeInfo transient(conn, "(transient)", -1, -1, -1, -1, 0), otherTransient(other, "(transient)", -1, -1, -1, -1, 0);
    EXPECT_EQ(datetime.SameType(interval), 0);
    EXPECT_EQ(transient.SameType(otherTransient), 0);
    EXPECT_EQ(quiet, 0);
    // Removed before the lookups below, which do raise errors on conn, and before the counter goes
    // out of scope ahead of the connections.
    conn.DelCallback(count, &quiet);
    other.DelCallback(count, &quiet);

    // A text the engine knows no type for gives a placeholder with the name and the engine's refusal; a
    // text that is no type text (one that could change the statement, one too long, no name at all) the
    // client API's refusal.
    std::vector<std::string> heard;
    conn.AddCallback(hearText, &heard);
    // The word is a valid type name, but with 120 blanks after it the text has 127 characters and
    // is refused for its length alone.
    const std::string overLong = "integer" + std::string(120, ' ');
    const std::string refused = "XIX000 -49850: An argument of mi_typestring_to_typedesc is missing or not valid.";
    // Only the first name reaches the engine and brings back a syntax error. The others are
    // stopped by the client API, so the text after ";" or ")" never becomes part of a statement.
    const struct {
        ITString name;
        std::string event;
    } bad[] = {{"no_such_type", "X42000 -201: A syntax error has occurred."},
               {"integer; drop table x", refused},
               {"integer) from systables --", refused},
               {overLong.c_str(), refused},
               {ITString::Null, refused}};
    for (const auto &b : bad) {
        SCOPED_TRACE(b.name.Data() != nullptr ? b.name.Data() : "(null)");
        // Emptied for each name, so that an event left from the previous one cannot satisfy the
        // check.
        heard.clear();
        const ITTypeInfo t(conn, b.name, -1, -1, -1);
        EXPECT_EQ(t.IsSimple(), 0);
        EXPECT_EQ(t.Size(), -1);
        // The placeholder has a name exactly when one was given; only the null name leaves it
        // unnamed.
        EXPECT_EQ(t.Name().Data() == nullptr, b.name.Data() == nullptr);
        ASSERT_FALSE(heard.empty());
        // Looks at the last event, so earlier events for the same name would not fail the test.
        EXPECT_EQ(heard.back(), b.event);
    }
    // The vector is destroyed before the connection, so the callback must not stay registered with
    // a pointer to it.
    conn.DelCallback(hearText, &heard);
}


TEST_F(TypesFromTheEngine, DistinctTypesOfTheDatabaseAreDescribedOverTheirSources)
{
    ITConnection conn(ITDBInfo("cx_types", ITString::Null, ITString::Null, ITString::Null));
    ASSERT_EQ(conn.IsOpen(), 1);
    ITQuery q(conn);
    // The types have to exist in the database before the descriptions below look them up by name.
    ASSERT_EQ(q.ExecForStatus("create distinct type dollars as decimal(8,2)"), 1);
    ASSERT_EQ(q.ExecForStatus("create distinct type stamp_t as datetime year to second"), 1);

    const ITTypeInfo dollars(conn, "dollars", -1, -1, -1);
    EXPECT_EQ(text(dollars.Name()), "dollars");
    EXPECT_EQ(dollars.IsDistinct(), 1);
    EXPECT_EQ(dollars.IsSimple(), 1);
    // Precision and scale are those of the source, decimal(8,2), reached through the distinct
    // type.
    EXPECT_EQ(dollars.Precision(), 8);
    EXPECT_EQ(dollars.Scale(), 2);
    ASSERT_NE(dollars.Source(), nullptr);
    EXPECT_EQ(text(dollars.Source()->Name()), "decimal");
    // The source is the plain built-in type, so the chain ends after one step.
    EXPECT_EQ(dollars.Source()->IsDistinct(), 0);
    const ITTypeInfo stamp(conn, "stamp_t", -1, -1, -1);
    EXPECT_EQ(stamp.IsDistinct(), 1);
    // The qualifier likewise comes through from the source, although the name "stamp_t" says
    // nothing of it.
    EXPECT_EQ(stamp.Qualifier(), TU_DTENCODE(TU_YEAR, TU_SECOND));
    ASSERT_NE(stamp.Source(), nullptr);
    EXPECT_EQ(text(stamp.Source()->Name()), "datetime");

    // One distinct type on two connections is the same type through its type id; it is not its source.
    ITConnection other(ITDBInfo("cx_types", ITString::Null, ITString::Null, ITString::Null));
    ASSERT_EQ(other.IsOpen(), 1);
    EXPECT_EQ(dollars.SameType(ITTypeInfo(other, "dollars", -1, -1, -1)), 1);
    // Having the same precision and scale as the source does not make the distinct type the same
    // type.
    EXPECT_EQ(dollars.SameType(ITTypeInfo(other, "decimal(8,2)", -1, -1, -1)), 0);
    EXPECT_EQ(dollars.SameType(stamp), 0);

    // A value cast to the distinct type arrives as its source's class, its type the distinct one.
    ITRow *row = q.ExecOneRow("select 12.5::dollars from systables where tabid = 1");
    ASSERT_NE(row, nullptr);
    ITValue *value = row->Column(0);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(text(value->Printable()), "12.5");
    EXPECT_EQ(value->TypeOf().IsDistinct(), 1);
    EXPECT_EQ(text(value->TypeOf().Name()), "dollars");
    // The test holds its own references to the value and to the row, and has to release both.
    value->Release();
    row->Release();

    ASSERT_EQ(q.ExecForStatus("drop type dollars"), 1);
    // Builds a new description, so the name is looked up again after the drop and gives a
    // placeholder.
    EXPECT_EQ(ITTypeInfo(conn, "dollars", -1, -1, -1).IsSimple(), 0) << "a dropped type is not found";
}

// Each database numbers its own types: distinct types of one name and source in two databases are two
// types, while connections to one database share its type.
TEST_F(TypesFromTheEngine, SameNamedDistinctTypesOfTwoDatabasesAreTwoTypes)
{
    // Two connections go to one database and one to the other, so that the same name can be
    // compared both within a database and across databases.
    ITConnection first(ITDBInfo("cx_types", ITString::Null, ITString::Null, ITString::Null));
    ITConnection second(ITDBInfo("cx_types_other", ITString::Null, ITString::Null, ITString::Null));
    ITConnection firstAgain(ITDBInfo("cx_types", ITString::Null, ITString::Null, ITString::Null));
    ASSERT_EQ(first.IsOpen(), 1);
    ASSERT_EQ(second.IsOpen(), 1);
    ASSERT_EQ(firstAgain.IsOpen(), 1);
    ITQuery one(first), other(second);
    ASSERT_EQ(one.ExecForStatus("create distinct type euros as decimal(8,2)"), 1);
    ASSERT_EQ(other.ExecForStatus("create distinct type euros as decimal(8,2)"), 1);

    // Name, source, precision and scale are all equal here, which leaves only the type's identity
    // in its database to tell the two apart.
    const ITTypeInfo here(first, "euros", -1, -1, -1), there(second, "euros", -1, -1, -1);
    // Checked first because placeholders would also answer 0 to SameType, and the comparison below
    // would then pass for the wrong reason.
    ASSERT_EQ(here.IsDistinct(), 1);
    ASSERT_EQ(there.IsDistinct(), 1);
    EXPECT_EQ(here.SameType(there), 0);
    EXPECT_EQ(here.SameType(ITTypeInfo(firstAgain, "euros", -1, -1, -1)), 1);

    // Each database holds its own type, so each needs its own drop; the databases are shared by
    // the whole suite.
    ASSERT_EQ(one.ExecForStatus("drop type euros"), 1);
    ASSERT_EQ(other.ExecForStatus("drop type euros"), 1);
}
