// Database information: the client API's defaults, the frozen flag, and creating and dropping the
// database it names.
#include <cstdarg>
#include <optional>
#include <string>

#include "objif/connection/connimpl.h"

namespace {

// The client API's default server, to be set back after it was changed for a while.
std::optional<std::string> currentServer()
{
    // The name is copied into a std::string because the caller changes the server name next and
    // needs the old one afterwards.
    const char *name = mi_sysname(nullptr);
    return name != nullptr ? std::optional<std::string>(name) : std::nullopt;
}

// Returns one of its two arguments by reference. The fallbacks passed below are temporaries, so
// the result has to be copied within the same statement, as the assignments there do.
const ITString &given(const ITString &argument, const ITString &fallback)
{
    // Only a null text counts as not given; an empty but non-null text is kept as the caller's
    // choice.
    return argument.Data() != nullptr ? argument : fallback;
}

ITDBInfoImpl *infoOf(ITImpl *impl)
{
    return static_cast<ITDBInfoImpl *>(impl);
}

} // namespace

// Turns the variable arguments into the va_list that the manager's DispatchError takes. Each
// argument must be a const char *, and as many are needed as that number's entry in the message
// table says; a number without an entry reads none.
int DispatchOwnError(ITErrorManagerImpl &m, int number, ...)
{
    va_list args;
    va_start(args, number);
    const int result = m.DispatchError(number, args);
    va_end(args);
    return result;
}

ITDBInfoImpl::ITDBInfoImpl()
{
    // On failure the texts stay as they were default constructed, and the database defaults are
    // not asked for.
    if (mi_get_default_connection_info(&connectionBlock) == -1)
        return;
    mi_get_default_database_info(&databaseBlock);
    database = databaseBlock.database_name;
    user = databaseBlock.user_name;
    password = databaseBlock.password;
    system = connectionBlock.server_name;
    dbLocale = connectionBlock.locale;
}

ITDBInfoImpl::ITDBInfoImpl(const ITString &databaseName, const ITString &userName, const ITString &systemName,
                           const ITString &passwordText)
{
    std::optional<std::string> saved;
    // The named server has to be current before ReadDefaults runs, so that the texts the caller
    // left null are filled while that server is the default.
    if (systemName.Data() != nullptr) {
        saved = currentServer();
        mi_sysname(systemName.Data());
    }
    ReadDefaults();
    database = given(databaseName, ITString(databaseBlock.database_name));
    user = given(userName, ITString(databaseBlock.user_name));
    password = given(passwordText, ITString(databaseBlock.password));
    system = given(systemName, ITString(connectionBlock.server_name));
    dbLocale = connectionBlock.locale;
    // The server name is process-wide client state rather than part of this object, so the earlier
    // one goes back once the defaults have been read.
    if (saved)
        mi_sysname(saved->c_str());
}

// The error manager base starts fresh, so callbacks and recorded errors stay with the source, and
// frozen takes its initial 0. A copy of frozen information can therefore be changed.
ITDBInfoImpl::ITDBInfoImpl(const ITDBInfoImpl &other)
    : ITErrorManagerImpl(), database(other.database), user(other.user), system(other.system),
      password(other.password), dbLocale(other.dbLocale), connectionBlock(other.connectionBlock),
      databaseBlock(other.databaseBlock)
{
}

void ITDBInfoImpl::ReadDefaults()
{
    connectionBlock = {};
    databaseBlock = {};
    mi_get_default_connection_info(&connectionBlock);
    mi_get_default_database_info(&databaseBlock);
}

// The locale takes part although no setter changes it; the frozen flag and the client API blocks
// do not.
int ITDBInfoImpl::operator==(const ITDBInfoImpl &other) const
{
    return database.Equal(other.database) && user.Equal(other.user) && system.Equal(other.system) &&
                   password.Equal(other.password) && dbLocale.Equal(other.dbLocale)
               ? 1
               : 0;
}

int ITDBInfoImpl::Set(ITString &field, const ITString &value)
{
    if (frozen)
        return 0;
    // A null value leaves the field alone and still answers 1, so 0 from a setter means frozen and
    // nothing else.
    if (value.Data() != nullptr)
        field = value;
    return 1;
}

int ITDBInfoImpl::Freeze()
{
    // Freezing is one way. The first call answers 1 and later ones 0, which tells the caller
    // whether it was the one that froze the object.
    if (frozen)
        return 0;
    frozen = 1;
    return 1;
}

int ITDBInfoImpl::OnServer(bool create, int mode, const char *dbspace)
{
    // The blocks borrow the character pointers of this object's texts, so the texts must not
    // change while the calls below run. The casts only satisfy the block's char * members.
    databaseBlock = {const_cast<char *>(database.Data()), const_cast<char *>(user.Data()),
                     const_cast<char *>(password.Data())};
    connectionBlock.server_name = const_cast<char *>(system.Data());
    mi_connection *server = mi_server_connect(&connectionBlock);
    if (server == nullptr)
        return 0;
    // The callback gets its user data as void * and casts it back to ITErrorManagerImpl *, so
    // exactly that pointer type has to go in.
    void *callback = mi_register_callback(nullptr, MI_EVENT_ALL, ErrorManagerLIBMICallBack,
                                          static_cast<ITErrorManagerImpl *>(this), nullptr);
    const int result = create ? mi_dbcreate(server, &databaseBlock, dbspace, mode) : mi_dbdrop(server, &databaseBlock);
    // The registration holds a pointer to this object and must not outlive the call.
    mi_unregister_callback(nullptr, MI_EVENT_ALL, callback);
    mi_close(server);
    return result == 0 ? 1 : 0;
}

int ITDBInfoImpl::CreateDatabase(int mode, const ITString &dbspace)
{
    return OnServer(true, mode, dbspace.Data());
}

int ITDBInfoImpl::DropDatabase()
{
    return OnServer(false, 0, nullptr);
}

ITDBInfo::ITDBInfo() : ITErrorManager(new ITDBInfoImpl()) {}

ITDBInfo::ITDBInfo(const ITString &database, const ITString &user, const ITString &system, const ITString &password)
    : ITErrorManager(new ITDBInfoImpl(database, user, system, password))
{
}

// Builds a separate implementation object, so later setters on one handle do not show in the
// other.
ITDBInfo::ITDBInfo(const ITDBInfo &other) : ITErrorManager(new ITDBInfoImpl(*infoOf(other.impl))) {}

ITDBInfo &ITDBInfo::operator=(const ITDBInfo &other)
{
    ITErrorManager::operator=(other);
    return *this;
}

int ITDBInfo::operator==(const ITDBInfo &other) const
{
    return *infoOf(impl) == *infoOf(other.impl);
}

const ITString &ITDBInfo::GetUser() const { return infoOf(impl)->GetUser(); }
const ITString &ITDBInfo::GetSystem() const { return infoOf(impl)->GetSystem(); }
const ITString &ITDBInfo::GetDatabase() const { return infoOf(impl)->GetDatabase(); }
const ITString &ITDBInfo::GetDBLocaleName() const { return infoOf(impl)->GetDBLocaleName(); }
int ITDBInfo::SetUser(const ITString &user) { return infoOf(impl)->SetUser(user); }
int ITDBInfo::SetSystem(const ITString &system) { return infoOf(impl)->SetSystem(system); }
int ITDBInfo::SetPassword(const ITString &password) { return infoOf(impl)->SetPassword(password); }
int ITDBInfo::SetDatabase(const ITString &database) { return infoOf(impl)->SetDatabase(database); }
int ITDBInfo::Frozen() const { return infoOf(impl)->Frozen(); }
int ITDBInfo::Freeze() { return infoOf(impl)->Freeze(); }
int ITDBInfo::CreateDatabase(int mode, const ITString &dbspace) { return infoOf(impl)->CreateDatabase(mode, dbspace); }
int ITDBInfo::DropDatabase() { return infoOf(impl)->DropDatabase(); }
