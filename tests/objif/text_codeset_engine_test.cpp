// Under a UTF-8 client and database locale, parameter text is checked against the client's code set as
// the runtime checks a statement's text: bytes that are no UTF-8 fail the run with the runtime's error,
// and nothing reaches the database; valid text is stored as it is.
#include <gtest/gtest.h>

#include <string>

#include "e2e/support/inprocess_runtime.h"
#include "engine_database.h"
#include "engine_text.h"
#include "it.h"
#include "locale_fixture.h"

namespace {

using objiftest::columnText;
using objiftest::Heard;
using objiftest::heardBy;
using objiftest::setParamText;
using objiftest::text;

// Gives heardBy the signature of a callback; user is the Heard object handed to AddCallback.
ITCallbackResult statementHeard(const ITErrorManager &owner, void *user, long) { return heardBy("statement", owner, user); }

class TextCodeset : public e2e::InProcessSuite<TextCodeset> {
public:
    // The locale is set before the database is created, so that the database gets the UTF-8
    // locale. A failure is recorded in setupError_ and not asserted.
    static void prepare()
    {
        if (!objif_test::useLocale("en_US.utf8", "en_US.utf8")) {
            setupError_ = "en_US.utf8 does not load";
            return;
        }
        setupError_ = objiftest::makeDatabase("tc_utf8", {"create table words (n integer, w varchar(20), l lvarchar)"});
    }
    static void TearDownTestSuite()
    {
        // The base class finishes its own teardown while the UTF-8 locale is still in force; only
        // then does the default return.
        InProcessSuite::TearDownTestSuite();
        objif_test::useLocale(nullptr);
    }

protected:
    static ITDBInfo info() { return objiftest::databaseInfo("tc_utf8"); }
};

TEST_F(TextCodeset, ParameterTextThatIsNoUtf8FailsTheRunWithTheRuntimesError)
{
    ITConnection conn(info());
    ITStatement s(conn);
    Heard heard;
    s.AddCallback(statementHeard, &heard);
    ASSERT_EQ(s.Prepare("insert into words values (?, ?, ?)"), 1) << text(s.ErrorText());
    // The byte E9 starts a sequence that never continues, FF and FE occur nowhere in UTF-8, and C3
    // lacks its second byte. The bad text falls in the varchar column twice and in the lvarchar
    // column once.
    const struct {
        const char *w;
        const char *l;
    } bad[] = {{"caf\xe9", "fine"}, {"fine", "\xff\xfe"}, {"cut \xc3", "fine"}};
    for (const auto &b : bad) {
        ASSERT_EQ(setParamText(s, 0, "1"), 1);
        ASSERT_EQ(setParamText(s, 1, b.w), 1);
        ASSERT_EQ(setParamText(s, 2, b.l), 1);
        // Emptied before each run, so that errors[0] is the first error of this run.
        heard.errors.clear();
        EXPECT_EQ(s.Exec(), 0);
        ASSERT_FALSE(heard.errors.empty());
        EXPECT_NE(heard.errors[0].find("-202"), std::string::npos) << heard.errors[0];
    }

    // The same prepared statement has to work again after three failed runs.
    ASSERT_EQ(setParamText(s, 0, "2"), 1);
    ASSERT_EQ(setParamText(s, 1, "caf\xc3\xa9"), 1);
    ASSERT_EQ(setParamText(s, 2, "\xe6\x97\xa5\xe6\x9c\xac"), 1);
    ASSERT_EQ(s.Exec(), 1) << text(s.ErrorText());

    ITQuery q(conn);
    ITRow *row = q.ExecOneRow("select count(*), max(n), max(w), max(l) from words");
    ASSERT_NE(row, nullptr) << text(q.ErrorText());
    // The failed runs all used n = 1, so a count of 1 with a maximum of 2 proves that none of them
    // stored a row.
    EXPECT_EQ(columnText(row, 0), "1");
    EXPECT_EQ(columnText(row, 1), "2");
    EXPECT_EQ(columnText(row, 2), "caf\xc3\xa9");
    EXPECT_EQ(columnText(row, 3), "\xe6\x97\xa5\xe6\x9c\xac");
    row->Release();
}

} // namespace
