/*
 * The output types a client asks for with RETTYPE, and the rows of a statement as they are sent under
 * them (output_types.h tells which columns are converted).
 */
#include "engine/protocol/reply.h"
#include "engine/server/server_session.h"
#include "engine/server/server_state.h"
#include "errnums.h"

namespace tsn::engine {

void ServerSession::askOutputTypes(const RequestItem &item, RequestState &state)
{
    if (state.current < 0)
        return;
    outputTypes_.erase(state.current);
    // No items: the client wants the columns as they are (an insert cursor's flush sends none). Types
    // that change no column (what the ODBC driver asks) are not kept, so its rows go out as they are.
    Statement *statement = core_.statement(state.current);
    if (item.outputs.empty() || statement == nullptr)
        return;
    const std::vector<ColumnInfo> &columns = statement->columns();
    std::vector<ColumnInfo> sent = columns;
    std::vector<Value> nulls(sent.size());
    bool changes = !convertOutputs(item.outputs, sent, nulls).ok();
    for (size_t i = 0; i < sent.size() && !changes; ++i)
        changes = !(sent[i].type == columns[i].type);
    if (changes)
        outputTypes_[state.current] = item.outputs;
}

std::vector<ColumnInfo> ServerSession::outputColumns(int id, const std::vector<ColumnInfo> &columns) const
{
    std::vector<ColumnInfo> sent = columns;
    auto found = outputTypes_.find(id);
    if (found == outputTypes_.end())
        return sent;
    // The types alone: a row of NULLs converts to every type a value can.
    std::vector<Value> nulls(sent.size());
    if (!convertOutputs(found->second, sent, nulls).ok())
        return columns;
    return sent;
}

Status ServerSession::outputRow(int id, const std::vector<ColumnInfo> &columns, const std::vector<Value> &row,
                                std::string &image, std::vector<std::string> &blobs) const
{
    auto found = outputTypes_.find(id);
    if (found == outputTypes_.end())
        return reply::rowImage(columns, row, caps_, image, blobs);
    std::vector<ColumnInfo> sent = columns;
    std::vector<Value> values = row;
    if (Status status = convertOutputs(found->second, sent, values); !status.ok())
        return status;
    if (Status status = reply::rowImage(sent, values, caps_, image, blobs); !status.ok())
        return status;
    size_t converted = 0;
    while (converted < sent.size() && sent[converted].type == columns[converted].type)
        ++converted;
    if (converted == sent.size() || !fixedRows(found->second, columns))
        return Status::success();
    const auto size = static_cast<size_t>(reply::rowSize(columns));
    if (image.size() > size)
        return Status::error(errnum::kNoConversion, sent[converted].name);
    image.resize(size, '\0');
    return Status::success();
}

} // namespace tsn::engine
