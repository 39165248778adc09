// End-to-end tests of how rows come to a program through the runtime and the pipe engine: the fetch
// buffer settings (FetBufSize, BigFetBufSize, FET_BUF_SIZE, BIG_FET_BUF_SIZE) decide how many rows one
// FETCH request brings, and every row still arrives whole; fetch arrays (FetArrSize) deliver whole batches
// into arrays of host variables, with the TEXT and BYTE values of the batch asked for together; TEXT and
// BYTE go to and from files named by locators (writing or appending) and by file host variables.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>

#include "e2e/support/column_rows.h"
#include "e2e/support/inprocess_runtime.h"
#include "locator.h"
#include "sqlca.h"
#include "sqlda.h"
#include "sqlhdr.h"
#include "sqltypes.h"

namespace e2e {
namespace {

constexpr int kVarcharLength = 200;

// A table of fixed-size rows: id serial, n integer, c char(charLength), v varchar(200).
struct RowTable {
    const char *name;
    int charLength;
    int32_t rows;
    int32_t rowSize() const { return 4 + 4 + charLength + 1 + kVarcharLength; }
};
constexpr RowTable kMany{"many", 100, 3000};     // rows of 309 bytes
constexpr RowTable kLarge{"large", 9000, 200};  // rows of 9209 bytes, more than the default buffer

std::string textOf(int32_t seed, int length)
{
    static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-,.";
    std::string text;
    text.reserve(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        text += kAlphabet[static_cast<size_t>(seed * 31 + i * 7) % kAlphabet.size()];
    return text;
}

// One generated row; an empty optional is a NULL. c is as inserted (without padding).
struct PlainRow {
    int32_t id = 0;
    std::optional<int32_t> n;
    std::optional<std::string> c;
    std::optional<std::string> v;
    bool operator==(const PlainRow &) const = default;
};

// Row id of a table: values of every length the columns take, the longest included, and NULLs.
PlainRow plainRow(const RowTable &table, int32_t id)
{
    PlainRow row;
    row.id = id;
    if (id % 11 != 0)
        row.n = (id * 7919) % 100000 - 50000;
    if (id % 13 != 0)
        row.c = textOf(id, id % 50 == 1 ? table.charLength : (id * 37) % (table.charLength + 1));
    if (id % 17 != 0)
        row.v = textOf(id + 3, id % (kVarcharLength + 1));
    return row;
}

std::string shown(const PlainRow &row)
{
    const auto text = [](const std::optional<std::string> &value) {
        return value ? std::to_string(value->size()) + " bytes \"" + value->substr(0, 12) + "...\"" : "NULL";
    };
    return "id " + std::to_string(row.id) + ", n " + (row.n ? std::to_string(*row.n) : "NULL") + ", c " + text(row.c) +
           ", v " + text(row.v);
}

// The process-wide buffer and array settings and the two environment variables, put back when the
// object goes.
class FetchSettings {
public:
    FetchSettings(int16_t fetBufSize, int32_t bigFetBufSize, const char *fetEnv, const char *bigEnv,
                  int16_t fetArrSize = 0)
        : fetBufSize_(FetBufSize), bigFetBufSize_(BigFetBufSize), fetArrSize_(FetArrSize)
    {
        FetBufSize = fetBufSize;
        BigFetBufSize = bigFetBufSize;
        FetArrSize = fetArrSize;
        if (fetEnv != nullptr)
            setenv("FET_BUF_SIZE", fetEnv, 1);
        if (bigEnv != nullptr)
            setenv("BIG_FET_BUF_SIZE", bigEnv, 1);
    }
    ~FetchSettings()
    {
        FetBufSize = fetBufSize_;
        BigFetBufSize = bigFetBufSize_;
        FetArrSize = fetArrSize_;
        unsetenv("FET_BUF_SIZE");
        unsetenv("BIG_FET_BUF_SIZE");
    }
    FetchSettings(const FetchSettings &) = delete;
    FetchSettings &operator=(const FetchSettings &) = delete;

private:
    int16_t fetBufSize_;
    int32_t bigFetBufSize_;
    int16_t fetArrSize_;
};

std::string fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A memory locator that sends bytes (nullopt: NULL).
loc_t sendingLocator(const std::optional<std::string> &bytes, bool text)
{
    loc_t loc{};
    loc.kind = LOCMEMORY;
    loc.sql_type = text ? SQLT_TEXT : SQLT_BYTE;
    loc.indicator = bytes ? 0 : -1;
    loc.data.mem.buffer = bytes ? const_cast<char *>(bytes->data()) : nullptr;
    loc.data.mem.buffer_size = bytes ? static_cast<int32_t>(bytes->size()) : 0;
    loc.size = loc.data.mem.buffer_size;
    return loc;
}

// The value a receiving memory locator holds: nullopt for NULL.
std::optional<std::string> heldBy(const loc_t &loc)
{
    if (loc.indicator == -1)
        return std::nullopt;
    if (loc.data.mem.buffer == nullptr || loc.size <= 0)
        return std::string();
    return std::string(loc.data.mem.buffer, static_cast<size_t>(loc.size));
}

void freeRuntimeBuffer(loc_t &loc)
{
    if (loc.kind == LOCMEMORY && (loc.data.mem.memory_flags & LOC_RTALLOC) != 0)
        std::free(loc.data.mem.buffer);
    loc.data.mem.buffer = nullptr;
    loc.data.mem.memory_flags = 0;
}

std::string shownSize(const std::optional<std::string> &value)
{
    return value ? std::to_string(value->size()) + " bytes" : "NULL";
}

// Sizes of the TEXT and BYTE values of the array table (nullopt: NULL): none, one and two bytes, both
// sides of a whole segment, several segments.
constexpr std::array<std::optional<size_t>, 8> kBlobSizes = {0, 1, 2, 1023, 1024, 1025, 3000, std::nullopt};
constexpr int kArrayChar = 384;  // with id, TEXT and BYTE: rows of 500 bytes
constexpr int32_t kArrayRows = 150;

struct BlobRow {
    int32_t id = 0;
    std::string c;
    std::optional<std::string> notes;
    std::optional<std::string> picture;
};

// Row id of the array table: every pair of sizes comes up, rows with neither value among them.
BlobRow blobRow(int32_t id)
{
    BlobRow row;
    row.id = id;
    row.c = textOf(id, id % (kArrayChar + 1));
    const auto size = [](size_t index) { return kBlobSizes[index % kBlobSizes.size()]; };
    if (auto n = size(static_cast<size_t>(id)))
        row.notes = blobBytes(true, *n, static_cast<uint32_t>(id));
    if (auto n = size(static_cast<size_t>(id) / kBlobSizes.size()))
        row.picture = blobBytes(false, *n, static_cast<uint32_t>(id) + 5000);
    return row;
}

class FetchBuffers : public InProcessSuite<FetchBuffers> {
public:
    // The database, made once for the suite; each table is made by the first test that needs it.
    static void prepare()
    {
        if (runtime_->statement(" create database fetching") != 0)
            setupError_ = "database not made: " + std::to_string(sqlca.sqlcode);
    }

protected:
    // Makes a table the first time a test of this process needs it: "" or what failed.
    static const std::string &made(const std::string &name, std::string (*fill)())
    {
        static std::map<std::string, std::string> outcomes;
        auto found = outcomes.find(name);
        if (found == outcomes.end())
            found = outcomes.emplace(name, fill()).first;
        return found->second;
    }

    static std::string fail(const std::string &what) { return what + ": " + std::to_string(sqlca.sqlcode); }

    // The table's rows through an insert cursor.
    static std::string fillPlain(const RowTable &table)
    {
        const std::string name = table.name;
        if (runtime_->statement(" create table " + name + " ( id serial , n integer , c char ( " +
                                std::to_string(table.charLength) + " ) , v varchar ( " + std::to_string(kVarcharLength) +
                                " ) )") != 0)
            return fail("table " + name + " not made");
        sqcursor *inserter =
            runtime_->openCursor("ins_" + name, " insert into " + name + " ( n , c , v ) values ( ? , ? , ? )");
        if (inserter == nullptr)
            return fail("insert cursor on " + name + " not opened");
        for (int32_t id = 1; id <= table.rows; ++id) {
            PlainRow row = plainRow(table, id);
            int32_t n = row.n.value_or(0);
            std::string c = row.c.value_or("");
            std::string v = row.v.value_or("");
            std::array<int16_t, 3> ind = {int16_t(row.n ? 0 : -1), int16_t(row.c ? 0 : -1), int16_t(row.v ? 0 : -1)};
            std::array<sqlvar_struct, 3> values = {
                hostItem(CTYPE_INT, &n, 4, &ind[0]),
                hostItem(CTYPE_CHAR, c.data(), static_cast<int>(c.size() + 1), &ind[1]),
                hostItem(CTYPE_VARCHAR, v.data(), static_cast<int>(v.size() + 1), &ind[2]),
            };
            if (_iqinsput(inserter, 3, values.data(), nullptr) != 0)
                return fail("PUT of row " + std::to_string(id) + " into " + name);
        }
        if (sqli_curs_close(0, inserter) != 0)
            return fail("CLOSE of the insert cursor on " + name);
        return "";
    }

    static std::string fillBlobRows()
    {
        if (runtime_->statement(" create table arr ( id integer , c char ( " + std::to_string(kArrayChar) +
                                " ) , notes text , picture byte )") != 0)
            return fail("table arr not made");
        for (int32_t id = 1; id <= kArrayRows; ++id) {
            BlobRow row = blobRow(id);
            loc_t notes = sendingLocator(row.notes, true);
            loc_t picture = sendingLocator(row.picture, false);
            std::array<int16_t, 2> ind = {int16_t(row.notes ? 0 : -1), int16_t(row.picture ? 0 : -1)};
            if (runtime_->statement(" insert into arr values ( ? , ? , ? , ? )",
                                    {hostItem(CTYPE_INT, &row.id, 4),
                                     hostItem(CTYPE_CHAR, row.c.data(), static_cast<int>(row.c.size() + 1)),
                                     hostItem(CTYPE_LOCATOR, &notes, sizeof notes, &ind[0]),
                                     hostItem(CTYPE_LOCATOR, &picture, sizeof picture, &ind[1])}) != 0)
                return fail("row " + std::to_string(id) + " of arr");
        }
        return "";
    }

    // The rows of the files table, every value sent from a file named by a file host variable. A NULL
    // TEXT is sent as an empty name, a NULL BYTE by its indicator (its file is there all the same).
    static std::string fillFileRows();

};

// One setting of the buffer and the buffer and batches it must give.
struct BufferCase {
    const char *what;
    const RowTable *table;
    int16_t fetBufSize;
    int32_t bigFetBufSize;
    const char *fetEnv;  // FET_BUF_SIZE, or nullptr for unset
    const char *bigEnv;  // BIG_FET_BUF_SIZE, or nullptr for unset
    int32_t bufferSize;
    int32_t rowsPerBatch;
};

// The engine offers buffers of 32-bit sizes, so BigFetBufSize and BIG_FET_BUF_SIZE count.
constexpr BufferCase kBufferCases[] = {
    {"defaults", &kMany, 4096, 4096, nullptr, nullptr, 4096, 13},
    {"settings below the least buffer of 1024 bytes", &kMany, 1, 1, nullptr, nullptr, 1024, 3},
    {"largest FetBufSize", &kMany, 32767, 4096, nullptr, nullptr, 32767, 106},
    {"BigFetBufSize above FetBufSize", &kMany, 4096, 500000, nullptr, nullptr, 500000, 1618},
    {"FET_BUF_SIZE", &kMany, 1, 1, "16000", nullptr, 16000, 51},
    {"FET_BUF_SIZE taken as 16 bits", &kMany, 1, 1, "85536", nullptr, 20000, 64},
    {"BIG_FET_BUF_SIZE", &kMany, 4096, 4096, nullptr, "100000", 100000, 323},
    {"rows larger than the default buffer", &kLarge, 4096, 4096, nullptr, nullptr, 9209, 1},
    {"settings below one row: the buffer holds one row", &kLarge, 1, 1, nullptr, nullptr, 9209, 1},
    {"FET_BUF_SIZE below one row", &kLarge, 1, 1, "500", nullptr, 9209, 1},
    {"FET_BUF_SIZE above the row size", &kLarge, 1, 1, "30000", nullptr, 30000, 3},
    {"BigFetBufSize above the row size", &kLarge, 4096, 100000, nullptr, nullptr, 100000, 10},
};

TEST_F(FetchBuffers, EveryBufferSettingBringsEveryRowWholeInBatchesOfItsSize)
{
    ASSERT_EQ(made("many", [] { return fillPlain(kMany); }), "");
    ASSERT_EQ(made("large", [] { return fillPlain(kLarge); }), "");
    int caseNumber = 0;
    for (const BufferCase &setting : kBufferCases) {
        SCOPED_TRACE(setting.what);
        const RowTable &table = *setting.table;
        FetchSettings settings(setting.fetBufSize, setting.bigFetBufSize, setting.fetEnv, setting.bigEnv);
        sqcursor *cursor = runtime_->openCursor("c_buf" + std::to_string(++caseNumber),
                                                std::string(" select id , n , c , v from ") + table.name + " order by id");
        ASSERT_NE(cursor, nullptr) << sqlca.sqlcode;
        EXPECT_EQ(cursor->row_size, table.rowSize());
        EXPECT_EQ(cursor->buffer_size, setting.bufferSize);

        int32_t id = 0, n = 0;
        std::vector<char> c(static_cast<size_t>(table.charLength) + 1);
        char v[kVarcharLength + 1];
        std::array<int16_t, 4> ind{};
        std::vector<sqlvar_struct> items = {
            hostItem(CTYPE_INT, &id, 4, &ind[0]),
            hostItem(CTYPE_INT, &n, 4, &ind[1]),
            hostItem(CTYPE_CHAR, c.data(), static_cast<int>(c.size()), &ind[2]),
            hostItem(CTYPE_VARCHAR, v, sizeof v, &ind[3]),
        };
        std::vector<int32_t> batches;
        int32_t fetched = 0, mismatches = 0;
        std::string firstMismatch;
        for (;;) {
            // A fetch that finds the buffer empty asks the engine for the next batch.
            const bool refill = cursor->row_count <= 0;
            std::memset(c.data(), 0, c.size());
            std::memset(v, 0, sizeof v);
            const int code = _iqnftch(cursor, 0, nullptr, 4, items.data(), SQLI_FETCH_NEXT, 0, 0);
            if (code == 100)
                break;
            ASSERT_EQ(code, 0) << "after row " << fetched;
            ASSERT_LT(fetched, table.rows);
            if (refill)
                batches.push_back(cursor->row_count + 1);
            ++fetched;
            PlainRow expected = plainRow(table, fetched);
            if (expected.c)
                expected.c->resize(static_cast<size_t>(table.charLength), ' ');
            PlainRow read;
            read.id = id;
            if (ind[1] == 0)
                read.n = n;
            if (ind[2] == 0)
                read.c = std::string(c.data());
            if (ind[3] == 0)
                read.v = std::string(v);
            if (!(read == expected) && ++mismatches == 1)
                firstMismatch = "read " + shown(read) + "\nmade " + shown(expected);
        }
        EXPECT_EQ(fetched, table.rows);
        EXPECT_EQ(mismatches, 0) << firstMismatch;
        std::vector<int32_t> expectedBatches(static_cast<size_t>(table.rows / setting.rowsPerBatch),
                                             setting.rowsPerBatch);
        if (table.rows % setting.rowsPerBatch != 0)
            expectedBatches.push_back(table.rows % setting.rowsPerBatch);
        EXPECT_EQ(batches, expectedBatches);
        // Past the end the cursor keeps answering that there is no row.
        EXPECT_EQ(_iqnftch(cursor, 0, nullptr, 4, items.data(), SQLI_FETCH_NEXT, 0, 0), 100);
        EXPECT_EQ(sqli_curs_close(0, cursor), 0);
    }
}

enum class Receiver { Memory, NamedFile };

// A fetch-array size, the rows each call must deliver, and the locators the TEXT and BYTE arrays are of.
struct ArrayCase {
    const char *what;
    int16_t fetArrSize;
    int32_t rowsPerBatch;
    Receiver notes;
    Receiver picture;
};
constexpr ArrayCase kArrayCases[] = {
    {"FetArrSize 100 of rows of 500 bytes: 65 rows fill 32767 bytes", 100, 65, Receiver::Memory, Receiver::Memory},
    {"FetArrSize 7, TEXT into named files", 7, 7, Receiver::NamedFile, Receiver::Memory},
    {"FetArrSize 1, BYTE into named files", 1, 1, Receiver::Memory, Receiver::NamedFile},
};

// Arrays of host variables for rows rows of the array table, the locators set up once and used again by
// every call, as a program would.
class ArrayHost {
public:
    ArrayHost(size_t rows, const ArrayCase &setting, const std::string &folder)
        : ids_(rows), chars_(rows * kCharStep), notes_(rows), pictures_(rows), paths_(rows * 2)
    {
        for (auto &ind : indicators_)
            ind.assign(rows, 99);
        for (size_t r = 0; r < rows; ++r) {
            paths_[2 * r] = folder + "/notes_" + std::to_string(r);
            paths_[2 * r + 1] = folder + "/picture_" + std::to_string(r);
            prepare(notes_[r], setting.notes, paths_[2 * r]);
            prepare(pictures_[r], setting.picture, paths_[2 * r + 1]);
        }
        items_ = {
            hostItem(CTYPE_INT, ids_.data(), 4, indicators_[0].data()),
            hostItem(CTYPE_CHAR, chars_.data(), static_cast<int>(kCharStep), indicators_[1].data()),
            hostItem(CTYPE_LOCATOR, notes_.data(), sizeof(loc_t), indicators_[2].data()),
            hostItem(CTYPE_LOCATOR, pictures_.data(), sizeof(loc_t), indicators_[3].data()),
        };
    }
    ~ArrayHost()
    {
        for (size_t r = 0; r < notes_.size(); ++r) {
            freeRuntimeBuffer(notes_[r]);
            freeRuntimeBuffer(pictures_[r]);
        }
    }
    ArrayHost(const ArrayHost &) = delete;
    ArrayHost &operator=(const ArrayHost &) = delete;

    std::vector<sqlvar_struct> &items() { return items_; }

    // Every item's data and indicator pointer is at its array's first element.
    bool itemsAtStart() const
    {
        const std::array<const void *, 4> data = {ids_.data(), chars_.data(), notes_.data(), pictures_.data()};
        for (size_t i = 0; i < items_.size(); ++i) {
            if (items_[i].sqldata != data[i] || items_[i].sqlind != indicators_[i].data())
                return false;
        }
        return true;
    }

    // Row r of the last call (CHAR as blank padded); a NULL by the indicator arrays, whose word must agree
    // with the locator's.
    BlobRow row(size_t r) const
    {
        BlobRow read;
        read.id = ids_[r];
        read.c = std::string(chars_.data() + r * kCharStep);
        read.notes = value(notes_[r], indicators_[2][r], paths_[2 * r]);
        read.picture = value(pictures_[r], indicators_[3][r], paths_[2 * r + 1]);
        return read;
    }

private:
    static constexpr size_t kCharStep = kArrayChar + 1;

    static void prepare(loc_t &loc, Receiver kind, std::string &path)
    {
        loc = loc_t{};
        if (kind == Receiver::Memory) {
            loc.kind = LOCMEMORY;
            loc.data.mem.buffer_size = LOC_ALLOC;
        } else {
            loc.kind = LOCFNAME;
            loc.data.file.file_name = path.data();
            loc.open_flags = LOC_WONLY;
        }
    }

    static std::optional<std::string> value(const loc_t &loc, int16_t indicator, const std::string &path)
    {
        if (indicator != loc.indicator)
            return "(indicator " + std::to_string(indicator) + ", locator " + std::to_string(loc.indicator) + ")";
        if (indicator != 0)
            return indicator == -1 ? std::nullopt : std::optional<std::string>("(truncated)");
        return loc.kind == LOCMEMORY ? heldBy(loc) : fileBytes(path);
    }

    std::vector<int32_t> ids_;
    std::vector<char> chars_;
    std::vector<loc_t> notes_;
    std::vector<loc_t> pictures_;
    std::vector<std::string> paths_;
    std::array<std::vector<int16_t>, 4> indicators_;
    std::vector<sqlvar_struct> items_;
};

TEST_F(FetchBuffers, FetchArraysDeliverWholeBatchesWithTheirTextAndByteValues)
{
    ASSERT_EQ(made("arr", fillBlobRows), "");
    int caseNumber = 0;
    for (const ArrayCase &setting : kArrayCases) {
        SCOPED_TRACE(setting.what);
        FetchSettings settings(4096, 4096, nullptr, nullptr, setting.fetArrSize);
        sqcursor *cursor = runtime_->openCursor("c_arr" + std::to_string(++caseNumber),
                                                " select id , c , notes , picture from arr order by id");
        ASSERT_NE(cursor, nullptr) << sqlca.sqlcode;
        ASSERT_EQ(cursor->row_size, 500);
        // Arrays of exactly the rows a call may deliver: a row more would be written past their ends.
        ArrayHost host(static_cast<size_t>(setting.rowsPerBatch), setting, folder_);
        std::vector<int32_t> batches;
        int32_t fetched = 0, mismatches = 0;
        std::string firstMismatch;
        for (;;) {
            const int code = _iqnftch(cursor, 0, nullptr, 4, host.items().data(), SQLI_FETCH_NEXT, 0, 0);
            if (code == 100) {
                EXPECT_EQ(sqlca.sqlerrd[2], 0);
                break;
            }
            ASSERT_EQ(code, 0) << "after row " << fetched;
            const int32_t delivered = sqlca.sqlerrd[2];
            ASSERT_GT(delivered, 0);
            ASSERT_LE(delivered, setting.rowsPerBatch);
            ASSERT_LE(fetched + delivered, kArrayRows);
            batches.push_back(delivered);
            for (int32_t r = 0; r < delivered; ++r) {
                BlobRow made = blobRow(++fetched);
                made.c.resize(kArrayChar, ' ');
                const BlobRow read = host.row(static_cast<size_t>(r));
                if (read.id == made.id && read.c == made.c && read.notes == made.notes && read.picture == made.picture)
                    continue;
                if (++mismatches == 1)
                    firstMismatch = "row " + std::to_string(made.id) + " read as id " + std::to_string(read.id) +
                                    ", TEXT " + shownSize(read.notes) + " (made " + shownSize(made.notes) +
                                    "), BYTE " + shownSize(read.picture) + " (made " + shownSize(made.picture) + ")";
            }
            // The item pointers are back at the arrays' first elements for the next call.
            EXPECT_TRUE(host.itemsAtStart());
        }
        EXPECT_EQ(fetched, kArrayRows);
        EXPECT_EQ(mismatches, 0) << firstMismatch;
        std::vector<int32_t> expectedBatches(static_cast<size_t>(kArrayRows / setting.rowsPerBatch),
                                             setting.rowsPerBatch);
        if (kArrayRows % setting.rowsPerBatch != 0)
            expectedBatches.push_back(kArrayRows % setting.rowsPerBatch);
        EXPECT_EQ(batches, expectedBatches);
        // FetArrSize itself stays the program's.
        EXPECT_EQ(FetArrSize, setting.fetArrSize);
        EXPECT_EQ(sqli_curs_close(0, cursor), 0);
    }
}

struct FileRow {
    int32_t id;
    std::optional<std::string> notes;
    std::optional<std::string> picture;
};

const std::vector<FileRow> &fileRows()
{
    static const std::vector<FileRow> rows = {
        {1, "first line\nsecond line\n" + blobBytes(true, 2500, 1), blobBytes(false, 3000, 2)},
        {2, std::nullopt, std::nullopt},
        {3, std::string(), std::string(1, '\0')},
        {4, blobBytes(true, 1024, 4), std::nullopt},
    };
    return rows;
}

std::string FetchBuffers::fillFileRows()
{
    if (runtime_->statement(" create table files ( id integer , notes text , picture byte )") != 0)
        return fail("table files not made");
    const std::string folder = runtime_->root() + "/sent";
    std::filesystem::create_directories(folder);
    for (const FileRow &row : fileRows()) {
        std::string notesName, pictureName = folder + "/picture_" + std::to_string(row.id);
        if (row.notes) {
            notesName = folder + "/notes_" + std::to_string(row.id);
            writeFile(notesName, *row.notes);
        }
        writeFile(pictureName, row.picture.value_or("not to be sent"));
        int32_t id = row.id;
        int16_t pictureInd = row.picture ? 0 : -1;
        if (runtime_->statement(
                " insert into files values ( ? , ? , ? )",
                {hostItem(CTYPE_INT, &id, 4),
                 hostItem(CTYPE_FILE, notesName.data(), static_cast<int>(notesName.size() + 1)),
                 hostItem(CTYPE_FILE, pictureName.data(), static_cast<int>(pictureName.size() + 1), &pictureInd)}) !=
            0)
            return fail("row " + std::to_string(row.id) + " of files");
    }
    return "";
}

TEST_F(FetchBuffers, FileHostVariablesSendAndReceiveTextAndByte)
{
    ASSERT_EQ(made("files", fillFileRows), "");
    sqcursor *cursor = runtime_->openCursor("c_files", " select id , notes , picture , notes , picture from files order by id");
    ASSERT_NE(cursor, nullptr) << sqlca.sqlcode;
    // Each value twice: into memory locators, which show what was stored, and into the files named by
    // file host variables, which hold something else beforehand.
    const std::string notesFile = folder_ + "/notes", pictureFile = folder_ + "/picture";
    for (const FileRow &row : fileRows()) {
        const std::string where = "row " + std::to_string(row.id);
        writeFile(notesFile, "stale contents");
        writeFile(pictureFile, "stale contents");
        int32_t id = 0;
        loc_t notes{}, picture{};
        notes.kind = picture.kind = LOCMEMORY;
        notes.data.mem.buffer_size = picture.data.mem.buffer_size = LOC_ALLOC;
        std::string notesName = notesFile, pictureName = pictureFile;
        std::array<int16_t, 5> ind{};
        std::vector<sqlvar_struct> items = {
            hostItem(CTYPE_INT, &id, 4, &ind[0]),
            hostItem(CTYPE_LOCATOR, &notes, sizeof notes, &ind[1]),
            hostItem(CTYPE_LOCATOR, &picture, sizeof picture, &ind[2]),
            hostItem(CTYPE_FILE, notesName.data(), static_cast<int>(notesName.size() + 1), &ind[3]),
            hostItem(CTYPE_FILE, pictureName.data(), static_cast<int>(pictureName.size() + 1), &ind[4]),
        };
        ASSERT_EQ(_iqnftch(cursor, 0, nullptr, 5, items.data(), SQLI_FETCH_NEXT, 0, 0), 0) << where;
        ASSERT_EQ(id, row.id);
        const std::optional<std::string> storedNotes = heldBy(notes), storedPicture = heldBy(picture);
        freeRuntimeBuffer(notes);
        freeRuntimeBuffer(picture);
        EXPECT_TRUE(storedNotes == row.notes) << where << ": TEXT " << shownSize(storedNotes) << ", sent " << shownSize(row.notes);
        EXPECT_TRUE(storedPicture == row.picture)
            << where << ": BYTE " << shownSize(storedPicture) << ", sent " << shownSize(row.picture);
        EXPECT_EQ(ind[3], row.notes ? 0 : -1) << where;
        EXPECT_EQ(ind[4], row.picture ? 0 : -1) << where;
        // A NULL leaves the named file empty.
        EXPECT_EQ(fileBytes(notesFile), row.notes.value_or("")) << where;
        EXPECT_EQ(fileBytes(pictureFile), row.picture.value_or("")) << where;
    }
    int32_t id = 0;
    sqlvar_struct last = hostItem(CTYPE_INT, &id, 4);
    EXPECT_EQ(_iqnftch(cursor, 0, nullptr, 1, &last, SQLI_FETCH_NEXT, 0, 0), 100);
    EXPECT_EQ(sqli_curs_close(0, cursor), 0);
}

// A named-file locator receiving a value: the file as it was before, whether the locator appends, and
// the row whose values it receives.
struct NamedFileCase {
    const char *what;
    uint32_t flags;
    std::optional<std::string> before;  // nullopt: no file
    int32_t id;
};

TEST_F(FetchBuffers, NamedFileLocatorsReplaceOrAppendToTheirFiles)
{
    ASSERT_EQ(made("files", fillFileRows), "");
    const NamedFileCase cases[] = {
        {"a value replaces the file", LOC_WONLY, "old contents\n", 1},
        {"a value is appended", LOC_WONLY | LOC_APPEND, "old contents\n", 1},
        {"appending to no file makes it", LOC_WONLY | LOC_APPEND, std::nullopt, 1},
        {"appending values of 0 and 1 bytes", LOC_WONLY | LOC_APPEND, "old", 3},
        {"a NULL empties the file", LOC_WONLY, "old", 2},
        {"a NULL appends nothing", LOC_WONLY | LOC_APPEND, "old", 2},
        {"a NULL appended to no file makes it", LOC_WONLY | LOC_APPEND, std::nullopt, 2},
    };
    int caseNumber = 0;
    for (const NamedFileCase &c : cases) {
        SCOPED_TRACE(c.what);
        const FileRow &row = fileRows()[static_cast<size_t>(c.id - 1)];
        std::string notesPath = folder_ + "/notes_" + std::to_string(++caseNumber);
        std::string picturePath = folder_ + "/picture_" + std::to_string(caseNumber);
        if (c.before) {
            writeFile(notesPath, *c.before);
            writeFile(picturePath, *c.before);
        }
        sqcursor *cursor = runtime_->openCursor("c_named" + std::to_string(caseNumber),
                                                " select notes , picture from files where id = " + std::to_string(c.id));
        ASSERT_NE(cursor, nullptr) << sqlca.sqlcode;
        std::array<loc_t, 2> locators{};
        std::array<std::string *, 2> paths = {&notesPath, &picturePath};
        std::array<int16_t, 2> ind = {99, 99};
        std::vector<sqlvar_struct> items;
        for (size_t i = 0; i < locators.size(); ++i) {
            locators[i].kind = LOCFNAME;
            locators[i].data.file.file_name = paths[i]->data();
            locators[i].open_flags = c.flags;
            items.push_back(hostItem(CTYPE_LOCATOR, &locators[i], sizeof(loc_t), &ind[i]));
        }
        ASSERT_EQ(_iqnftch(cursor, 0, nullptr, 2, items.data(), SQLI_FETCH_NEXT, 0, 0), 0);
        const bool append = (c.flags & LOC_APPEND) != 0;
        const std::array<const std::optional<std::string> *, 2> values = {&row.notes, &row.picture};
        for (size_t i = 0; i < locators.size(); ++i) {
            const std::optional<std::string> &value = *values[i];
            EXPECT_EQ(ind[i], value ? 0 : -1) << *paths[i];
            EXPECT_EQ(locators[i].indicator, value ? 0 : -1) << *paths[i];
            EXPECT_EQ(fileBytes(*paths[i]), (append ? c.before.value_or("") : "") + value.value_or("")) << *paths[i];
            EXPECT_TRUE(std::filesystem::exists(*paths[i])) << *paths[i];
            if (value) {
                EXPECT_EQ(locators[i].size, static_cast<int32_t>(value->size())) << *paths[i];
            }
        }
        EXPECT_EQ(sqli_curs_close(0, cursor), 0);
    }
}

TEST_F(FetchBuffers, FetchArrayRefusesFileHostVariablesAndStaysInStep)
{
    ASSERT_EQ(made("files", fillFileRows), "");
    {
        FetchSettings settings(4096, 4096, nullptr, nullptr, 5);
        sqcursor *cursor = runtime_->openCursor("c_arr_file", " select id , picture from files order by id");
        ASSERT_NE(cursor, nullptr) << sqlca.sqlcode;
        std::array<int32_t, 5> ids{};
        std::string name = folder_ + "/picture";
        std::vector<sqlvar_struct> items = {hostItem(CTYPE_INT, ids.data(), 4),
                                            hostItem(CTYPE_FILE, name.data(), static_cast<int>(name.size() + 1))};
        EXPECT_EQ(_iqnftch(cursor, 0, nullptr, 2, items.data(), SQLI_FETCH_NEXT, 0, 0), -999);
        EXPECT_FALSE(std::filesystem::exists(name));
        EXPECT_EQ(sqli_curs_close(0, cursor), 0);
    }
    // The connection goes on with the next statement.
    int32_t count = 0;
    sqlvar_struct out = hostItem(CTYPE_INT, &count, 4);
    sqcursor record{};
    std::string text = " select count ( * ) from files";
    char *texts[] = {text.data(), nullptr};
    EXPECT_EQ(sqli_slct(0, &record, texts, 0, nullptr, 1, &out, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(count, static_cast<int32_t>(fileRows().size()));
}

}  // namespace
}  // namespace e2e
