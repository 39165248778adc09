// errmgrimpl.h: the implementation object of every error manager (see iterrmgr.h for the handle).
//
// It records the last client-API error event (level and texts), the errors the interface raises itself
// (event -2, a message text), and calls the callbacks registered through its handles. A connection keeps
// a chain of the operations running on it and offers each event to them, newest first, before it takes
// the event itself (OfferToChain); an operation accepts events only while its active flag is set.
//
// Whoever registers ErrorManagerLIBMICallBack with the client API passes the error manager as an
// ITErrorManagerImpl pointer (static_cast<ITErrorManagerImpl *>(this)), never a derived class's pointer:
// the callback gets it back through void *.
#ifndef TSN_OBJIF_ERRMGRIMPL_H
#define TSN_OBJIF_ERRMGRIMPL_H

#include <cstdarg>

#include "mi.h"
#include "objif/public/iterrmgr.h"
#include "objif/public/itimpl.h"
#include "objif/public/itstring.h"

// The event of an error the interface detects itself; its data is the message text.
inline constexpr int kOwnErrorEvent = -2;

class ITErrorManagerImpl : public ITImpl {
public:
    ITErrorManagerImpl();
    ~ITErrorManagerImpl() override;
    // Records the event and calls the callbacks: 1 when one of them handled it (the error state is then
    // cleared), else 0. Ignores everything (0) while the object is not active.
    virtual ITCallbackResult GotEvent(int event, void *data);

    // The newest callback is called first.
    int AddCallBack(ITErrorManager *owner, ITErrorCallback fn, void *user);
    // The first registration (from the newest) of fn with user; 1, or 0 when there is none.
    int DelCallBack(ITErrorCallback fn, void *user);
    // Every registration made through the handle owner; 1 when there was any.
    int DelCallBack(ITErrorManager *owner);

    // This object joins or leaves the chain of the connection's error manager.
    int AddErrorManager(ITErrorManagerImpl *connection);
    int RemoveErrorManager(ITErrorManagerImpl *connection);
    // other goes to the head of this object's chain (once: 1 and no change when it is there already) and
    // this object's error state is cleared. 0 for this object itself or a manager that has a chain link.
    int ChainErrorManager(ITErrorManagerImpl *other, int unused);
    int UnchainErrorManager(ITErrorManagerImpl *other);
    // Offers the event to the chained operations from the head; 1 as soon as one of them takes it.
    ITCallbackResult OfferToChain(int event, void *data);
    ITErrorManagerImpl *Chain() const { return chain; }

    const ITString &ErrorText() const { return errorText; }
    const ITString &WarningText() const { return warningText; }
    const ITString &IsamErrorText() const { return isamErrorText; }
    // The SQLSTATE, derived from the error text ('X' and five characters) or else from the warning text.
    const ITString &SqlState();
    int Error() const;
    int Warn() const;
    int IsamError() const;
    // Level 0; every text that was ever set becomes empty (a never-set one stays null).
    void ClearError();
    long Level() const { return level; }

    // Raises text as an own error on this object (active for the duration).
    int DispatchErrorText(const ITString &text);
    // Raises the message of number (at most 511 bytes). args holds the texts (const char *) that the
    // number's message takes; only that many are read, whatever the message text asks for, and a
    // conversion without a text (or with a null one) is left empty.
    int DispatchError(int number, va_list args);

    int Active() const { return active; }
    void SetActive(int on) { active = on; }

    // The function registered with the client API: the event goes to the connection's user data when the
    // connection has one, else to the registration's user data.
    static int ErrorManagerLIBMICallBack(mi_event_type event, mi_connection *conn, void *data, void *user);

private:
    struct CallbackNode {
        ITErrorManager *owner;
        ITErrorCallback fn;
        void *user;
        CallbackNode *next;
    };

    CallbackNode *callbacks = nullptr;
    int level = 0;
    ITString errorText;
    ITString sqlState;
    ITString warningText;
    ITString isamErrorText;
    ITErrorManagerImpl *chain = nullptr;
    int active = 1;

    void RecordClientEvent(void *data);
    ITCallbackResult CallCallbacks();
};

#endif // TSN_OBJIF_ERRMGRIMPL_H
