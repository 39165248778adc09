// iterrmgr.h: error managers. Every handle whose object talks to the server or can fail in a way the
// application must hear of is an ITErrorManager: it keeps the texts of the last error, warning and ISAM
// error with the SQLSTATE, and calls the callbacks that the application registered through its handles,
// newest first, until one answers that it handled the event. Nothing is thrown.
#ifndef TSN_IT_ERRMGR_H
#define TSN_IT_ERRMGR_H

#include "itobject.h"
#include "itstring.h"

class ITConnection;
class ITErrorManager;

// 1: the callback handled the event, which ends the walk and clears the error state; 0: not handled.
typedef int ITCallbackResult;
typedef ITCallbackResult (*ITErrorCallback)(const ITErrorManager &owner, void *userData, long level);

class ITErrorManager : public ITObject {
public:
    // Wraps an implementation that the caller made, taking over its creation reference.
    explicit ITErrorManager(ITImpl *impl);
    // A handle without an implementation.
    explicit ITErrorManager(const ITConnection &);
    ITErrorManager(const ITErrorManager &other);
    // Leaving an implementation removes the callbacks registered through this handle from it.
    ITErrorManager &operator=(const ITErrorManager &other);
    ~ITErrorManager() override;

    // Raises an error of the interface itself: a text, or a message number with its arguments.
    int DispatchErrorText(const ITString &text) const;
    int DispatchError(int code, ...) const;
    // m's object joins (once) or leaves the chain of operations that this object offers events to first.
    int AddErrorManager(ITErrorManager *m) const;
    int RemoveErrorManager(ITErrorManager *m) const;
    int AddCallback(ITErrorCallback fn, void *userData);
    int DelCallback(ITErrorCallback fn, void *userData);

    const ITString &ErrorText() const;
    const ITString &IsamErrorText() const;
    const ITString &WarningText() const;
    const ITString &SqlState() const;
    int Error() const;
    int IsamError() const;
    int Warn() const;

private:
    void DropOwnCallbacks();
};

#endif // TSN_IT_ERRMGR_H
