// BYTE and TEXT columns through the client API on the engine: a TEXT value comes as its bytes and their
// count, a BYTE value as a variable-length datum; empty, NULL and large values, values of earlier rows kept
// in a save set after later fetches, and rows made of such values.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "e2e/support/inprocess_runtime.h"
#include "mi.h"
#include "mi_support.h"

namespace {

// Stores TEXT and BYTE values through the engine and reads them back with mi_value, on the
// connection the base suite opens for each test. insert writes each value to a client file and
// names that file in the statement, so bytes that could not stand in an SQL text get through
// unchanged. textOf and bytesOf turn the two kinds of datum into strings that can be compared,
// from fetched rows, saved copies and rows built by hand alike. The files stay until TearDown has
// closed the connection.
class MiBlobColumns : public mitest::OpenDatabaseSuite<MiBlobColumns> {
public:
    static constexpr const char *kDatabase = "mi_blobs";

protected:
    void TearDown() override
    {
        OpenDatabaseSuite::TearDown();
        for (const std::string &path : files_)
            std::remove(path.c_str());
    }

    // A client file holding bytes, for the engine's FILETOBLOB and FILETOCLOB.
    std::string clientFile(const std::string &bytes)
    {
        // The process number keeps parallel runs apart and the count of files so far keeps calls
        // apart, so every call must add its path to files_: the first insert uses the endings _0
        // and _1.
        std::string path = "/tmp/mi_blobs_" + std::to_string(getpid()) + "_" + std::to_string(files_.size());
        FILE *f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f != nullptr) {
            // Written by length, so zero bytes inside a value are kept.
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        files_.push_back(path);
        return path;
    }

    // Inserts n, a TEXT and a BYTE value (each NULL when null is set).
    void insert(int n, const std::string &text, const std::string &bytes, bool null = false)
    {
        // A NULL goes into the statement as a word and needs no file, which keeps it distinct from
        // an empty value, made from an empty file.
        const std::string t = null ? "null" : "filetoclob('" + clientFile(text) + "', 'client')";
        const std::string b = null ? "null" : "filetoblob('" + clientFile(bytes) + "', 'client')";
        run("insert into docs values (" + std::to_string(n) + ", " + t + ", " + b + ")");
    }

    // A TEXT column's value: its bytes and their count, with a terminator after them.
    static std::string textOf(mi_row *row, int column)
    {
        MI_DATUM datum = nullptr;
        int length = -1;
        if (mi_value(row, column, &datum, &length) != MI_NORMAL_VALUE)
            return "(null)";
        const auto *bytes = static_cast<const char *>(datum);
        // The terminator lies after the counted bytes and is not part of the length.
        EXPECT_EQ(bytes[length], '\0');
        return std::string(bytes, static_cast<size_t>(length));
    }

    // A BYTE column's value: a variable-length datum.
    static std::string bytesOf(mi_row *row, int column)
    {
        MI_DATUM datum = nullptr;
        int length = -1;
        if (mi_value(row, column, &datum, &length) != MI_NORMAL_VALUE)
            return "(null)";
        auto *var = static_cast<mi_lvarchar *>(datum);
        // The length is given twice, by mi_value and inside the datum, and both must agree.
        EXPECT_EQ(mi_get_varlen(var), length);
        return std::string(mi_get_vardata(var), static_cast<size_t>(length));
    }

    std::vector<std::string> files_;
};

std::string binaryBytes(size_t n)
{
    std::string bytes(n, '\0');
    // The product alone repeats every 256 bytes. The shifted index changes every 512, so
    // neighbouring blocks differ: byte 0 is 0, byte 512 is 1.
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<char>((i * 131) ^ (i >> 9));
    return bytes;
}

TEST_F(MiBlobColumns, TextAndByteValuesAreReadWhole)
{
    run("create table docs (n integer, t text, b byte)");
    const std::string big = binaryBytes(200000);
    const std::string bigText(150000, 'q');
    // The length is given because the bytes start with a zero, at which a plain literal would end.
    insert(1, "hello text", std::string("\0\1\2\377", 4));
    insert(2, "", "");
    insert(3, bigText, big);
    insert(4, "", "", true);

    ASSERT_EQ(mi_exec(conn_, "select n, t, b from docs order by n", 0), 0);
    ASSERT_EQ(mi_get_result(conn_), MI_ROWS);
    mi_row_desc *desc = mi_get_row_desc_without_row(conn_);
    ASSERT_NE(desc, nullptr);
    EXPECT_STREQ(mi_type_typename(mi_column_typedesc(desc, 1)), "text");
    EXPECT_STREQ(mi_type_typename(mi_column_typedesc(desc, 2)), "byte");
    const struct {
        std::string text;
        std::string bytes;
    } expected[] = {{"hello text", std::string("\0\1\2\377", 4)}, {"", ""}, {bigText, big}, {"(null)", "(null)"}};
    mi_save_set *set = mi_save_set_create(conn_);
    mi_row *kept = nullptr;
    int error = 0;
    for (const auto &e : expected) {
        mi_row *row = mi_next_row(conn_, &error);
        ASSERT_NE(row, nullptr) << error;
        EXPECT_EQ(textOf(row, 1), e.text);
        EXPECT_EQ(bytesOf(row, 2), e.bytes);
        // Only the first row is saved. It is checked after the others, far larger ones among them,
        // have been fetched and the query finished.
        if (kept == nullptr)
            kept = mi_save_set_insert(set, row);
    }
    EXPECT_EQ(mi_next_row(conn_, &error), nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(mi_query_finish(conn_), 0);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(textOf(kept, 1), "hello text") << "a copy keeps its own bytes after later fetches";
    EXPECT_EQ(bytesOf(kept, 2), std::string("\0\1\2\377", 4));
    EXPECT_EQ(mi_save_set_destroy(set), 0);
}

TEST_F(MiBlobColumns, ARowMadeOfTextAndByteValuesHoldsCopies)
{
    run("create table made_docs (t text, b byte)");
    // The table is empty; the query is run only to get a row descriptor with a text and a byte
    // column.
    ASSERT_EQ(mi_exec(conn_, "select t, b from made_docs", 0), 0);
    mi_row_desc *desc = mi_get_row_desc_without_row(conn_);
    ASSERT_NE(desc, nullptr);
    std::string text = "made text";
    std::string bytes("\0x\0y", 4);
    mi_lvarchar *var = mi_new_var(0);
    mi_set_varlen(var, static_cast<int>(bytes.size()));
    mi_set_varptr(var, bytes.data());
    MI_DATUM values[] = {text.data(), var};
    mi_boolean nulls[] = {0, 0};
    mi_row *row = mi_row_create(conn_, desc, values, nulls);
    mi_var_free(var);
    // The new contents are as long as the old, nine and four bytes, so the strings can reuse their
    // memory, and a row that merely pointed there would show the change.
    text.assign("changed!!");
    bytes.assign(4, 'z');
    EXPECT_EQ(mi_query_finish(conn_), 0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(textOf(row, 0), "made text");
    EXPECT_EQ(bytesOf(row, 1), std::string("\0x\0y", 4));
    mi_boolean bothNull[] = {1, 1};
    // The value pointers are the same as before, so only the null flags can make both columns
    // NULL.
    mi_row *empty = mi_row_create(conn_, desc, values, bothNull);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(textOf(empty, 0), "(null)");
    EXPECT_EQ(bytesOf(empty, 1), "(null)");
    EXPECT_EQ(mi_row_free(row), 0);
    EXPECT_EQ(mi_row_free(empty), 0);
}

} // namespace
