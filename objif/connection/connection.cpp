// Connections: open, reopen and close over the client API, the events of the client-API connection,
// lending it to one operation at a time, and the stamps of connection instances.
#include <optional>
#include <string>

#include "errnums.h"
#include "objif/connection/connimpl.h"
#include "objif/public/itfactory.h"

namespace {

// The downcast is unchecked. It holds because the ITConnection constructors install an
// ITConnectionImpl or share the implementation of another connection.
ITConnectionImpl *connectionOf(ITImpl *impl)
{
    return static_cast<ITConnectionImpl *>(impl);
}

ITConnectionStampImpl *stampOf(ITImpl *impl)
{
    return static_cast<ITConnectionStampImpl *>(impl);
}

// The client API's default server made system's for the life of the object, so that mi_open reaches it.
class DefaultServerScope {
public:
    explicit DefaultServerScope(const ITString &system)
    {
        // The name is copied into a string before the next call changes the default, so restoring
        // it does not depend on the library's pointer staying good.
        if (const char *name = mi_sysname(nullptr))
            saved = name;
        // A failed switch leaves chosen false, and Open then skips mi_open instead of connecting
        // to whatever server was the default.
        chosen = mi_sysname(system.Data()) != nullptr;
    }
    ~DefaultServerScope()
    {
        if (saved)
            mi_sysname(saved->c_str());
    }
    // A copy would restore the saved name a second time, possibly in the middle of another scope.
    DefaultServerScope(const DefaultServerScope &) = delete;
    DefaultServerScope &operator=(const DefaultServerScope &) = delete;
    bool Chosen() const { return chosen; }

private:
    std::optional<std::string> saved;
    bool chosen = false;
};

} // namespace

ITConnectionImpl::ITConnectionImpl() : stamp(new ITConnectionStamp(this)) {}

// Delegating first means the stamp exists before Open runs, and that the destructor still runs if
// Open throws. The result of Open is dropped here, so a caller has to ask IsOpen.
ITConnectionImpl::ITConnectionImpl(const ITDBInfo &info) : ITConnectionImpl()
{
    Open(info);
}

// Takes over a connection that is already open: the destructor logs it out and closes it. With a
// null pointer the error is reported and the given state is ignored.
ITConnectionImpl::ITConnectionImpl(mi_connection *wrapped, ITConnection::ITTransactionState given)
    : ITConnectionImpl()
{
    conn = wrapped;
    ITFactoryList::Init();
    if (conn == nullptr) {
        DispatchOwnError(*this, errnum::kObjNoConnection);
        return;
    }
    callbackHandle = mi_register_callback(conn, MI_EVENT_ALL, ErrorManagerLIBMICallBack, Manager(), nullptr);
    mi_set_connection_user_data(conn, Manager());
    state = given;
}

ITConnectionImpl::~ITConnectionImpl()
{
    // Close comes first because it still assigns to the stamp. It gives 0 when the connection is
    // lent out or the logout fails; that is reported, and the teardown goes on regardless.
    if (Close() == 0)
        DispatchOwnError(*this, errnum::kObjCloseOnDestroy);
    delete stamp;
    if (conn != nullptr) {
        // Unregistered before mi_close, so that events raised by closing do not reach an object
        // that is being destroyed.
        mi_unregister_callback(conn, MI_EVENT_ALL, callbackHandle);
        mi_close(conn);
    }
}

// Always gives 0, so that Open can return its result directly.
int ITConnectionImpl::RefuseOpen()
{
    DispatchOwnError(*this, errnum::kObjReopenOther);
    return 0;
}

// There are three cases. An open connection accepts the same info as a successful no-op and
// refuses any other. A closed one that still has its conn is reconnected, again only for the same
// info. Without a conn a new connection is made.
int ITConnectionImpl::Open(const ITDBInfo &info)
{
    if (state != ITConnection::ITTransNotOpen)
        return dbInfo == info ? 1 : RefuseOpen();
    if (conn != nullptr) {
        if (!(dbInfo == info))
            return RefuseOpen();
        // On failure conn and state stay as they were, so a later Open can try the reconnect
        // again.
        if (mi_server_reconnect(conn) == -1)
            return 0;
        state = ITConnection::ITTransNone;
        return 1;
    }
    dbInfo = info;
    dbInfo.Freeze();
    ITFactoryList::Init();
    // Errors raised while connecting belong to no connection yet; they reach this one through this
    // registration for every connection.
    void *connecting = mi_register_callback(nullptr, MI_EVENT_ALL, ErrorManagerLIBMICallBack, Manager(), nullptr);
    mi_connection *opened = nullptr;
    {
        // The inner block limits the changed default server to the connect itself; it is restored
        // on leaving, whether or not mi_open succeeded.
        DefaultServerScope server(dbInfo.GetSystem());
        if (server.Chosen()) {
            const ITDBInfoImpl *names = static_cast<const ITDBInfoImpl *>(ITImpl::GetImpl(dbInfo));
            opened = mi_open(names->GetDatabase().Data(), names->GetUser().Data(), names->GetPassword().Data());
        }
        // Registered while the registration for every connection is still in force, so no event
        // falls between the two.
        if (opened != nullptr)
            callbackHandle = mi_register_callback(opened, MI_EVENT_ALL, ErrorManagerLIBMICallBack, Manager(), nullptr);
    }
    mi_unregister_callback(nullptr, MI_EVENT_ALL, connecting);
    if (opened == nullptr)
        return 0;
    mi_set_connection_user_data(opened, Manager());
    // Set only after success: a failed first open leaves conn null, so the next Open may name a
    // different database.
    conn = opened;
    state = ITConnection::ITTransNone;
    return 1;
}

int ITConnectionImpl::Close()
{
    // A lent connection cannot be closed under its borrower; it has to be checked in first.
    if (lent)
        return 0;
    ClearError();
    if (state == ITConnection::ITTransNotOpen)
        return 1;
    // Must precede the new stamp, which is built from this object's counters.
    ++openCount;
    // The stamp handle stays the same object, so a reference from GetStamp stays good; it takes the new
    // counters, and copies made before keep the old ones.
    *stamp = ITConnectionStamp(this);
    // Set before the logout and kept even if that fails, so a result of 0 from here still leaves
    // the connection marked closed. conn is kept for a later reconnect.
    state = ITConnection::ITTransNotOpen;
    return mi_logout(conn) == -1 ? 0 : 1;
}

ITCallbackResult ITConnectionImpl::GotEvent(int event, void *data)
{
    // The state is updated before the event is offered on, so handlers see the new one. For
    // example, MI_XACT_BEGIN turns ITTransNone into ITTransActive, and any other server state
    // turns it back; a connection in another state is left alone.
    if (event == MI_EVENT_XACT_STATE) {
        const int serverState = mi_xact_state(data);
        if (state == ITConnection::ITTransNone && serverState == MI_XACT_BEGIN)
            state = ITConnection::ITTransActive;
        else if (state == ITConnection::ITTransActive && serverState != MI_XACT_BEGIN)
            state = ITConnection::ITTransNone;
    }
    // A result of 1 from the chain ends the handling; otherwise the base class gets the event too.
    if (OfferToChain(event, data) == 1)
        return 1;
    ITErrorManagerImpl::GotEvent(event, data);
    return 0;
}

// Lends to one borrower at a time: a second call gives NULL until the connection is checked in, as
// does a call on a closed connection.
mi_connection *ITConnectionImpl::CheckOutConn()
{
    if (lent || state == ITConnection::ITTransNotOpen)
        return nullptr;
    lent = 1;
    return conn;
}

int ITConnectionImpl::SetDBInfo(const ITDBInfo &info)
{
    // Refused once a conn exists, even a closed one, because Open compares against dbInfo to
    // decide whether a reconnect is allowed.
    if (conn != nullptr)
        return 0;
    dbInfo = info;
    return 1;
}

ITConnection::ITConnection() : ITErrorManager(new ITConnectionImpl()) {}
ITConnection::ITConnection(const ITDBInfo &info) : ITErrorManager(new ITConnectionImpl(info)) {}
// Assumes that no transaction is in progress; a caller who knows otherwise passes the state to the
// next constructor.
ITConnection::ITConnection(mi_connection *conn) : ITErrorManager(new ITConnectionImpl(conn, ITTransNone)) {}
ITConnection::ITConnection(mi_connection *conn, ITTransactionState state)
    : ITErrorManager(new ITConnectionImpl(conn, state))
{
}
// The base's copy constructor by name: ITErrorManager(const ITConnection &) would match a connection
// better and make a handle without an implementation.
ITConnection::ITConnection(const ITConnection &other) : ITErrorManager(static_cast<const ITErrorManager &>(other)) {}

ITConnection &ITConnection::operator=(const ITConnection &other)
{
    ITErrorManager::operator=(other);
    return *this;
}

int ITConnection::Open(const ITDBInfo &info) { return connectionOf(impl)->Open(info); }
int ITConnection::Open() { return connectionOf(impl)->Open(GetDBInfo()); }
int ITConnection::Close() { return connectionOf(impl)->Close(); }
int ITConnection::IsOpen() const { return connectionOf(impl)->IsOpen(); }
ITConnection::ITTransactionState ITConnection::GetTransactionState() const
{
    return connectionOf(impl)->GetTransactionState();
}
const ITDBInfo &ITConnection::GetDBInfo() const { return connectionOf(impl)->GetDBInfo(); }
int ITConnection::SetDBInfo(const ITDBInfo &info) { return connectionOf(impl)->SetDBInfo(info); }
const ITConnectionStamp &ITConnection::GetStamp() const { return connectionOf(impl)->GetStamp(); }
mi_connection *ITConnection::CheckOutConn() { return connectionOf(impl)->CheckOutConn(); }
int ITConnection::CheckInConn()
{
    // The result is 1 whether or not the connection was lent, so it does not tell the caller about
    // an unmatched check-in.
    connectionOf(impl)->CheckInConn();
    return 1;
}
mi_connection *ITConnection::GetConn() const { return connectionOf(impl)->GetConn(); }

ITConnectionStamp::ITConnectionStamp(ITConnectionImpl *connection)
{
    impl = new ITConnectionStampImpl(connection);
}
ITConnectionStamp::ITConnectionStamp(const ITConnectionStamp &other) : ITObject(other) {}

ITConnectionStamp &ITConnectionStamp::operator=(const ITConnectionStamp &other)
{
    ITObject::operator=(other);
    return *this;
}

int ITConnectionStamp::Equal(const ITConnectionStamp &other) const
{
    return stampOf(impl)->Equal(stampOf(other.impl));
}
int ITConnectionStamp::EqualConnInstance(const ITConnectionStamp &other) const
{
    return stampOf(impl)->EqualConnInstance(stampOf(other.impl));
}
int ITConnectionStamp::EqualTransactionInstance(const ITConnectionStamp &other) const
{
    return stampOf(impl)->EqualTransactionInstance(stampOf(other.impl));
}
