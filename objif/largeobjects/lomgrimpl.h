// lomgrimpl.h: ITLargeObjectManagerImpl, the implementation behind ITLargeObjectManager and behind each
// large-object value: one client-API handle, the descriptor of its open object and the size last learnt.
// It uses the connection's client-API connection for single calls without borrowing it, so an object is
// used while a query holds the lent connection.
#ifndef TSN_OBJIF_LOMGRIMPL_H
#define TSN_OBJIF_LOMGRIMPL_H

#include "objif/errors/errmgrimpl.h"
#include "objif/public/itconnection.h"
#include "objif/public/itint8.h"
#include "objif/public/itlargeobj.h"

class ITLargeObjectManagerImpl : public ITErrorManagerImpl {
public:
    explicit ITLargeObjectManagerImpl(const ITConnection &connection);
    ~ITLargeObjectManagerImpl() override;

    // Events 0, 4 and -2 go to the base; others are not taken.
    ITCallbackResult GotEvent(int event, void *data) override;

    int Open(int flags);
    int Close();
    int Read(char *buffer, int length);
    int Write(const char *buffer, int length);
    ITInt8 Seek(ITInt8 offset, int whence);
    ITInt8 Size();
    int SetSize(ITInt8 size);
    const mi_lo *Handle() const { return &handle; }
    int SetHandle(const mi_lo *given, int flags);
    const ITString &HandleText() const { return handleText; }
    int SetHandleText(const ITString &text, int flags);
    int CreateLO(int flags);
    int CreateLO(tsn_lo_create_spec_s *spec, int flags);

private:
    // The checks before a call on the open object (connection open, an object open, a client-API
    // connection): the client-API connection, or null with the error raised.
    mi_connection *Ready();
    // Raises an error of the interface on this object.
    void Raise(int number, ...);
    // This object joins or leaves the chain of the connection's error manager.
    void Chain();
    void Unchain();
    void TakeHandleText();

    ITConnection connection;
    tsn_int8_t knownSize;
    mi_lo handle{};
    int descriptor = -1;
    ITString handleText;
};

#endif // TSN_OBJIF_LOMGRIMPL_H
