// Callback registrations and the events raised to them (see events.h and mi.h).
#include "platform/miapi/events.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "errnums.h"
#include "platform/miapi/failpoint.h"
#include "sqlca.h"
#include "sqldiag.h"
#include "sqli/outcomes/diag.h"
#include "sqltypes.h"

namespace {

// The SQLSTATE of the library's own errors: the class of errors particular to this product.
constexpr char kOwnState[] = "IX000";

// One registration; its address is the handle the program gets.
struct Registration {
    mi_connection *conn;
    mi_event_type event;
    MI_CALLBACK_FUNC fn;
    void *user;
};

// An error or warning event, its message kept until it has been raised.
struct PendingEvent {
    mi_event_type type;
    int level;
    std::string message;
};

// In order of registration.
std::vector<std::unique_ptr<Registration>> &registrations()
{
    static std::vector<std::unique_ptr<Registration>> all;
    return all;
}

bool registered(const Registration *handle)
{
    const auto &all = registrations();
    return std::any_of(all.begin(), all.end(), [handle](const auto &r) { return r.get() == handle; });
}

// The callbacks that get an event of conn, in the order they are offered it: the connection's own, then
// those of every connection, each group newest first.
std::vector<Registration *> audience(const mi_connection *conn, mi_event_type event)
{
    std::vector<Registration *> picked;
    const auto &all = registrations();
    for (const mi_connection *owner : {conn, static_cast<const mi_connection *>(nullptr)}) {
        for (auto r = all.rbegin(); r != all.rend(); ++r) {
            if ((*r)->conn == owner && ((*r)->event == MI_EVENT_ALL || (*r)->event == event))
                picked.push_back(r->get());
        }
        if (conn == nullptr)
            break;
    }
    return picked;
}

int dispatch(mi_connection *conn, mi_event_type event, void *data)
{
    std::vector<MI_CALLBACK_FUNC> called;
    for (Registration *handle : audience(conn, event)) {
        // A callback may unregister others, or itself, while the event is under way.
        if (!registered(handle))
            continue;
        if (std::find(called.begin(), called.end(), handle->fn) != called.end())
            continue;
        called.push_back(handle->fn);
        if (handle->fn(event, conn, data, handle->user) == MI_CB_HANDLED)
            return 1;
    }
    return 0;
}

int raise(mi_connection *conn, const PendingEvent &event)
{
    mi_error_desc data{event.level, event.message.c_str()};
    return dispatch(conn, event.type, &data);
}

std::string messageOf(char kind, const char *state, const std::string &rest)
{
    std::string message(1, kind);
    message.append(state, strnlen(state, 5));
    message.resize(6, ' ');
    return message + " " + rest;
}

// Message texts come with a newline, and diagnostics padded with blanks.
std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

std::string textOf(int number, const char *param)
{
    std::array<char, SQ_ERRMSG_MAX + 1> text{};
    geterrmsg(number, text.data(), param);
    return trimmed(text.data());
}

PendingEvent errorEvent(const char *state, int number, const std::string &text)
{
    return {MI_EVENT_ERROR, MI_LEVEL_ERROR, messageOf('X', state, std::to_string(number) + ": " + text)};
}

PendingEvent isamEvent(const char *state, int isam)
{
    return {MI_EVENT_ERROR, MI_LEVEL_ERROR,
            messageOf('X', state, "ISAM error " + std::to_string(isam) + ": " + textOf(isam, nullptr))};
}

// One exception of the last call, as GET DIAGNOSTICS tells it.
struct Exception {
    int sqlcode = 0;
    std::array<char, 6> state{};
    std::array<char, 512> text{};
};

Exception exceptionOf(int number)
{
    Exception e;
    sqldiag_item items[] = {
        {&e.sqlcode, SQLDIAG_SQLCODE, CTYPE_INT, sizeof e.sqlcode},
        {e.state.data(), SQLDIAG_RETURNED_SQLSTATE, CTYPE_CHAR, static_cast<int32_t>(e.state.size())},
        {e.text.data(), SQLDIAG_MESSAGE_TEXT, CTYPE_CHAR, static_cast<int32_t>(e.text.size())},
        {},
    };
    sqli_diag_get(nullptr, items, number);
    return e;
}

// What the runtime recorded, read before any callback can run another call over it. The runtime lists an
// error's ISAM error as an exception of its own; it becomes the ISAM event that follows the error.
std::vector<PendingEvent> runtimeEvents()
{
    std::vector<PendingEvent> events;
    // A call that neither failed nor warned recorded nothing to raise. Reading the diagnostics writes their
    // texts from the message files, far dearer than a statement's run, so a call that went well skips it.
    if (sqlca.sqlcode >= 0 && sqlca.sqlwarn.sqlwarn0 != 'W')
        return events;
    const int isam = sqlca.sqlerrd[1];
    int count = 0;
    sqldiag_item statement[] = {{&count, SQLDIAG_NUMBER, CTYPE_INT, sizeof count}, {}};
    sqli_diag_get(nullptr, statement, -1);
    bool errorSeen = false;
    for (int number = 1; number <= count; ++number) {
        Exception e = exceptionOf(number);
        if (e.sqlcode < 0 && errorSeen && e.sqlcode == isam)
            continue;
        if (e.sqlcode < 0) {
            events.push_back(errorEvent(e.state.data(), e.sqlcode, trimmed(e.text.data())));
            if (isam != 0 && !errorSeen)
                events.push_back(isamEvent(e.state.data(), isam));
            errorSeen = true;
        } else if (std::strncmp(e.state.data(), "01", 2) == 0) {
            events.push_back({MI_EVENT_WARNING, MI_LEVEL_WARNING, messageOf('W', e.state.data(), trimmed(e.text.data()))});
        }
    }
    // An error the diagnostics do not hold is still an error.
    if (!errorSeen && sqlca.sqlcode < 0) {
        events.push_back(errorEvent(SQLSTATE, sqlca.sqlcode, textOf(sqlca.sqlcode, sqlca.sqlerrm)));
        if (isam != 0)
            events.push_back(isamEvent(SQLSTATE, isam));
    }
    return events;
}

} // namespace

namespace miapi {

bool raiseRuntimeOutcome(mi_connection *conn)
{
    bool error = false;
    for (const PendingEvent &event : runtimeEvents()) {
        error = error || event.type == MI_EVENT_ERROR;
        raise(conn, event);
    }
    return error;
}

void raiseError(mi_connection *conn, int number, const char *param)
{
    raise(conn, errorEvent(kOwnState, number, textOf(number, param)));
}

void raiseTransaction(mi_connection *conn, int state)
{
    mi_xact_desc data{state};
    dispatch(conn, MI_EVENT_XACT_STATE, &data);
}

void dropCallbacks(const mi_connection *conn)
{
    auto &all = registrations();
    all.erase(std::remove_if(all.begin(), all.end(), [conn](const auto &r) { return r->conn == conn; }), all.end());
}

} // namespace miapi

extern "C" {

void *mi_register_callback(mi_connection *conn, mi_event_type event, MI_CALLBACK_FUNC fn, void *user_data, void *)
{
    if (miapi::failureInjected("mi_register_callback", conn))
        return nullptr;
    if (fn == nullptr) {
        miapi::raiseError(conn, errnum::kClientApiBadArgument, "mi_register_callback");
        return nullptr;
    }
    auto handle = std::make_unique<Registration>(Registration{conn, event, fn, user_data});
    return registrations().emplace_back(std::move(handle)).get();
}

int mi_unregister_callback(mi_connection *conn, mi_event_type, void *handle)
{
    if (miapi::failureInjected("mi_unregister_callback", conn))
        return -1;
    auto &all = registrations();
    auto found = std::find_if(all.begin(), all.end(),
                              [&](const auto &r) { return r.get() == handle && r->conn == conn; });
    if (found == all.end())
        return -1;
    all.erase(found);
    return 0;
}

int mi_error_level(void *event_data)
{
    return event_data != nullptr ? static_cast<const mi_error_desc *>(event_data)->level : -1;
}

int mi_errmsg(void *event_data, char *buffer, int size)
{
    const auto *data = static_cast<const mi_error_desc *>(event_data);
    if (data == nullptr || buffer == nullptr || size < 1)
        return -1;
    const char *message = data->message != nullptr ? data->message : "";
    const size_t n = strnlen(message, static_cast<size_t>(size - 1));
    std::memcpy(buffer, message, n);
    buffer[n] = '\0';
    return 0;
}

int tsn_mi_raise_event(mi_connection *conn, mi_event_type event, void *data)
{
    return dispatch(conn, event, data);
}

int mi_xact_state(void *event_data)
{
    return event_data != nullptr ? static_cast<const mi_xact_desc *>(event_data)->state : -1;
}

} // extern "C"
