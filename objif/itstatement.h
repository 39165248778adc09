// itstatement.h: prepared statements. An ITStatement prepares an SQL text once, with a value object for
// each ? placeholder that the application sets like any other value, and runs it as often as it likes;
// each run reports the rows it changed and the SERIAL8 value it made. Its errors reach the statement's
// callbacks before the connection's.
#ifndef TSN_IT_STATEMENT_H
#define TSN_IT_STATEMENT_H

#include "itconnection.h"
#include "iterrmgr.h"
#include "itint8.h"
#include "itstring.h"
#include "itvalue.h"

class ITStatement : public ITErrorManager {
public:
    explicit ITStatement(const ITConnection &connection);
    ITStatement(const ITStatement &other);
    ITStatement &operator=(const ITStatement &other);
    ~ITStatement() override;

    // Prepares text: count 0 takes any number of placeholders, another count must be theirs; types (one
    // type name per placeholder) and outers (the aggregating object of each parameter, which receives the
    // parameter's own ITEssential) may be null. 1, or 0 with nothing prepared.
    int Prepare(const ITString &text, int count = 0, const ITString *types = nullptr, ITEssential **outers = nullptr);
    // Forgets the statement and its parameters: 1.
    int Drop();
    const ITString &Command() const;
    const ITString &QueryText() const;
    // The number of placeholders, -1 when nothing is prepared.
    int NumParams() const;
    // Parameter i with one reference for the caller, or null.
    ITValue *Param(int i);
    // Makes value parameter i: 1, or 0 outside the parameters.
    int SetParam(int i, ITDatum *value);
    // Runs the statement with the parameters' current values: 1, or 0.
    int Exec();
    // Of the last successful Exec; -1 before one and after Drop.
    long RowCount() const;
    ITInt8 LastSerial() const;
};

#endif // TSN_IT_STATEMENT_H
