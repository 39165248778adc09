// Results of a statement: the row descriptor, the fetch of each row, and the names of commands.
#include "platform/miapi/results.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "errnums.h"
#include "platform/miapi/connection.h"
#include "platform/miapi/events.h"
#include "platform/miapi/failpoint.h"
#include "platform/miapi/types.h"
#include "sqlca.h"
#include "sqltypes.h"

namespace {

struct CommandName {
    int statementType;
    const char *name;
};

// The statement types the engine reports and the names the library gives them.
constexpr CommandName kCommandNames[] = {
    {1, "database"},          {2, "select"},           {4, "update"},           {5, "delete"},
    {6, "insert"},            {12, "create database"}, {13, "drop database"},   {14, "create table"},
    {15, "drop table"},       {16, "create index"},    {17, "drop index"},      {18, "grant"},
    {19, "revoke"},           {30, "update statistics"}, {31, "close database"}, {32, "delete"},
    {33, "update"},           {34, "begin work"},      {35, "commit work"},     {36, "rollback work"},
    {40, "create view"},      {41, "drop view"},       {42, "set isolation"},   {56, "execute procedure"},
    {70, "create row type"},  {71, "drop row type"},   {72, "create distinct type"}, {73, "drop type"},
};

// The descriptor of DESCRIBE's columns: nullptr (error raised) when a column is of a type without a host
// form here.
std::shared_ptr<mi_row_desc> descriptorOf(mi_connection *conn, const sqlda *described)
{
    auto desc = std::make_shared<mi_row_desc>();
    for (int i = 0; i < described->sqld; ++i) {
        const sqlvar_struct &column = described->sqlvar[i];
        // A collection or row column's whole type is in its type name, which the server describes.
        const mi_type_desc *type = SQLT_ISCOLLORROW(column.sqltype) && column.sqltypename != nullptr
                                       ? miapi::namedDescriptor(conn, column.sqltypename)
                                       : miapi::describedType(conn, column);
        if (type == nullptr)
            return nullptr;
        if (miapi::hostForm(type->id->code, type->lengthWord).hostType == 0) {
            miapi::raiseError(conn, errnum::kClientApiColumnType, type->name.c_str());
            return nullptr;
        }
        desc->types.push_back(type);
        desc->names.emplace_back(column.sqlname != nullptr ? column.sqlname : "");
    }
    return desc;
}

// Points one host item per column into the row's block.
void bind(miapi::ResultRows &rows)
{
    mi_row *row = rows.current;
    rows.items.assign(row->columns.size(), sqlvar_struct{});
    for (size_t i = 0; i < row->columns.size(); ++i) {
        mi_row::Column &c = row->columns[i];
        const mi_type_desc *type = rows.desc->types[i];
        const miapi::HostForm form = miapi::hostForm(type->id->code, type->lengthWord);
        sqlvar_struct &item = rows.items[i];
        item.sqltype = static_cast<int16_t>(form.hostType);
        item.sqllen = c.size;
        item.sqldata = row->at(c);
        item.sqlind = &c.indicator;
        // A DATETIME or INTERVAL host item's length is the qualifier of the fields it takes.
        if (type->id->code == SQLT_DATETIME || type->id->code == SQLT_INTERVAL)
            item.sqllen = type->lengthWord;
    }
    rows.out.sqld = static_cast<int16_t>(rows.items.size());
    rows.out.sqlvar = rows.items.empty() ? nullptr : rows.items.data();
}

} // namespace

namespace miapi {

std::shared_ptr<ResultRows> describeRows(mi_connection *conn, sqcursor *statement)
{
    sqlda *described = nullptr;
    if (sqli_describe_stmt(1, statement, &described, nullptr) < 0 || described == nullptr) {
        raiseRuntimeOutcome(conn);
        std::free(described);
        return nullptr;
    }
    std::shared_ptr<mi_row_desc> desc = descriptorOf(conn, described);
    std::free(described);
    if (!desc)
        return nullptr;
    return rowsOf(conn, std::move(desc));
}

std::shared_ptr<ResultRows> rowsOf(mi_connection *conn, std::shared_ptr<mi_row_desc> desc)
{
    auto rows = std::make_shared<ResultRows>();
    for (const mi_type_desc *type : desc->types) {
        const HostForm form = hostForm(type->id->code, type->lengthWord);
        rows->sizes.push_back(form.text ? form.bytes - 1 : form.bytes);
    }
    rows->desc = std::move(desc);
    if (!ownTarget(conn, *rows))
        return nullptr;
    return rows;
}

bool newTarget(mi_connection *conn, ResultRows &rows)
{
    mi_row *made = newRow(rows.desc, rows.sizes);
    if (made == nullptr) {
        raiseError(conn, errnum::kNoMemory, nullptr);
        return false;
    }
    if (rows.current != nullptr)
        rows.current->fetchTarget = false;
    made->fetchTarget = true;
    rows.current = made;
    bind(rows);
    return true;
}

ResultRows::~ResultRows()
{
    if (current != nullptr && current->set != nullptr)
        current->fetchTarget = false;
    else
        delete current;
}

const char *commandName(int statementType)
{
    for (const CommandName &c : kCommandNames) {
        if (c.statementType == statementType)
            return c.name;
    }
    return "";
}

} // namespace miapi

extern "C" {

mi_row_desc *mi_get_row_desc_without_row(mi_connection *conn)
{
    if (miapi::refused("mi_get_row_desc_without_row", conn) || !conn->pending.rows)
        return nullptr;
    return conn->pending.rows->desc.get();
}

mi_row *mi_next_row(mi_connection *conn, int *error)
{
    int ignored = 0;
    int &failed = error != nullptr ? *error : ignored;
    failed = 0;
    // A connection read row after row is found as it was at the last row in one step.
    const bool settled = miapi::settledAndCurrent(conn);
    if (!settled && miapi::refused("mi_next_row", conn)) {
        failed = -1;
        return nullptr;
    }
    miapi::PendingStatement &pending = conn->pending;
    // A row a prepared statement's cursor fetched is given once; its statement then has finished.
    if (pending.fetchedRow) {
        pending.fetchedRow = false;
        return pending.rows->current;
    }
    if (!pending.rows || pending.next != MI_ROWS)
        return nullptr;
    if (pending.cursor == nullptr && conn->open) {
        pending.next = MI_DML;
        pending.rowCount = 1;
        pending.finished = true;
        return nullptr;
    }
    if (!settled && !miapi::enter(conn, "mi_next_row", true)) {
        failed = -1;
        return nullptr;
    }
    miapi::ResultRows &rows = *pending.rows;
    if (!miapi::ownTarget(conn, rows)) {
        failed = -1;
        return nullptr;
    }
    // FETCH NEXT with the row's items given as a list: the runtime then delivers a row already in its
    // buffer in one pass, as its plan for the cursor says.
    const int code = _iqnftch(pending.cursor, 0, nullptr, rows.out.sqld, rows.out.sqlvar, SQLI_FETCH_NEXT, 0, 0);
    if (code == 0) {
        ++rows.fetched;
        // The diagnostics are read only when the fetch left a warning.
        if (sqlca.sqlwarn.sqlwarn0 == 'W')
            miapi::raiseRuntimeOutcome(conn);
        if (!miapi::settleText(rows.current)) {
            miapi::raiseError(conn, errnum::kNoMemory, nullptr);
            failed = -1;
            return nullptr;
        }
        return rows.current;
    }
    if (code == 100) {
        miapi::finishRows(conn);
        return nullptr;
    }
    miapi::raiseRuntimeOutcome(conn);
    failed = -1;
    return nullptr;
}

char *mi_result_command_name(mi_connection *conn)
{
    if (miapi::refused("mi_result_command_name", conn) || !conn->pending.finished)
        return nullptr;
    return conn->pending.command.data();
}

int mi_last_serial8(mi_connection *conn, struct tsn_int8 *value)
{
    if (miapi::refused("mi_last_serial8", conn) || value == nullptr)
        return -1;
    std::memcpy(value, &conn->pending.serial8, sizeof conn->pending.serial8);
    return 0;
}

} // extern "C"
