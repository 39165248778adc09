// Array fetches: rows per fetch request, and the BYTE and TEXT values of a request's rows asked for in one
// request once the rows are converted.
#include "odbc/results/array_fetch.h"

#include <algorithm>

#include "odbc/handles/handles.h"
#include "sqli/connection/connrec.h"

namespace odbc {

namespace {

constexpr int32_t kReplyLimit = 32767;   // the bytes a reply of rows keeps within
constexpr unsigned char kCapFetchArrays = 0x40 | 0x80;

}  // namespace

FetchShape arrayFetchShape(const FetchSizing &in)
{
    const int64_t arraySize = std::max<int64_t>(in.array_size, 1);
    const int32_t rowSize = in.row_size == 0 ? in.buffer_setting / 128 : in.row_size;
    const int32_t fit = rowSize > 0 ? kReplyLimit / rowSize : 0;
    FetchShape shape;
    if ((in.optofc && !in.prefix_skip && in.flag2265) || fit < 2 || arraySize == 1 || rowSize <= 0 ||
        (in.capabilities1 & kCapFetchArrays) == 0) {
        shape.rows_per_fetch = 1;
        shape.buffer_size = std::max(rowSize, in.buffer_setting);
        return shape;
    }
    const int64_t requests = (arraySize + fit - 1) / fit;
    shape.rows_per_fetch = static_cast<int32_t>(arraySize / requests);
    shape.buffer_size = std::max<int32_t>(in.buffer_setting, shape.rows_per_fetch * rowSize);
    return shape;
}

FetchShape statementFetchShape(const StmtBlock *stmt, int64_t arraySize)
{
    const DbcBlock *dbc = connectionOf(const_cast<StmtBlock *>(stmt));
    FetchSizing in;
    in.array_size = arraySize;
    in.row_size = stmt->exec.reply.row_size;
    in.buffer_setting = stmt->desc.attr.fetch_buffer_size;
    in.capabilities1 = dbc != nullptr && dbc->conn != nullptr ? dbc->conn->capabilities[1] : 0;
    in.optofc = dbc != nullptr && dbc->info.optofc != 0;
    in.flag2265 = stmt->desc.attr.flag2265 != 0;
    return arrayFetchShape(in);
}

int16_t convertQueuedBlobs(StmtBlock *stmt, std::vector<QueuedBlob> &queue, std::vector<size_t> &failedRows,
                           int32_t &word)
{
    if (queue.empty())
        return 0;
    std::vector<const unsigned char *> descriptors;
    descriptors.reserve(queue.size());
    for (auto entry = queue.rbegin(); entry != queue.rend(); ++entry)
        descriptors.push_back(entry->descriptor.data());
    const DbcBlock *dbc = connectionOf(stmt);
    const int32_t form = dbc != nullptr ? dbc->wide_form : kFormUcs2;
    const size_t last = queue.size() - 1;
    size_t taken = 0;
    auto take = [&](size_t i, const std::vector<unsigned char> *bytes) {
        taken = i + 1;
        QueuedBlob &entry = queue[last - i];
        const size_t first = stmt->diag.records.size();
        int16_t rc = -1;
        if (bytes != nullptr) {
            entry.value.bytes = std::string_view(reinterpret_cast<const char *>(bytes->data()), bytes->size());
            rc = convertToC(stmt, codeSetsOf(stmt), form, entry.value, entry.target, nullptr, word);
            entry.value.bytes = {};
        }
        setRowColumnFrom(stmt, first, entry.column, static_cast<int32_t>(entry.row + 1));
        // A value cut short or not had leaves its row with a warning of its own, as an unqueued one does.
        if (rc != 0)
            failedRows.push_back(entry.row);
    };
    int16_t rc = fetchBlobs(stmt, descriptors, take, word);
    // A request that failed before its values came leaves their targets as they were: those rows are not
    // whole either.
    if (rc < 0) {
        for (size_t i = taken; i < queue.size(); ++i)
            failedRows.push_back(queue[last - i].row);
    }
    queue.clear();
    return dbc != nullptr && dbc->broken != 0 ? std::min<int16_t>(rc, -1) : 0;
}

}  // namespace odbc
