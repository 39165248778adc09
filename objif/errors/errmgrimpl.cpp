// The error manager's implementation: the record of the last error, warning and ISAM error, the
// callbacks of its handles, the chain of operations running on a connection, and the errors the
// interface raises itself from the message files.
#include "objif/errors/errmgrimpl.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "errnums.h"
#include "msgfile.h"

namespace {

// Client-API messages are read into a buffer of this size, the last byte kept for the terminator.
constexpr int kClientMessageSize = 400;
// A message format and the text made from it.
constexpr int kFormatSize = 127;
constexpr int kOwnTextSize = 512;

// The numbers whose message takes arguments, and how many texts (const char *) each takes. The
// message file's text never decides how many arguments are read: a text with more conversions than
// its number takes, or one that was edited, would otherwise read arguments nobody passed.
struct MessageArguments {
    int number;
    int texts;
};
constexpr MessageArguments kMessageArguments[] = {
    {errnum::kObjDataLength, 1},
};
constexpr int kMostArguments = 1;

int argumentCountOf(int number)
{
    for (const MessageArguments &m : kMessageArguments)
        if (m.number == number)
            return m.texts;
    return 0;
}

// Fills format into text: "%%" is a percent sign, and every other conversion (its flags, width,
// precision and length included) becomes the next of the given texts, or nothing when none is left.
void fillMessage(const char *format, const char *const *args, int argCount, char *text, size_t size)
{
    size_t out = 0;
    int next = 0;
    auto put = [&](char c) {
        if (out + 1 < size)
            text[out++] = c;
    };
    for (const char *p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            put(*p);
            continue;
        }
        if (p[1] == '%') {
            put('%');
            ++p;
            continue;
        }
        ++p;
        while (*p != '\0' && std::strchr("-+ #0123456789.*hlLqjzt", *p) != nullptr)
            ++p;
        const char *arg = next < argCount ? args[next++] : nullptr;
        for (const char *a = arg != nullptr ? arg : ""; *a != '\0'; ++a)
            put(*a);
        if (*p == '\0')
            break;
    }
    text[out] = '\0';
}

// A text that was ever set becomes empty; a never-set (null) one stays null.
void emptyIfSet(ITString &text)
{
    if (text.Size() > 0)
        text = "";
}

} // namespace

ITErrorManagerImpl::ITErrorManagerImpl() = default;

ITErrorManagerImpl::~ITErrorManagerImpl()
{
    while (callbacks != nullptr) {
        CallbackNode *next = callbacks->next;
        delete callbacks;
        callbacks = next;
    }
}

int ITErrorManagerImpl::AddCallBack(ITErrorManager *owner, ITErrorCallback fn, void *user)
{
    callbacks = new CallbackNode{owner, fn, user, callbacks};
    return 1;
}

int ITErrorManagerImpl::DelCallBack(ITErrorCallback fn, void *user)
{
    for (CallbackNode **link = &callbacks; *link != nullptr; link = &(*link)->next) {
        if ((*link)->fn == fn && (*link)->user == user) {
            CallbackNode *gone = *link;
            *link = gone->next;
            delete gone;
            return 1;
        }
    }
    return 0;
}

int ITErrorManagerImpl::DelCallBack(ITErrorManager *owner)
{
    int removed = 0;
    for (CallbackNode **link = &callbacks; *link != nullptr;) {
        if ((*link)->owner == owner) {
            CallbackNode *gone = *link;
            *link = gone->next;
            delete gone;
            removed = 1;
        } else {
            link = &(*link)->next;
        }
    }
    return removed;
}

int ITErrorManagerImpl::AddErrorManager(ITErrorManagerImpl *connection)
{
    return connection->ChainErrorManager(this, 0);
}

int ITErrorManagerImpl::RemoveErrorManager(ITErrorManagerImpl *connection)
{
    return connection->UnchainErrorManager(this);
}

int ITErrorManagerImpl::ChainErrorManager(ITErrorManagerImpl *other, int)
{
    // Chaining this object to itself would make the chain a loop that every walk follows forever.
    if (other == nullptr || other == this)
        return 0;
    for (ITErrorManagerImpl *m = chain; m != nullptr; m = m->chain)
        if (m == other)
            return 1;
    // A manager that leads a chain of its own, or stands in another one, would lose its followers.
    if (other->chain != nullptr)
        return 0;
    other->chain = chain;
    chain = other;
    ClearError();
    return 1;
}

int ITErrorManagerImpl::UnchainErrorManager(ITErrorManagerImpl *other)
{
    for (ITErrorManagerImpl **link = &chain; *link != nullptr; link = &(*link)->chain) {
        if (*link == other) {
            *link = other->chain;
            other->chain = nullptr;
            return 1;
        }
    }
    return 0;
}

ITCallbackResult ITErrorManagerImpl::OfferToChain(int event, void *data)
{
    for (ITErrorManagerImpl *m = chain; m != nullptr;) {
        // An operation may leave the chain while it handles the event.
        ITErrorManagerImpl *next = m->chain;
        if (m->GotEvent(event, data) == 1)
            return 1;
        m = next;
    }
    return 0;
}

const ITString &ITErrorManagerImpl::SqlState()
{
    if (sqlState.Size() > 0)
        return sqlState;
    // Characters 2 to 6 of the text: its five-character SQLSTATE after the leading mark.
    auto stateOf = [](const ITString &text) {
        char state[6] = {};
        std::strncpy(state, text.Data() + 1, 5);
        return ITString(state);
    };
    if (Error()) {
        if (errorText.Data()[0] == 'X')
            sqlState = stateOf(errorText);
    } else if (Warn()) {
        sqlState = stateOf(warningText);
    }
    return sqlState;
}

int ITErrorManagerImpl::Error() const
{
    return errorText.Length() > 0 ? 1 : 0;
}

int ITErrorManagerImpl::Warn() const
{
    return warningText.Length() > 0 ? 1 : 0;
}

int ITErrorManagerImpl::IsamError() const
{
    return isamErrorText.Length() > 0 ? 1 : 0;
}

void ITErrorManagerImpl::ClearError()
{
    level = 0;
    emptyIfSet(errorText);
    emptyIfSet(sqlState);
    emptyIfSet(warningText);
    emptyIfSet(isamErrorText);
}

void ITErrorManagerImpl::RecordClientEvent(void *data)
{
    level = mi_error_level(data);
    char message[kClientMessageSize] = {};
    mi_errmsg(data, message, kClientMessageSize - 1);
    message[kClientMessageSize - 1] = '\0';
    if (message[0] == 'W' || message[0] == 'S')
        warningText = message;
    else if (std::strstr(message, "ISAM") != nullptr)
        isamErrorText = message;
    else
        errorText = message;
    // The SQLSTATE belongs to the texts it was derived from; a new text derives it again.
    emptyIfSet(sqlState);
}

ITCallbackResult ITErrorManagerImpl::CallCallbacks()
{
    // A callback may register or remove callbacks (or destroy a handle); the walk follows the list as
    // it stood when the event arrived.
    std::vector<CallbackNode> walk;
    for (const CallbackNode *n = callbacks; n != nullptr; n = n->next)
        walk.push_back(*n);
    for (const CallbackNode &n : walk) {
        if (n.fn(*n.owner, n.user, level) == 1) {
            ClearError();
            return 1;
        }
    }
    return 0;
}

ITCallbackResult ITErrorManagerImpl::GotEvent(int event, void *data)
{
    if (active == 0)
        return 0;
    if (event == MI_EVENT_ERROR || event == MI_EVENT_WARNING) {
        RecordClientEvent(data);
    } else if (event == kOwnErrorEvent) {
        errorText = static_cast<const char *>(data);
        emptyIfSet(sqlState);
    }
    return CallCallbacks();
}

int ITErrorManagerImpl::DispatchErrorText(const ITString &text)
{
    const int wasActive = active;
    active = 1;
    const ITCallbackResult result = GotEvent(kOwnErrorEvent, const_cast<char *>(text.Data()));
    active = wasActive;
    return result;
}

int ITErrorManagerImpl::DispatchError(int number, va_list args)
{
    char format[kFormatSize];
    int length = 0;
    char text[kOwnTextSize];
    const char *arguments[kMostArguments] = {};
    const int count = argumentCountOf(number);
    for (int i = 0; i < count; ++i)
        arguments[i] = va_arg(args, const char *);
    const int found = rgetlmsg(number, format, kFormatSize, &length);
    if (found < 0)
        std::snprintf(text, sizeof text, "Error %d getting message for error %d from the message file", found,
                      number);
    else
        fillMessage(format, arguments, count, text, sizeof text);
    return DispatchErrorText(ITString(text));
}

int ITErrorManagerImpl::ErrorManagerLIBMICallBack(mi_event_type event, mi_connection *conn, void *data, void *user)
{
    void *target = nullptr;
    if (conn == nullptr || mi_get_connection_user_data(conn, &target) != 0 || target == nullptr)
        target = user;
    if (target == nullptr)
        return MI_CB_CONTINUE;
    return static_cast<ITErrorManagerImpl *>(target)->GotEvent(event, data) == 1 ? MI_CB_HANDLED : MI_CB_CONTINUE;
}
