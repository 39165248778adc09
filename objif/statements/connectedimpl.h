// connectedimpl.h: the base of the implementation objects that work on a connection they borrow for each
// operation (statements, cursors, routines): the borrowing, the chaining into the connection's errors
// while an operation runs, the null value object of a type, and the binding of value objects into the
// client API's parameter arrays.
#ifndef TSN_OBJIF_CONNECTEDIMPL_H
#define TSN_OBJIF_CONNECTEDIMPL_H

#include <string>
#include <vector>

#include "mi.h"
#include "objif/errors/errmgrimpl.h"
#include "objif/public/itconnection.h"
#include "objif/public/ittypeinfo.h"
#include "objif/public/itvalue.h"

// The client API's parameter arrays for a run, and the storage of what binding converted or formatted.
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

class ITConnectedImpl : public ITErrorManagerImpl {
public:
    explicit ITConnectedImpl(const ITConnection &c);
    ~ITConnectedImpl() override;

    // Errors and warnings only; the connection's other events are not the operation's.
    ITCallbackResult GotEvent(int event, void *data) override;

protected:
    ITConnection connection;
    ITConnectionStamp stamp;

    // Borrows the connection and chains this object into its errors: the client-API connection, or null
    // with the reason raised.
    mi_connection *setupConn();
    // Unchains this object and leaves the connection not lent.
    void cleanupConn();
    bool ConnectionOpen() const { return connection.GetTransactionState() != ITConnection::ITTransNotOpen; }
    // A value object of type holding NULL, made by the value factories (aggregated by *outer when outer is
    // given, which then receives the value's own ITEssential), or null.
    ITValue *makeNullValue(const ITTypeInfo &type, ITEssential **outer);
    // Binds count value objects into paramBinding: false, with -49885 raised when the arrays cannot be
    // had, or when a value that is not NULL gives no ITDatum.
    bool bindValues(ITValue *const *values, int count, bool formatNChar);
    // Kept from run to run, so that its arrays are allocated once.
    ITParamBinding paramBinding;

private:
    ITErrorManagerImpl *ConnectionManager();
};

#endif // TSN_OBJIF_CONNECTEDIMPL_H
