// preparedimpl.h: the implementation objects behind ITStatement and (as their base) ITCursor: a prepared
// text with one parameter value per placeholder, run on the connection it borrows for each operation.
#ifndef TSN_OBJIF_PREPAREDIMPL_H
#define TSN_OBJIF_PREPAREDIMPL_H

#include "int8.h"
#include "mi.h"
#include "objif/statements/connectedimpl.h"
#include "objif/public/itint8.h"

class ITPreparedImpl : public ITConnectedImpl {
public:
    explicit ITPreparedImpl(const ITConnection &c);
    // Does not drop: each class built on this one drops first in its own destructor.
    ~ITPreparedImpl() override;

    virtual int Prepare(const ITString &text, int count, const ITString *types, ITEssential **outers);
    virtual int Drop();

    const ITString &Command() const { return command; }
    const ITString &QueryText() const { return queryText; }
    int NumParams() const { return paramCount; }
    ITValue *Param(int i);
    int SetParam(int i, ITDatum *value);

protected:
    mi_statement *statement = nullptr;
    ITString command;
    ITString queryText;
    int paramCount = -1;
    ITValue **params = nullptr;

    ITValue *makeParam(const ITString &type, ITEssential **outer, int precision, int scale, int qualifier);
};

class ITStatementImpl : public ITPreparedImpl {
public:
    explicit ITStatementImpl(const ITConnection &c);
    ~ITStatementImpl() override;

    int Drop() override;
    int Exec();
    long RowCount() const { return rowCount; }
    ITInt8 LastSerial() const { return ITInt8(lastSerial); }

private:
    long rowCount = -1;
    tsn_int8_t lastSerial{};
};

#endif // TSN_OBJIF_PREPAREDIMPL_H
