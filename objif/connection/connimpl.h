// connimpl.h: the implementation objects of database information, connections and their stamps (see
// itconnection.h for the handles).
#ifndef TSN_OBJIF_CONNIMPL_H
#define TSN_OBJIF_CONNIMPL_H

#include "mi.h"
#include "objif/errors/errmgrimpl.h"
#include "objif/public/itconnection.h"

class ITDBInfoImpl : public ITErrorManagerImpl {
public:
    ITDBInfoImpl();
    ITDBInfoImpl(const ITString &database, const ITString &user, const ITString &system, const ITString &password);
    // Copies the texts and blocks, not frozen.
    ITDBInfoImpl(const ITDBInfoImpl &other);

    int operator==(const ITDBInfoImpl &other) const;
    int SetUser(const ITString &value) { return Set(user, value); }
    int SetDatabase(const ITString &value) { return Set(database, value); }
    int SetSystem(const ITString &value) { return Set(system, value); }
    int SetPassword(const ITString &value) { return Set(password, value); }
    const ITString &GetUser() const { return user; }
    const ITString &GetSystem() const { return system; }
    const ITString &GetDatabase() const { return database; }
    const ITString &GetPassword() const { return password; }
    const ITString &GetDBLocaleName() const { return dbLocale; }
    int Frozen() const { return frozen; }
    int Freeze();
    int CreateDatabase(int mode, const ITString &dbspace);
    int DropDatabase();

private:
    ITString database;
    ITString user;
    ITString system;
    ITString password;
    ITString dbLocale;
    int frozen = 0;
    mi_connection_info connectionBlock{};
    mi_database_info databaseBlock{};

    int Set(ITString &field, const ITString &value);
    // The client API's defaults into both blocks.
    void ReadDefaults();
    // Creates (or drops) the database on a server connection of its own, with this object hearing the
    // errors: 1 on success, else 0.
    int OnServer(bool create, int mode, const char *dbspace);
};

class ITConnectionImpl : public ITErrorManagerImpl {
public:
    ITConnectionImpl();
    explicit ITConnectionImpl(const ITDBInfo &info);
    ITConnectionImpl(mi_connection *conn, ITConnection::ITTransactionState state);
    ~ITConnectionImpl() override;

    ITCallbackResult GotEvent(int event, void *data) override;
    int Open(const ITDBInfo &info);
    int Close();
    ITConnection::ITTransactionState GetTransactionState() const { return state; }
    int IsOpen() const { return state != ITConnection::ITTransNotOpen ? 1 : 0; }
    mi_connection *CheckOutConn();
    void CheckInConn() { lent = 0; }
    mi_connection *GetConn() const { return conn; }
    const ITDBInfo &GetDBInfo() const { return dbInfo; }
    int SetDBInfo(const ITDBInfo &info);
    const ITConnectionStamp &GetStamp() const { return *stamp; }
    long OpenCount() const { return openCount; }
    long TransactionCount() const { return transactionCount; }
    // Moves the transaction state by request, running BEGIN, COMMIT or ROLLBACK WORK on handle as the
    // state asks; fn (when given) hears the result.
    int SetTransaction(ITConnection *handle, ITConnection::ITTransactionState request, ITErrorCallback fn,
                       void *user);
    // Runs text with a query of its own on handle: ExecForStatus's result.
    int DoCmd(ITConnection *handle, const ITString &text);
    // The next number for a cursor's name.
    long NextCursorNumber() { return cursorCount++; }

private:
    void *callbackHandle = nullptr;
    long openCount = 0;
    long transactionCount = 0;
    long cursorCount = 0;
    ITDBInfo dbInfo;
    ITConnectionStamp *stamp;
    mi_connection *conn = nullptr;
    int lent = 0;
    ITConnection::ITTransactionState state = ITConnection::ITTransNotOpen;

    // Refuses an open with other information (-49894).
    int RefuseOpen();
    // The error manager that the client API's callback is given for this object.
    ITErrorManagerImpl *Manager() { return this; }
};

class ITConnectionStampImpl : public ITImpl {
public:
    explicit ITConnectionStampImpl(ITConnectionImpl *of)
        : transactionCount(of->TransactionCount()), openCount(of->OpenCount()), connection(of)
    {
    }
    int EqualConnInstance(const ITConnectionStampImpl *other) const { return connection == other->connection ? 1 : 0; }
    int EqualTransactionInstance(const ITConnectionStampImpl *other) const
    {
        return EqualConnInstance(other) && transactionCount == other->transactionCount && openCount == other->openCount
                   ? 1
                   : 0;
    }
    int Equal(const ITConnectionStampImpl *other) const
    {
        return EqualConnInstance(other) && EqualTransactionInstance(other) ? 1 : 0;
    }

private:
    long transactionCount;
    long openCount;
    ITConnectionImpl *connection;
};

// Raises the interface's own error number on m, the arguments filling its message.
int DispatchOwnError(ITErrorManagerImpl &m, int number, ...);

#endif // TSN_OBJIF_CONNIMPL_H
