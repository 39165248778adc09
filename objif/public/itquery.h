// itquery.h: ad-hoc queries. An ITQuery runs SQL texts that need no preparation on a connection: for
// their status, row by row, for the first row, into a scrollable row set, or with a function called for
// each row. Rows are value objects that outlive their fetch. The statement's errors reach the query's
// callbacks before the connection's.
#ifndef TSN_IT_QUERY_H
#define TSN_IT_QUERY_H

#include "itconnection.h"
#include "iterrmgr.h"
#include "itint8.h"
#include "itrow.h"
#include "itset.h"
#include "itstring.h"
#include "ittypeinfo.h"

// Called for each row of ExecForCallbacks with the query handle; the row's reference passes to it.
typedef void (*ITRowCallback)(const ITErrorManager &query, ITRow *row, void *userData);

class ITQuery : public ITErrorManager {
public:
    explicit ITQuery(const ITConnection &connection);
    ITQuery(const ITQuery &other);
    ITQuery &operator=(const ITQuery &other);
    ~ITQuery() override;

    // 1 when the statement ran (its rows, if any, are discarded), else 0.
    int ExecForStatus(const ITString &text);
    // 1 when the statement ran; its rows are then read with NextRow.
    int ExecForIteration(const ITString &text);
    // The next row (one reference for the caller), or null at the end, which gives the connection back.
    ITRow *NextRow(ITEssential **outer = nullptr);
    // The first row, the others read and discarded.
    ITRow *ExecOneRow(const ITString &text, ITEssential **outer = nullptr);
    // Every row in a scrollable, read-only set (one reference for the caller), or null.
    ITSet *ExecToSet(const ITString &text, ITEssential **outer = nullptr);
    int ExecForCallbacks(const ITString &text, ITRowCallback callback, void *userData, ITEssential **outer = nullptr);
    // Ends a statement whose rows are pending: 1, or 0 when none is pending or the server refused.
    int Finish();
    // The row type of the current result, or null before one with rows.
    const ITTypeInfo *RowType();
    // Of the last finished command: -1, "" and -1 from the start of each statement until it finishes.
    long RowCount();
    const ITString &Command();
    ITInt8 LastSerial() const;
    const ITString &QueryText();
    // Always null.
    ITRef *ResultRef();
};

#endif // TSN_IT_QUERY_H
