// Callback registrations and the events raised to them (see events.h and miapi.h).
#include "platform/miapi/events.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "errnums.h"
#include "platform/miapi/failpoint.h"
#include "sqlca.h"
#include "sqldiag.h"
#include "sqli/diag.h"
#include "sqltypes.h"

struct mi_callback_handle {
    mi_connection *conn;
    mi_event_type event;
    mi_callback_func fn;
    void *user;
};

namespace {

// Event data begins with a tag, so that the readers refuse data of another kind.
constexpr uint32_t kErrorTag = 0x6d694572;
constexpr uint32_t kXactTag = 0x6d695874;
// The SQLSTATE of the library's own errors: the class of errors particular to this product.
constexpr char kOwnState[] = "IX000";

struct ErrorData {
    uint32_t tag = kErrorTag;
    int level = MI_LEVEL_ERROR;
    std::string message;
};

struct XactData {
    uint32_t tag = kXactTag;
    int state = MI_XACT_BEGIN;
};

struct PendingEvent {
    mi_event_type type;
    ErrorData data;
};

// In order of registration.
std::vector<std::unique_ptr<mi_callback_handle>> &registrations()
{
    static std::vector<std::unique_ptr<mi_callback_handle>> all;
    return all;
}

bool registered(const mi_callback_handle *handle)
{
    const auto &all = registrations();
    return std::any_of(all.begin(), all.end(), [handle](const auto &r) { return r.get() == handle; });
}

// The callbacks that get an event of conn, in the order they are offered it: the connection's own, then
// those of every connection, each group newest first.
std::vector<mi_callback_handle *> audience(const mi_connection *conn, mi_event_type event)
{
    std::vector<mi_callback_handle *> picked;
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

void dispatch(mi_connection *conn, mi_event_type event, void *data)
{
    std::vector<mi_callback_func> called;
    for (mi_callback_handle *handle : audience(conn, event)) {
        // A callback may unregister others, or itself, while the event is under way.
        if (!registered(handle))
            continue;
        if (std::find(called.begin(), called.end(), handle->fn) != called.end())
            continue;
        called.push_back(handle->fn);
        if (handle->fn(event, conn, data, handle->user) == MI_CB_HANDLED)
            return;
    }
}

std::string messageOf(char kind, const char *state, const std::string &rest)
{
    std::string message(1, kind);
    message.append(state, strnlen(state, 5));
    message.resize(6, ' ');
    return message + " " + rest;
}

std::string textOf(int number, const char *param)
{
    std::array<char, SQ_ERRMSG_MAX + 1> text{};
    geterrmsg(number, text.data(), param);
    std::string result = text.data();
    while (!result.empty() && (result.back() == '\n' || result.back() == ' '))
        result.pop_back();
    return result;
}

PendingEvent errorEvent(const char *state, int number, const std::string &text)
{
    return {MI_EVENT_ERROR, {kErrorTag, MI_LEVEL_ERROR, messageOf('X', state, std::to_string(number) + ": " + text)}};
}

PendingEvent isamEvent(const char *state, int isam)
{
    return {MI_EVENT_ERROR,
            {kErrorTag, MI_LEVEL_ERROR,
             messageOf('X', state, "ISAM error " + std::to_string(isam) + ": " + textOf(isam, nullptr))}};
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

// What the runtime recorded, read before any callback can run another call over it.
std::vector<PendingEvent> runtimeEvents()
{
    std::vector<PendingEvent> events;
    const int isam = sqlca.sqlerrd[1];
    int count = 0;
    sqldiag_item statement[] = {{&count, SQLDIAG_NUMBER, CTYPE_INT, sizeof count}, {}};
    sqli_diag_get(nullptr, statement, -1);
    bool isamRaised = false;
    for (int number = 1; number <= count; ++number) {
        Exception e = exceptionOf(number);
        if (e.sqlcode < 0) {
            events.push_back(errorEvent(e.state.data(), e.sqlcode, e.text.data()));
            if (isam != 0 && !isamRaised)
                events.push_back(isamEvent(e.state.data(), isam));
            isamRaised = true;
        } else if (std::strncmp(e.state.data(), "01", 2) == 0) {
            events.push_back({MI_EVENT_WARNING,
                               {kErrorTag, MI_LEVEL_WARNING, messageOf('W', e.state.data(), e.text.data())}});
        }
    }
    // An error the diagnostics do not hold is still an error.
    if (!isamRaised && sqlca.sqlcode < 0) {
        events.push_back(errorEvent(SQLSTATE, sqlca.sqlcode, textOf(sqlca.sqlcode, sqlca.sqlerrm)));
        if (isam != 0)
            events.push_back(isamEvent(SQLSTATE, isam));
    }
    return events;
}

template <typename Data>
const Data *dataOf(void *event_data, uint32_t tag)
{
    uint32_t found = 0;
    if (event_data == nullptr)
        return nullptr;
    std::memcpy(&found, event_data, sizeof found);
    if (found != tag)
        return nullptr;
    return static_cast<const Data *>(event_data);
}

} // namespace

namespace miapi {

bool raiseRuntimeOutcome(mi_connection *conn)
{
    bool error = false;
    for (PendingEvent &event : runtimeEvents()) {
        error = error || event.type == MI_EVENT_ERROR;
        dispatch(conn, event.type, &event.data);
    }
    return error;
}

void raiseError(mi_connection *conn, int number, const char *param)
{
    PendingEvent event = errorEvent(kOwnState, number, textOf(number, param));
    dispatch(conn, event.type, &event.data);
}

void raiseTransaction(mi_connection *conn, int state)
{
    XactData data;
    data.state = state;
    dispatch(conn, MI_EVENT_XACT_STATE, &data);
}

void dropCallbacks(const mi_connection *conn)
{
    auto &all = registrations();
    all.erase(std::remove_if(all.begin(), all.end(), [conn](const auto &r) { return r->conn == conn; }), all.end());
}

} // namespace miapi

extern "C" {

mi_callback_handle *mi_register_callback(mi_connection *conn, mi_event_type event, mi_callback_func fn,
                                         void *user_data, void *)
{
    if (miapi::failureInjected("mi_register_callback", conn))
        return nullptr;
    if (fn == nullptr) {
        miapi::raiseError(conn, errnum::kClientApiBadArgument, "mi_register_callback");
        return nullptr;
    }
    auto handle = std::make_unique<mi_callback_handle>(mi_callback_handle{conn, event, fn, user_data});
    return registrations().emplace_back(std::move(handle)).get();
}

int mi_unregister_callback(mi_connection *conn, mi_event_type, mi_callback_handle *handle)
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
    const ErrorData *data = dataOf<ErrorData>(event_data, kErrorTag);
    return data != nullptr ? data->level : -1;
}

int mi_errmsg(void *event_data, char *buffer, int size)
{
    const ErrorData *data = dataOf<ErrorData>(event_data, kErrorTag);
    if (data == nullptr || buffer == nullptr || size < 1)
        return -1;
    const size_t n = std::min(data->message.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, data->message.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

int mi_xact_state(void *event_data)
{
    const XactData *data = dataOf<XactData>(event_data, kXactTag);
    return data != nullptr ? data->state : -1;
}

} // extern "C"
