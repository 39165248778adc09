// queryimpl.h: the implementation behind ITQuery. A query borrows its connection's client-API connection
// while a statement runs or its rows are pending, chains itself into the connection's error manager so
// the statement's errors reach it first, and copies every row it hands out into its save set. It keeps
// the row value it handed out last, so that once the application lets go of it the next row goes into
// the same objects.
#ifndef TSN_OBJIF_QUERYIMPL_H
#define TSN_OBJIF_QUERYIMPL_H

#include "int8.h"
#include "objif/errmgrimpl.h"
#include "objif/itquery.h"
#include "objif/savedrow.h"

class ITRowValImpl;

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
    // The row last handed out, with a reference of the query's own: the next row goes into it when the
    // application has let it go.
    ITRowValImpl *held = nullptr;
    ITSavedRow *heldCopy = nullptr; // the held row's saved row, with a reference of the query's own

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
    void DropHeldRow();
    // What of the held row serves the next one: the row value emptied, when only the query holds it
    // (and the next row is not to be aggregated), and its saved row emptied, when nothing else holds
    // that; each null otherwise, with the query's references dropped.
    struct Vacated {
        ITRowValImpl *row = nullptr;
        ITSavedRow *copy = nullptr;
        bool inPlace = false; // the row value still holds copy, to take the next row in place
        void drop();
    };
    Vacated VacateHeldRow(ITEssential *outer);
    // The row value for the fetched row: the vacated one refilled, else a new one, held when it is not
    // aggregated. One reference for the caller.
    ITRow *HandOut(mi_row *row, Vacated reuse, ITEssential *outer);
};

#endif // TSN_OBJIF_QUERYIMPL_H
