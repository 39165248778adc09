// The client API's callbacks and connection user data (incl/mi.h): a process-wide list of
// registrations, newest first, and a table of user data by connection. Both are kept apart from the
// connection record so that a connection handle is never read here, only compared.
#include "platform/mi_events.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

struct Registration {
    mi_connection *conn;
    mi_event_type event;
    MI_CALLBACK_FUNC fn;
    void *user;
};

struct EventTables {
    std::mutex lock;
    std::list<Registration> registrations; // the node's address is the registration's handle
    std::unordered_map<mi_connection *, void *> userData;
};

EventTables &tables()
{
    static EventTables t;
    return t;
}

bool receives(const Registration &r, mi_connection *conn, mi_event_type event)
{
    return (r.conn == nullptr || r.conn == conn) && (r.event == MI_EVENT_ALL || r.event == event);
}

} // namespace

extern "C" void *mi_register_callback(mi_connection *conn, mi_event_type event, MI_CALLBACK_FUNC fn, void *user,
                                      void *)
{
    if (fn == nullptr)
        return nullptr;
    EventTables &t = tables();
    std::lock_guard guard(t.lock);
    t.registrations.push_front({conn, event, fn, user});
    return &t.registrations.front();
}

extern "C" int mi_unregister_callback(mi_connection *conn, mi_event_type, void *handle)
{
    EventTables &t = tables();
    std::lock_guard guard(t.lock);
    const auto found = std::find_if(t.registrations.begin(), t.registrations.end(), [&](const Registration &r) {
        return &r == handle && r.conn == conn;
    });
    if (found == t.registrations.end())
        return -1;
    t.registrations.erase(found);
    return 0;
}

extern "C" int tsn_mi_raise_event(mi_connection *conn, mi_event_type event, void *data)
{
    // Callbacks register and unregister while an event is delivered (a connection being opened does),
    // so they are called from a copy of the list, without the lock.
    std::vector<Registration> receivers;
    {
        EventTables &t = tables();
        std::lock_guard guard(t.lock);
        for (const Registration &r : t.registrations)
            if (receives(r, conn, event))
                receivers.push_back(r);
    }
    int handled = 0;
    for (const Registration &r : receivers)
        if (r.fn(event, conn, data, r.user) == 1)
            handled = 1;
    return handled;
}

extern "C" void tsn_mi_forget_connection(mi_connection *conn)
{
    if (conn == nullptr)
        return;
    EventTables &t = tables();
    std::lock_guard guard(t.lock);
    t.registrations.remove_if([conn](const Registration &r) { return r.conn == conn; });
    t.userData.erase(conn);
}

extern "C" int mi_error_level(void *event_data)
{
    return event_data == nullptr ? -1 : static_cast<const mi_error_desc *>(event_data)->level;
}

extern "C" int mi_errmsg(void *event_data, char *buffer, int size)
{
    if (event_data == nullptr || buffer == nullptr || size < 1)
        return -1;
    const char *message = static_cast<const mi_error_desc *>(event_data)->message;
    const size_t length = message == nullptr ? 0 : std::min(std::strlen(message), static_cast<size_t>(size - 1));
    if (length > 0)
        std::memcpy(buffer, message, length);
    buffer[length] = '\0';
    return 0;
}

extern "C" int mi_set_connection_user_data(mi_connection *conn, void *data)
{
    if (conn == nullptr)
        return -1;
    EventTables &t = tables();
    std::lock_guard guard(t.lock);
    t.userData[conn] = data;
    return 0;
}

extern "C" int mi_get_connection_user_data(mi_connection *conn, void **data)
{
    if (conn == nullptr || data == nullptr)
        return -1;
    EventTables &t = tables();
    std::lock_guard guard(t.lock);
    const auto found = t.userData.find(conn);
    *data = found == t.userData.end() ? nullptr : found->second;
    return 0;
}
