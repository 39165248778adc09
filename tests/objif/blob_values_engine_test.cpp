// TEXT and BYTE columns read from the engine through queries: a TEXT value arrives as a character value
// of the type "text", a BYTE value as raw data printed in hexadecimal, NULL as "null", and the values of a
// row kept in a row set stay whole after later rows are fetched.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "e2e/support/inprocess_runtime.h"
#include "engine_text.h"
#include "it.h"

namespace {

using objiftest::text;

// Puts text and bytes into a table by way of client files, reads them back with one query, and
// checks type name, interfaces, printed form and length. fromFile writes the bytes to a file and
// returns the SQL call that loads it, so a zero byte never has to stand in the SQL text. The files
// must exist until the insert has run, so TearDown removes them after the test. All rows are
// fetched before the first is examined, and each is held by its own reference until the end.
class BlobValues : public e2e::InProcessSuite<BlobValues> {
public:
    static void prepare()
    {
        if (ITDBInfo("bv_types", ITString::Null, ITString::Null, ITString::Null).CreateDatabase() != 1)
            setupError_ = "cannot create bv_types";
    }

protected:
    static ITDBInfo info() { return ITDBInfo("bv_types", ITString::Null, ITString::Null, ITString::Null); }

    void TearDown() override
    {
        for (const std::string &path : files_)
            std::remove(path.c_str());
    }

    // The engine's expression for a value read from a client file holding bytes (FILETOCLOB for TEXT).
    std::string fromFile(const std::string &bytes, const char *function)
    {
        // The process id keeps parallel runs apart, and the number of files so far keeps the files
        // of one test apart: the first name ends in _0, the second in _1.
        std::string path = "/tmp/bv_types_" + std::to_string(getpid()) + "_" + std::to_string(files_.size());
        if (FILE *f = std::fopen(path.c_str(), "wb")) {
            // Written by length and in binary mode, so zero bytes and empty contents reach the
            // file unchanged.
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        files_.push_back(path);
        return std::string(function).append("('").append(path).append("', 'client')");
    }

    std::vector<std::string> files_;
};

// A successful query hands out a reference of its own, which is dropped at once so that the check
// leaves the value's count as it was.
bool answers(ITValue *v, unsigned long iid)
{
    void *out = nullptr;
    if (v->QueryInterface(iid, &out) != 1)
        return false;
    static_cast<ITEssential *>(out)->Release();
    return true;
}

TEST_F(BlobValues, TextAndByteColumnsArriveAsTheirValueClasses)
{
    ITConnection conn(info());
    ITQuery q(conn);
    ASSERT_EQ(q.ExecForStatus("create table docs (n integer, t text, b byte)"), 1) << text(q.ErrorText());
    // More than 65535 characters, so a length kept in 16 bits would show up as a cut text.
    const std::string longText(70000, 'w');
    // The length 3 is given because the first byte is zero; without it the string would be empty.
    // Empty bytes print as 0x, which differs from the null of a NULL column.
    const struct {
        const char *text;
        std::string bytes;
        std::string hex;
    } rows[] = {{"plain text 42", std::string("\0\x7a\xff", 3), "0x007aff"}, {"", "", "0x"}};
    for (size_t i = 0; i < std::size(rows); ++i) {
        const std::string insert = "insert into docs values (" + std::to_string(i) + ", " +
                                   fromFile(rows[i].text, "filetoclob") + ", " + fromFile(rows[i].bytes, "filetoblob") + ")";
        ASSERT_EQ(q.ExecForStatus(insert.c_str()), 1) << text(q.ErrorText());
    }
    ASSERT_EQ(q.ExecForStatus(("insert into docs values (2, " + fromFile(longText, "filetoclob") + ", null)").c_str()), 1)
        << text(q.ErrorText());

    ITSet *set = q.ExecToSet("select t, b from docs order by n");
    ASSERT_NE(set, nullptr) << text(q.ErrorText());
    std::vector<ITRow *> fetched;
    while (ITValue *v = set->Fetch(nullptr, ITPositionNext, 0)) {
        void *row = nullptr;
        // The row reference keeps the row alive once the reference from Fetch is released.
        EXPECT_EQ(v->QueryInterface(ITRowIID, &row), 1);
        v->Release();
        fetched.push_back(static_cast<ITRow *>(row));
    }
    ASSERT_EQ(fetched.size(), 3u);

    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        ITValue *t = fetched[i]->Column(0L);
        ITValue *b = fetched[i]->Column(1L);
        ASSERT_NE(t, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(text(t->TypeOf().Name()), "text");
        EXPECT_TRUE(answers(t, ITConversionsIID));
        EXPECT_EQ(text(t->Printable()), rows[i].text);
        EXPECT_EQ(text(b->TypeOf().Name()), "byte");
        EXPECT_TRUE(answers(b, ITRawDataIID));
        EXPECT_EQ(text(b->Printable()), rows[i].hex);
        void *raw = nullptr;
        ASSERT_EQ(b->QueryInterface(ITRawDataIID, &raw), 1);
        EXPECT_EQ(static_cast<ITRawData *>(raw)->DataLength(), static_cast<long>(rows[i].bytes.size()));
        static_cast<ITRawData *>(raw)->Release();
        t->Release();
        b->Release();
    }
    // The text is "plain text 42": the conversion to int must fail and not pick out the digits at
    // its end.
    ITValue *number = fetched[0]->Column(0L);
    ASSERT_NE(number, nullptr);
    void *conversions = nullptr;
    ASSERT_EQ(number->QueryInterface(ITConversionsIID, &conversions), 1);
    int n = 0;
    EXPECT_EQ(static_cast<ITConversions *>(conversions)->ConvertTo(n), 0) << "the whole text must be the number";
    static_cast<ITConversions *>(conversions)->Release();
    number->Release();

    ITValue *big = fetched[2]->Column(0L);
    ITValue *none = fetched[2]->Column(1L);
    ASSERT_NE(big, nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(text(big->Printable()), longText);
    EXPECT_EQ(none->IsNull(), 1);
    EXPECT_EQ(text(none->Printable()), "null");
    big->Release();
    none->Release();

    for (ITRow *row : fetched)
        row->Release();
    set->Release();
}

} // namespace
