// Queries: starting a statement on the borrowed connection, reading its first result, handing out its
// rows as row values kept alive by saved copies (the row value the application let go taking the next
// row), and ending it.
#include "errnums.h"
#include "objif/statements/queryimpl.h"
#include "objif/rows/rowvalimpl.h"

namespace {

// The value code of a row the client API hands out: not NULL.
constexpr int kNotNull = 2;
// What a row value's descriptor gives as its length: a pointer's size.
constexpr long kRowLength = 8;

} // namespace

ITQueryImpl::ITQueryImpl(const ITConnection &c) : connection(c)
{
    tsn_int8cvlong(-1, &lastSerial);
    SetActive(0);
}

ITQueryImpl::~ITQueryImpl()
{
    if (connection.IsOpen() != 0 && conn != nullptr) {
        SetActive(1);
        connection.DispatchError(errnum::kObjQueryRunning);
        EndStatement();
    }
    DisownRows();
    RemoveErrorManager(ConnectionManager());
    if (saveSet != nullptr)
        saveSet->Release();
    delete rowType;
}

ITCallbackResult ITQueryImpl::GotEvent(int event, void *data)
{
    if (event == MI_EVENT_ERROR || event == MI_EVENT_WARNING || event == kOwnErrorEvent)
        return ITErrorManagerImpl::GotEvent(event, data);
    return 0;
}

ITErrorManagerImpl *ITQueryImpl::ConnectionManager()
{
    return static_cast<ITErrorManagerImpl *>(ITImpl::GetImpl(connection));
}

void ITQueryImpl::DisownRows()
{
    if (handedOut != nullptr)
        handedOut->SetHome(nullptr);
    handedOut = nullptr;
    handedOutCopy = nullptr;
    Reuse{home.returned}.drop();
    home.returned = nullptr;
}

void ITQueryImpl::Reuse::drop()
{
    delete row;
    row = nullptr;
    copy = nullptr;
}

void ITQueryImpl::NewRowType(mi_row_desc *rd)
{
    DisownRows();
    delete rowType;
    rowType = new ITTypeInfo(connection, rd);
    desc.vf_typedesc = rowType;
}

int ITQueryImpl::SetupForQuery(const ITString &)
{
    ClearError();
    command = "";
    rowCount = -1;
    tsn_int8cvlong(-1, &lastSerial);
    lastRow = nullptr;
    AddErrorManager(ConnectionManager());
    desc.vf_connection = &connection;
    DisownRows();
    delete rowType;
    rowType = nullptr;
    desc.vf_typedesc = nullptr;
    desc.vf_outerunknown = nullptr;
    desc.vf_preservedata = nullptr;
    desc.vf_reserved = nullptr;
    conn = connection.CheckOutConn();
    if (conn == nullptr) {
        SetActive(1);
        connection.DispatchError(connection.IsOpen() == 0 ? errnum::kObjNotOpen : errnum::kObjConnectionBusy);
        SetActive(0);
        RemoveErrorManager(ConnectionManager());
        return 0;
    }
    // The save set borrows the connection itself while it is made.
    connection.CheckInConn();
    if (saveSet == nullptr)
        saveSet = new ITSaveSet(connection);
    conn = connection.CheckOutConn();
    return conn != nullptr ? 1 : 0;
}

void ITQueryImpl::EndCommand()
{
    rowCount = mi_result_row_count(conn);
    mi_last_serial8(conn, &lastSerial);
    if (const char *name = mi_result_command_name(conn))
        command = name;
}

void ITQueryImpl::CleanUpQuery()
{
    DisownRows();
    rowDesc = nullptr;
    if (mi_get_result(conn) != MI_NO_MORE_RESULTS)
        mi_query_finish(conn);
    RemoveErrorManager(ConnectionManager());
    SetActive(0);
}

void ITQueryImpl::EndStatement()
{
    CleanUpQuery();
    conn = nullptr;
    connection.CheckInConn();
}

int ITQueryImpl::SetupForFetch()
{
    switch (mi_get_result(conn)) {
    case MI_ROWS:
        if (mi_row_desc *rd = mi_get_row_desc_without_row(conn); rd != rowDesc) {
            NewRowType(rd);
            rowDesc = rd;
        }
        return 1;
    case MI_DML:
        EndCommand();
        EndStatement();
        return 1;
    case MI_ERROR:
        EndStatement();
        return 0;
    default:
        EndStatement();
        return 1;
    }
}

int ITQueryImpl::ExecForStatus(const ITString &text)
{
    queryText = text;
    if (IsConnectionOpen() == 0)
        return 0;
    SetActive(1);
    if (SetupForQuery(text) == 0)
        return 0;
    int result = 0;
    if (mi_exec(conn, text.Data(), 1) != -1) {
        const int first = mi_get_result(conn);
        if (first == MI_DML)
            EndCommand();
        result = first != MI_ERROR ? 1 : 0;
    }
    EndStatement();
    return result;
}

int ITQueryImpl::ExecForIteration(const ITString &text)
{
    queryText = text;
    if (IsConnectionOpen() == 0)
        return 0;
    SetActive(1);
    if (SetupForQuery(text) == 0)
        return 0;
    if (mi_exec(conn, text.Data(), 1) == -1) {
        EndStatement();
        return 0;
    }
    const int result = SetupForFetch();
    SetActive(0);
    return result;
}

// TakeReturnedRow and HandOut are in line: NextRow, row after row, is their one caller.
inline ITQueryImpl::Reuse ITQueryImpl::TakeReturnedRow(ITEssential *outer)
{
    Reuse reuse{home.returned};
    ITSavedRow *copy = handedOutCopy;
    // A row the application still holds is left to it: the next row is handed out instead.
    if (reuse.row == nullptr && handedOut != nullptr)
        handedOut->SetHome(nullptr);
    home.returned = nullptr;
    handedOut = nullptr;
    handedOutCopy = nullptr;
    if (reuse.row == nullptr)
        return reuse;
    if (outer != nullptr) {
        reuse.drop();
        return reuse;
    }
    // Values that point into the copy hold it too; then it stays theirs. When only the row value holds it,
    // the row value keeps it and takes the next row in place.
    if (reuse.row->KeepsAlive(copy) && copy->References() == 1) {
        copy->HandBack();
        reuse.copy = copy;
        reuse.inPlace = true;
        return reuse;
    }
    reuse.row->Vacate();
    return reuse;
}

inline ITRow *ITQueryImpl::HandOut(mi_row *row, Reuse &reuse, ITEssential *outer)
{
    ITSavedRow *saved = reuse.copy;
    if (saved != nullptr)
        saved->Renew(row);
    else
        saved = new ITSavedRow(row, saveSet);
    ITRow *made = nullptr;
    ITRowValImpl *value = reuse.row;
    if (value != nullptr &&
        (reuse.inPlace ? value->RefillInPlace(saved->Copy()) : value->Refill(saved->Copy(), saved))) {
        made = value->RowWithReference();
    } else {
        desc.vf_datalen = kRowLength;
        desc.vf_libmivaluetype = kNotNull;
        desc.vf_preservedata = saved;
        desc.vf_datum = saved->Copy();
        desc.vf_typedesc = rowType;
        made = ITRowValImpl::MakeResultRow(&desc, rowDesc, outer, &value);
        // After the new row took its hold on the saved row, which the refused row may have held.
        reuse.drop();
    }
    // A new saved row's creation reference, or the one taken for a row that could not serve: the row
    // value holds it now.
    if (!reuse.inPlace)
        saved->Release();
    if (outer == nullptr) {
        handedOut = value;
        handedOutCopy = saved;
        value->SetHome(&home);
    }
    return made;
}

ITRow *ITQueryImpl::NextRow(ITEssential **outer)
{
    if (rowDesc == nullptr)
        return nullptr;
    // A connection that can be borrowed is no longer this query's.
    if (connection.CheckOutConn() != nullptr) {
        connection.CheckInConn();
        DisownRows();
        rowDesc = nullptr;
        conn = nullptr;
        return nullptr;
    }
    SetActive(1);
    // Each row is aggregated into the object outer points at, which stays the caller's.
    ITEssential *aggregateInto = outer != nullptr ? *outer : nullptr;
    // Before the fetch, so that the statement may fetch into the saved row of the row that came back.
    Reuse reuse = TakeReturnedRow(aggregateInto);
    int error = 0;
    mi_row *row = mi_next_row(conn, &error);
    if (row == nullptr || error == -1) {
        reuse.drop();
        rowDesc = nullptr;
        if (mi_get_result(conn) == MI_DML)
            EndCommand();
        EndStatement();
        return nullptr;
    }
    SetActive(0);
    lastRow = row;
    if (mi_row_desc *rd = mi_get_row_desc(row); rd != rowDesc) {
        NewRowType(rd);
        rowDesc = rd;
        // The row that came back cannot take a row of another type; its saved row may.
        if (reuse.row != nullptr) {
            if (reuse.inPlace)
                reuse.copy->AddRef();
            delete reuse.row;
            reuse.row = nullptr;
            reuse.inPlace = false;
        }
    }
    return HandOut(row, reuse, aggregateInto);
}

ITRow *ITQueryImpl::ExecOneRow(const ITString &text, ITEssential **outer)
{
    if (ExecForIteration(text) == 0)
        return nullptr;
    ITRow *first = NextRow(outer);
    if (first != nullptr) {
        while (ITRow *more = NextRow(nullptr))
            more->Release();
    }
    return first;
}

int ITQueryImpl::ExecForCallbacks(const ITString &text, ITRowCallback fn, void *user, ITQuery &query,
                                  ITEssential **outer)
{
    if (ExecForIteration(text) == 0)
        return 0;
    while (ITRow *row = NextRow(outer)) {
        if (fn != nullptr)
            fn(query, row, user);
        else
            row->Release();
    }
    return 1;
}

ITSet *ITQueryImpl::ExecToSet(const ITString &text, ITEssential **)
{
    queryText = text;
    if (IsConnectionOpen() == 0)
        return nullptr;
    SetActive(1);
    if (SetupForQuery(text) == 0)
        return nullptr;
    SetActive(1);
    if (mi_exec(conn, text.Data(), 1) == -1) {
        EndStatement();
        return nullptr;
    }
    int result = mi_get_result(conn);
    if (result == MI_ERROR) {
        EndStatement();
        return nullptr;
    }
    rowDesc = result == MI_ROWS ? mi_get_row_desc_without_row(conn) : nullptr;
    NewRowType(rowDesc);
    desc.vf_datalen = kRowLength;
    desc.vf_libmivaluetype = kNotNull;
    auto *set = new ITRowSetImpl(&desc, saveSet);
    if (result == MI_ROWS) {
        int error = 0;
        mi_row *row = nullptr;
        while ((row = mi_next_row(conn, &error)) != nullptr && error != -1) {
            if (!set->AddRow(row))
                break;
        }
        if (row == nullptr && error != -1)
            result = mi_get_result(conn);
    }
    if (result == MI_DML)
        EndCommand();
    void *found = nullptr;
    set->QueryInterface(ITSetIID, &found);
    set->Release();
    EndStatement();
    return static_cast<ITSet *>(found);
}

int ITQueryImpl::Finish()
{
    if (conn == nullptr)
        return 0;
    if (mi_query_finish(conn) == -1)
        return 0;
    conn = nullptr;
    connection.CheckInConn();
    DisownRows();
    rowDesc = nullptr;
    RemoveErrorManager(ConnectionManager());
    SetActive(0);
    return 1;
}
