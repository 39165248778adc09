// The store of status records of a handle and the recorder that adds them.
#include "odbc/diagnostics/diag.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "odbc/handles/handles.h"

namespace odbc {
namespace {

// Keeps each status record in two places: the record itself goes to the end of records, and its
// position goes into ranked, which is sorted by rank and is what numbered reads follow. The two
// vectors must stay the same length. The recorder functions build on addRecord, then reach the new
// record through currentRecord to fill in its source, detail or token. Row and column can be set
// afterwards, which moves the record's position within ranked. Nothing here locks the handle's
// mutex.
constexpr size_t kTextMax = 255;
constexpr size_t kTokenMax = 127;

// A server's code may be any 32-bit number: the lowest has no positive counterpart and stands for the largest.
int32_t magnitude(int32_t number)
{
    if (number == std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::max();
    return number < 0 ? -number : number;
}

// The driver's warnings come last; errors rank by their row number.
int32_t rankOf(const StatusRec &record)
{
    if (isDriverWarning(magnitude(record.native)))
        return 5;
    // A new record starts with row -1, so an error that names no row comes before those that do:
    // row -1 ranks 1, row 7 ranks 3.
    if (record.row == -1)
        return 1;
    if (record.row == -2)
        return 2;
    return record.row < 0 ? 4 : 3;
}

// Places the record at position pos of the arrival order among the ranked ones: after every record of
// lower or equal rank, so equal ranks keep their arrival order.
void placeRanked(DiagHeader &diag, size_t pos)
{
    // Taking the position out first lets a record be placed again after its row changed without
    // being listed twice.
    diag.ranked.erase(std::remove(diag.ranked.begin(), diag.ranked.end(), pos), diag.ranked.end());
    int32_t rank = diag.records[pos].rank;
    auto before = std::find_if(diag.ranked.begin(), diag.ranked.end(),
                               [&](size_t other) { return diag.records[other].rank > rank; });
    diag.ranked.insert(before, pos);
}

std::string cut(const char *text, size_t max)
{
    if (text == nullptr)
        return {};
    return std::string(text, strnlen(text, max));
}

}  // namespace

bool isDriverWarning(int32_t number)
{
    return (number > 11000 && number < 11012) || (number >= 11275 && number <= 11299);
}

int16_t addRecord(HandleHeader *handle, int32_t number, int32_t &word)
{
    DiagHeader &diag = handle->diag;
    try {
        // Room is made in both vectors before either changes, so running out of memory here leaves
        // them untouched and equally long.
        diag.records.reserve(diag.records.size() + 1);
        diag.ranked.reserve(diag.records.size() + 1);
    } catch (const std::bad_alloc &) {
        return -1;
    }
    StatusRec record;
    record.native = number;
    mapSqlState(handle, record.sqlstate, number);
    record.rank = rankOf(record);
    diag.records.push_back(std::move(record));
    placeRanked(diag, diag.records.size() - 1);
    if (isDriverWarning(magnitude(number))) {
        // An error leaves word as the caller had it.
        word = 1;
        return 0;
    }
    return -1;
}

void addDiagRecords(HandleHeader *to, const HandleHeader *from)
{
    for (const StatusRec &record : from->diag.records) {
        // The two handles must differ: appending to the list being walked would invalidate the
        // loop.
        to->diag.records.push_back(record);
        placeRanked(to->diag, to->diag.records.size() - 1);
    }
}

void clearDiagnostics(HandleHeader *handle)
{
    DiagHeader &diag = handle->diag;
    diag.records.clear();
    diag.ranked.clear();
    diag.row_count = 0;
}

StatusRec *currentRecord(HandleHeader *handle)
{
    // The pointer leads into the vector, so it must not be kept once another record is added or
    // the list is cleared.
    return handle->diag.records.empty() ? nullptr : &handle->diag.records.back();
}

const StatusRec *rankedRecord(const HandleHeader *handle, int32_t n)
{
    const DiagHeader &diag = handle->diag;
    if (n < 1 || n > diag.count())
        return nullptr;
    // With a warning added first and an error second, ranked is {1, 0}, so n = 1 answers
    // records[1], the error.
    return &diag.records[diag.ranked[static_cast<size_t>(n - 1)]];
}

void setRowColumn(HandleHeader *handle, int32_t column, int32_t row)
{
    StatusRec *record = currentRecord(handle);
    if (record == nullptr)
        return;
    if (column != 0)
        record->column = column;
    if (row != 0) {
        record->row = row;
        // The rank derives from the row, so it is computed again before the record is placed.
        record->rank = rankOf(*record);
        placeRanked(handle->diag, handle->diag.records.size() - 1);
    }
}

void setRowColumnFrom(HandleHeader *handle, size_t first, int32_t column, int32_t row)
{
    DiagHeader &diag = handle->diag;
    for (size_t pos = first; pos < diag.records.size(); ++pos) {
        StatusRec &record = diag.records[pos];
        if (column != 0 && record.column == 0)
            record.column = column;
        if (row != 0 && record.row == -1) {
            record.row = row;
            record.rank = rankOf(record);
            placeRanked(diag, pos);
        }
    }
}

int16_t recordDriverError(HandleHeader *handle, int32_t number, int32_t &word)
{
    if (handle == nullptr)
        return isDriverWarning(number) ? 1 : -1;
    int16_t result = addRecord(handle, -number, word);
    // When addRecord ran out of memory, the last record is an earlier one; comparing the number
    // keeps its source from being overwritten.
    if (StatusRec *record = currentRecord(handle); record != nullptr && record->native == -number)
        record->source = kErrorSourceDriver;
    return result == 0 ? 1 : -1;
}

int16_t recordDriverErrorEx(HandleHeader *handle, int32_t number, int32_t detail, int32_t &word)
{
    int16_t result = recordDriverError(handle, number, word);
    if (StatusRec *record = handle != nullptr ? currentRecord(handle) : nullptr; record != nullptr) {
        record->secondary = detail;
        // A detail number without a text gives null here, which cut turns into an empty string.
        record->text = cut(driverErrorText(detail), kTextMax);
    }
    return result;
}

int16_t recordServerError(HandleHeader *handle, int32_t native, const char *text, int32_t &word)
{
    if (handle == nullptr)
        return -1;
    int16_t result = addRecord(handle, native, word);
    if (StatusRec *record = currentRecord(handle); record != nullptr && record->native == native)
        record->token = cut(text, kTokenMax);
    return result == 0 ? 1 : -1;
}

}  // namespace odbc
