// itconnection.h: database information and connections. An ITDBInfo names the database, user, server
// and password a connection opens; an ITConnection opens it over the client API, keeps its transaction
// state and lends its client-API connection to one operation at a time. A connection's stamp changes
// when it is closed or a transaction command runs, so values can tell whether their connection instance
// is still the current one.
#ifndef TSN_IT_CONNECTION_H
#define TSN_IT_CONNECTION_H

#include "iterrmgr.h"
#include "itstring.h"
#include "mi.h"

class ITConnectionImpl;

class ITDBInfo : public ITErrorManager {
public:
    // The client API's defaults.
    ITDBInfo();
    // Each null argument takes the default; a given system is the default server while the defaults are
    // read.
    ITDBInfo(const ITString &database, const ITString &user, const ITString &system, const ITString &password);
    // An independent, unfrozen copy.
    ITDBInfo(const ITDBInfo &other);
    // Shares the other's information, frozen flag included.
    ITDBInfo &operator=(const ITDBInfo &other);

    int operator==(const ITDBInfo &other) const;
    const ITString &GetUser() const;
    const ITString &GetSystem() const;
    const ITString &GetDatabase() const;
    const ITString &GetDBLocaleName() const;
    // 0 when frozen; a null argument leaves the value.
    int SetUser(const ITString &user);
    int SetSystem(const ITString &system);
    int SetPassword(const ITString &password);
    int SetDatabase(const ITString &database);
    int Frozen() const;
    // 0 when already frozen.
    int Freeze();
    // On the server of this information: 1 on success, else 0. mode is the logging mode (MI_DB_*) and
    // dbspace where the database goes (null or empty: the server's choice).
    int CreateDatabase(int mode = MI_DB_NOLOG, const ITString &dbspace = ITString::Null);
    int DropDatabase();
};

class ITConnectionStamp : public ITObject {
public:
    explicit ITConnectionStamp(ITConnectionImpl *connection);
    ITConnectionStamp(const ITConnectionStamp &other);
    ITConnectionStamp &operator=(const ITConnectionStamp &other);

    // Both taken from one connection object and neither a close nor a transaction command between them.
    int Equal(const ITConnectionStamp &other) const;
    // Both taken from one connection object.
    int EqualConnInstance(const ITConnectionStamp &other) const;
    int EqualTransactionInstance(const ITConnectionStamp &other) const;
};

class ITConnection : public ITErrorManager {
public:
    enum ITTransactionState {
        ITTransNotOpen = 0,
        ITTransNone = 1,
        ITTransActive = 2,
        ITTransCommit = 3,
        ITTransRollback = 4
    };

    ITConnection();
    // Opens the database of info.
    explicit ITConnection(const ITDBInfo &info);
    // Wraps an open client-API connection (state ITTransNone unless given).
    explicit ITConnection(mi_connection *conn);
    ITConnection(mi_connection *conn, ITTransactionState state);
    ITConnection(const ITConnection &other);
    ITConnection &operator=(const ITConnection &other);

    // Opening the same information again is no change; other information is refused (-49894).
    int Open(const ITDBInfo &info);
    int Open();
    // Ends the session and keeps the connection for a reopen with the same information; 0 while lent.
    int Close();
    int IsOpen() const;
    ITTransactionState GetTransactionState() const;
    const ITDBInfo &GetDBInfo() const;
    // 0 once a client-API connection exists.
    int SetDBInfo(const ITDBInfo &info);
    const ITConnectionStamp &GetStamp() const;
    // Lends the client-API connection to one operation: null while lent or closed.
    mi_connection *CheckOutConn();
    int CheckInConn();
    // The client-API connection without lending it; null before the first open.
    mi_connection *GetConn() const;
    // Moves to the state asked for (ITTransNone: end any transaction by commit; ITTransActive: begin one;
    // ITTransCommit, ITTransRollback: end the running one so), running the command on the server as the
    // current state needs: 1, or 0 when refused or the server refused. fn, when given, hears the result.
    // Every command run replaces the stamp, so values can tell that their transaction ended.
    int SetTransaction(ITTransactionState request, ITErrorCallback fn = nullptr, void *user = nullptr);
};

#endif // TSN_IT_CONNECTION_H
