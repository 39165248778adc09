// itlargeobj.h: smart large objects. ITLargeObjectManager opens, reads, writes, seeks, sizes, truncates,
// creates and closes one large object through the client API; a large-object value (a BLOB or CLOB
// column's datum, the client API's mi_lo handle) answers the ITLargeObject and ITErrorInfo interfaces,
// which reach a manager of its own.
#ifndef TSN_IT_LARGEOBJ_H
#define TSN_IT_LARGEOBJ_H

#include "itconnection.h"
#include "itessential.h"
#include "iterrmgr.h"
#include "itint8.h"
#include "itstring.h"
#include "mi.h"

// Identifier of the error interface of large-object values (it has no named constant of its own).
// ITLargeObjectIID is in itessential.h.

// The contents of a large-object value (ITLargeObjectIID).
class ITLargeObject : public ITEssential {
public:
    virtual const mi_lo *Handle() = 0;
    virtual int SetHandle(const mi_lo *handle, int flags) = 0;
    virtual int Read(char *buffer, int length) = 0;
    virtual int Write(const char *buffer, int length) = 0;
    virtual ITInt8 Seek(ITInt8 offset, int whence) = 0;
    virtual ITInt8 Size() = 0;
    virtual int SetSize(ITInt8 size) = 0;

protected:
    ~ITLargeObject() = default;
};

// The error state the last large-object operation of a value left (identifier 11).
class ITErrorInfo : public ITEssential {
public:
    virtual int Error() = 0;
    virtual const ITString &SqlState() = 0;
    virtual const ITString &ErrorText() = 0;
    virtual int IsamError() = 0;
    virtual const ITString &IsamErrorText() = 0;

protected:
    ~ITErrorInfo() = default;
};

class ITLargeObjectManager : public ITErrorManager {
public:
    explicit ITLargeObjectManager(const ITConnection &connection);
    ~ITLargeObjectManager() override;

    // The client API's counts of bytes, or -1.
    int Read(char *buffer, int length);
    int Write(const char *buffer, int length);
    // Do nothing and answer 0.
    int Read(char *buffer, int length, ITCallbackResult (*callback)(const ITErrorManager &, void *, long),
             void *userData);
    int Write(const char *buffer, int length, ITCallbackResult (*callback)(const ITErrorManager &, void *, long),
              void *userData);
    // The new position, the size, or ITInt8(-1).
    ITInt8 Seek(ITInt8 offset, int whence);
    ITInt8 Size();
    int SetSize(ITInt8 size);
    const mi_lo *Handle();
    // Takes the handle (or its text form) and opens its object with the access flags: 1 or 0.
    int SetHandle(const mi_lo *handle, int flags);
    const ITString &HandleText();
    int SetHandleText(const ITString &text, int flags);
    // Makes a new object (with the default or the given create settings) and leaves it open.
    int CreateLO(int flags);
    int CreateLO(tsn_lo_create_spec_s *spec, int flags);
    int Close();
};

#endif // TSN_IT_LARGEOBJ_H
