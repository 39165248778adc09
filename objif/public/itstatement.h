// itstatement.h: prepared statements. An ITStatement prepares an SQL text once, with a value object for
// each ? placeholder that the application sets like any other value, and runs it as often as it likes;
// each run reports the rows it changed and the SERIAL8 value it made. Its errors reach the statement's
// callbacks before the connection's.
#ifndef TSN_IT_STATEMENT_H
#define TSN_IT_STATEMENT_H

#include "itconnection.h"
#include "iterrmgr.h"
#include "itint8.h"
#include "itprepared.h"
#include "itstring.h"
#include "itvalue.h"

class ITStatement : public ITErrorManager {
public:
    explicit ITStatement(const ITConnection &connection);
    ITStatement(const ITStatement &other);
    ITStatement &operator=(const ITStatement &other);
    ~ITStatement() override;

    TSN_IT_PREPARED_OPERATIONS(TSN_IT_PREPARED_DECLARE, ITStatement)

    // Runs the statement with the parameters' current values: 1, or 0.
    int Exec();
    // Of the last successful Exec; -1 before one and after Drop.
    long RowCount() const;
    ITInt8 LastSerial() const;
};

#endif // TSN_IT_STATEMENT_H
