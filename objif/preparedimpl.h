// preparedimpl.h: the implementation objects behind ITStatement and (as their base) ITCursor: a prepared
// text with one parameter value per placeholder, the borrowing of the connection for each operation,
// and the binding of parameter values into the client API's arrays.
#ifndef TSN_OBJIF_PREPAREDIMPL_H
#define TSN_OBJIF_PREPAREDIMPL_H

#include <string>
#include <vector>

#include "int8.h"
#include "mi.h"
#include "objif/errmgrimpl.h"
#include "objif/itconnection.h"
#include "objif/itint8.h"
#include "objif/itvalue.h"

class ITPreparedImpl : public ITErrorManagerImpl {
public:
    explicit ITPreparedImpl(const ITConnection &c);
    // Does not drop: each class built on this one drops first in its own destructor.
    ~ITPreparedImpl() override;

    ITCallbackResult GotEvent(int event, void *data) override;
    virtual int Prepare(const ITString &text, int count, const ITString *types, ITEssential **outers);
    virtual int Drop();

    const ITString &Command() const { return command; }
    const ITString &QueryText() const { return queryText; }
    int NumParams() const { return paramCount; }
    ITValue *Param(int i);
    int SetParam(int i, ITDatum *value);

protected:
    ITConnection connection;
    ITConnectionStamp stamp;
    mi_statement *statement = nullptr;
    ITString command;
    ITString queryText;
    int paramCount = -1;
    ITValue **params = nullptr;

    // Borrows the connection and chains this object into its errors: the client-API connection, or null
    // with the reason raised.
    mi_connection *setupConn();
    // Unchains this object and leaves the connection not lent.
    void cleanupConn();
    ITValue *makeParam(const ITString &type, ITEssential **outer, int precision, int scale, int qualifier);
    bool ConnectionOpen() const { return connection.GetTransactionState() != ITConnection::ITTransNotOpen; }

private:
    ITErrorManagerImpl *ConnectionManager();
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

// The client API's parameter arrays for one run, and the storage of what binding converted or formatted.
class ITParamBinding {
public:
    // Room for count entries: false when it cannot be had.
    bool Allocate(int count);
    // Binds v into the next entry by the type's binding rule ("char" written "char(n)", and "nchar"
    // "nchar(n)" when formatNChar is set): false when v is not NULL and gives no ITDatum.
    bool Bind(ITValue *v, bool formatNChar);
    int Count() const { return static_cast<int>(bound); }
    MI_DATUM *Values() { return bound == 0 ? nullptr : values.data(); }
    int *Lengths() { return bound == 0 ? nullptr : lengths.data(); }
    int *Nulls() { return bound == 0 ? nullptr : nulls.data(); }
    char **Types() { return bound == 0 ? nullptr : types.data(); }

private:
    // A converted value: the 4-byte float, 2-byte integer or boolean byte the client API takes.
    union Converted {
        float smallFloat;
        short smallInt;
        char boolean;
    };
    std::vector<MI_DATUM> values;
    std::vector<int> lengths;
    std::vector<int> nulls;
    std::vector<char *> types;
    std::vector<Converted> converted;
    std::vector<std::string> typeTexts;
    size_t bound = 0;
};

#endif // TSN_OBJIF_PREPAREDIMPL_H
