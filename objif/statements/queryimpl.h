// queryimpl.h: the implementation behind ITQuery. A query borrows its connection's client-API connection
// while a statement runs or its rows are pending, chains itself into the connection's error manager so
// the statement's errors reach it first, and copies every row it hands out into its save set. The row
// value it handed out last comes back to it when the application lets go of it (without the query holding
// a reference), so that the next row goes into the same objects.
#ifndef TSN_OBJIF_QUERYIMPL_H
#define TSN_OBJIF_QUERYIMPL_H

#include "int8.h"
#include "objif/errors/errmgrimpl.h"
#include "objif/public/itquery.h"
#include "objif/rows/rowvalimpl.h"
#include "objif/rows/savedrow.h"

class ITQueryImpl : public ITErrorManagerImpl {
public:
    explicit ITQueryImpl(const ITConnection &c);
    ~ITQueryImpl() override;
    ITCallbackResult GotEvent(int event, void *data) override;

    int ExecForStatus(const ITString &text);
    int ExecForIteration(const ITString &text);
    ITRow *NextRow(ITEssential **outer);
    ITRow *ExecOneRow(const ITString &text, ITEssential **outer);
    ITSet *ExecToSet(const ITString &text, ITEssential **outer);
    int ExecForCallbacks(const ITString &text, ITRowCallback fn, void *user, ITQuery &query, ITEssential **outer);
    int Finish();
    const ITTypeInfo *RowType() const { return rowType; }
    long RowCount() const { return rowCount; }
    const ITString &Command() const { return command; }
    const ITString &QueryText() const { return queryText; }
    ITInt8 LastSerial() const { return ITInt8(lastSerial); }
    ITRef *ResultRef() const { return nullptr; }

private:
    ITMVDesc desc{};
    ITSaveSet *saveSet = nullptr;
    ITConnection connection;
    mi_row_desc *rowDesc = nullptr;
    mi_row *lastRow = nullptr;
    long rowCount = -1;
    ITString queryText;
    ITString command;
    mi_connection *conn = nullptr;
    tsn_int8_t lastSerial{};
    ITTypeInfo *rowType = nullptr;
    // The row last handed out, held by the application alone, and its saved row: the row comes back into
    // home when the application lets go of it, with no reference counted, the query's to fill with the
    // next row or destroy.
    ITRowValImpl *handedOut = nullptr;
    ITSavedRow *handedOutCopy = nullptr;
    ITRowValImpl::Home home;

    ITErrorManagerImpl *ConnectionManager();
    int IsConnectionOpen() const { return connection.IsOpen(); }
    // Starts a statement: 1 with the connection borrowed, else 0 with the reason raised.
    int SetupForQuery(const ITString &text);
    // Reads the first result: 1, or 0 when it was an error.
    int SetupForFetch();
    void EndCommand();
    void CleanUpQuery();
    // Clean-up and the connection given back.
    void EndStatement();
    void NewRowType(mi_row_desc *rd);
    // The row handed out last no longer comes back; one that came back is destroyed.
    void DisownRows();
    // What of the row that came back serves the next row: the row value, unless the next row is to be
    // aggregated, and its saved row, when nothing else holds that (handed back to the statement to fetch
    // into in place).
    struct Reuse {
        ITRowValImpl *row = nullptr;
        // With inPlace, the row value's own saved row, not counted here; without, a saved row the query
        // holds a reference on, or null.
        ITSavedRow *copy = nullptr;
        bool inPlace = false;
        void drop();
    };
    Reuse TakeReturnedRow(ITEssential *outer);
    // The row value for the fetched row: the row that came back refilled, else a new one, which comes back
    // in its turn when it is not aggregated. One reference for the caller.
    ITRow *HandOut(mi_row *row, Reuse &reuse, ITEssential *outer);
};

#endif // TSN_OBJIF_QUERYIMPL_H
