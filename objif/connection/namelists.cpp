// Name lists: the databases of a server and the servers of the client API, filled by one client-API
// call sequence each and walked both ways.
#include <array>
#include <cstring>
#include <new>

#include "errnums.h"
#include "objif/connection/connimpl.h"
#include "objif/public/itnamelist.h"
#include "objif/connection/namelistimpl.h"

namespace {

// What the client API is given for a database list.
constexpr int kMaxNames = 256;
// Bytes for the texts of all the names of one list together, not for each name.
constexpr int kNameSpace = 8000;
// Server names are read into buffers of this size.
constexpr int kServerNameSize = 256;
// A database part longer than this ends the search for a plain name.
constexpr size_t kMaxDatabasePart = 255;
// Stands between the database part and the rest of an entry, as in "stores@srv".
constexpr char kSeparator = '@';

ITDBNameListImpl *dbListOf(ITImpl *impl)
{
    return static_cast<ITDBNameListImpl *>(impl);
}

ITSystemNameListImpl *systemListOf(ITImpl *impl)
{
    return static_cast<ITSystemNameListImpl *>(impl);
}

} // namespace

// The walk position is copied too, so a copy taken after two calls of Next continues with the
// third name.
ITNameListBase::ITNameListBase(const ITNameListBase &other)
    : ITErrorManagerImpl(), count(other.count), valid(other.valid), position(other.position)
{
    if (other.valid && other.names != nullptr) {
        names = new ITString[static_cast<size_t>(count)];
        for (int i = 0; i < count; ++i)
            names[i] = other.names[i];
    } else {
        // With valid at 0 the copied count is not used: the walks and lookups test valid first.
        valid = 0;
    }
}

ITNameListBase::~ITNameListBase()
{
    delete[] names;
}

// The position lies between names. With three names, the first Next returns names[0] and moves to
// 1; a Previous then returns names[0] again and moves back to 0. At either end the null text is
// returned and the position stays.
const ITString &ITNameListBase::Next()
{
    if (!valid || position >= count)
        return ITString::Null;
    return names[position++];
}

const ITString &ITNameListBase::Previous()
{
    if (!valid || position <= 0)
        return ITString::Null;
    return names[--position];
}

int ITNameListBase::Keep(const std::vector<std::string> &found)
{
    // Without memory for the array the list is left not valid rather than the failure leaving the library.
    auto *fresh = new (std::nothrow) ITString[found.size()];
    if (fresh == nullptr) {
        valid = count = position = 0;
        return 0;
    }
    // The old array goes only after the new one has been allocated. The position is not touched
    // here; the Create methods set it to 0 before they fill the list.
    delete[] names;
    names = fresh;
    for (size_t i = 0; i < found.size(); ++i)
        names[i] = found[i].c_str();
    // No names found still gives a valid list with count 0, since a zero-length array allocation
    // does not return null.
    count = static_cast<int>(found.size());
    valid = 1;
    return 1;
}

int ITDBNameListImpl::Fill(mi_connection *conn)
{
    ITErrorManagerImpl *self = this;
    void *callback = mi_register_callback(conn, MI_EVENT_ALL, ErrorManagerLIBMICallBack, self, nullptr);
    // The connection's events come to this list for the call; its own user data is put back after.
    void *previous = nullptr;
    // ErrorManagerLIBMICallBack prefers the connection's user data to the pointer it was
    // registered with. Without this exchange, errors of the call would go to the object the
    // connection belongs to instead of this list.
    if (conn != nullptr) {
        mi_get_connection_user_data(conn, &previous);
        mi_set_connection_user_data(conn, self);
    }
    std::array<char *, kMaxNames> found{};
    std::vector<char> text(kNameSpace);
    const int n = mi_get_dbnames(conn, found.data(), kMaxNames, text.data(), kNameSpace);
    // Restored before the result is looked at, so a failed call also leaves the connection with
    // its own user data.
    if (conn != nullptr)
        mi_set_connection_user_data(conn, previous);
    mi_unregister_callback(conn, MI_EVENT_ALL, callback);
    if (n < 0)
        return 0;
    // The pointers in found lead into text, which ends with this method, so the names are copied
    // into strings first.
    return Keep(std::vector<std::string>(found.begin(), found.begin() + n));
}

int ITDBNameListImpl::Create()
{
    // Cleared first, so a failure leaves a list that answers null texts and finds no name.
    valid = count = position = 0;
    return Fill(nullptr);
}

int ITDBNameListImpl::Create(const ITString &system)
{
    valid = count = position = 0;
    if (mi_get_default_connection_info(&block) == -1)
        return 0;
    // Only the server name is replaced; the rest of the block keeps the defaults. The pointer is
    // borrowed from system, which lives through the connect.
    block.server_name = const_cast<char *>(system.Data());
    mi_connection *server = mi_server_connect(&block);
    if (server == nullptr)
        return 0;
    const int result = Fill(server);
    mi_close(server);
    return result;
}

int ITDBNameListImpl::Create(ITConnection &connection)
{
    // The old count may stay, as it is not read while valid is 0.
    valid = position = 0;
    mi_connection *conn = connection.CheckOutConn();
    if (conn == nullptr) {
        // The error is raised on this list, so the caller finds it here and not on the connection.
        DispatchOwnError(*this, errnum::kObjNotOpen);
        return 0;
    }
    const int result = Fill(conn);
    // Runs whether or not Fill succeeded; every successful check-out has to be paired with a
    // check-in.
    connection.CheckInConn();
    return result;
}

int ITDBNameListImpl::IsDBName(const ITString &name) const
{
    if (!valid || name.Data() == nullptr)
        return 0;
    // A name with a separator must match a whole entry, while a plain name is compared with the
    // database part alone. For the entry "stores@srv", both "STORES@srv" and "Stores" match.
    if (std::strchr(name.Data(), kSeparator) != nullptr) {
        for (int i = 0; i < count; ++i) {
            if (names[i].EqualNoCase(name))
                return 1;
        }
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        const char *entry = names[i].Data();
        const char *separator = entry != nullptr ? std::strchr(entry, kSeparator) : nullptr;
        if (separator == nullptr || static_cast<size_t>(separator - entry) > kMaxDatabasePart)
            return 0;
        if (ITString(std::string(entry, separator).c_str()).EqualNoCase(name))
            return 1;
    }
    return 0;
}

int ITSystemNameListImpl::Create()
{
    valid = count = position = 0;
    ITErrorManagerImpl *self = this;
    void *callback = mi_register_callback(nullptr, MI_EVENT_ALL, ErrorManagerLIBMICallBack, self, nullptr);
    std::vector<std::string> found;
    // Carries the place in the enumeration from one call to the next and has to start at 0.
    int state = 0;
    std::array<char, kServerNameSize> name{};
    // Each call overwrites the same buffer, so every name is copied out before the next is read.
    while (mi_get_next_sysname(&state, name.data(), kServerNameSize) == 1)
        found.emplace_back(name.data());
    mi_unregister_callback(nullptr, MI_EVENT_ALL, callback);
    // Unlike a database list, finding no server counts as failure, and the list stays not valid.
    return found.empty() ? 0 : Keep(found);
}

int ITSystemNameListImpl::IsSystemName(const ITString &name) const
{
    if (!valid)
        return 0;
    for (int i = 0; i < count; ++i) {
        if (names[i].EqualNoCase(name))
            return 1;
    }
    return 0;
}

ITDBNameList::ITDBNameList() : ITErrorManager(new ITDBNameListImpl()) {}
// No new implementation object is made here, unlike in ITDBInfo's copy constructor; the base
// handle does the copying.
ITDBNameList::ITDBNameList(const ITDBNameList &other) : ITErrorManager(other) {}
ITDBNameList &ITDBNameList::operator=(const ITDBNameList &other)
{
    ITErrorManager::operator=(other);
    return *this;
}
int ITDBNameList::Create() { return dbListOf(impl)->Create(); }
int ITDBNameList::Create(const ITString &system) { return dbListOf(impl)->Create(system); }
int ITDBNameList::Create(ITConnection &connection) { return dbListOf(impl)->Create(connection); }
const ITString &ITDBNameList::NextDBName() { return dbListOf(impl)->Next(); }
const ITString &ITDBNameList::PreviousDBName() { return dbListOf(impl)->Previous(); }
int ITDBNameList::IsDBName(const ITString &name) { return dbListOf(impl)->IsDBName(name); }
void ITDBNameList::Reset() { dbListOf(impl)->Reset(); }

ITSystemNameList::ITSystemNameList() : ITErrorManager(new ITSystemNameListImpl()) {}
ITSystemNameList::ITSystemNameList(const ITSystemNameList &other) : ITErrorManager(other) {}
ITSystemNameList &ITSystemNameList::operator=(const ITSystemNameList &other)
{
    ITErrorManager::operator=(other);
    return *this;
}
int ITSystemNameList::Create() { return systemListOf(impl)->Create(); }
const ITString &ITSystemNameList::NextSystemName() { return systemListOf(impl)->Next(); }
const ITString &ITSystemNameList::PreviousSystemName() { return systemListOf(impl)->Previous(); }
int ITSystemNameList::IsSystemName(const ITString &name) { return systemListOf(impl)->IsSystemName(name); }
void ITSystemNameList::Reset() { systemListOf(impl)->Reset(); }
