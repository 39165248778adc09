/* mi.h: the client API under the C++ object interface: connections as opaque handles, the callbacks
 * that receive a connection's events, the error descriptor those events carry, and one pointer of user
 * data per connection. Callable from C.
 *
 * Events: MI_EVENT_ERROR and MI_EVENT_WARNING carry an error descriptor (mi_error_level, mi_errmsg);
 * MI_EVENT_XACT_STATE reports a change of the server's transaction state. A callback registered for
 * MI_EVENT_ALL receives every event; one registered with a null connection receives the events of every
 * connection.
 */
#ifndef TSN_MI_H
#define TSN_MI_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mi_connection mi_connection;

typedef int mi_event_type;
enum {
    MI_EVENT_ALL = -1,
    MI_EVENT_ERROR = 0,
    MI_EVENT_WARNING = 4,
    MI_EVENT_XACT_STATE = 5
};

/* A callback: the event, its connection (null for an event of no connection), the event's data and the
 * user data given at registration. It answers 1 when it handled the event, else 0. */
typedef int (*MI_CALLBACK_FUNC)(mi_event_type event, mi_connection *conn, void *data, void *user);

/* Registers fn for event (MI_EVENT_ALL: every event) on conn (null: every connection); the handle for
 * mi_unregister_callback, or null when the registration cannot be kept. The last argument is unused. */
void *mi_register_callback(mi_connection *conn, mi_event_type event, MI_CALLBACK_FUNC fn, void *user,
                           void *reserved);
/* Removes a registration made on the same connection; 0, or -1 when the handle is not registered there. */
int mi_unregister_callback(mi_connection *conn, mi_event_type event, void *handle);

/* The level of an error event's descriptor; -1 for a null descriptor. */
int mi_error_level(void *event_data);
/* Copies the descriptor's message into buffer, at most size - 1 bytes and a NUL; 0, or -1 for a null
 * descriptor or buffer or a size below 1. */
int mi_errmsg(void *event_data, char *buffer, int size);

/* The one pointer of user data of a connection. Each answers 0, or -1 for a null connection. */
int mi_set_connection_user_data(mi_connection *conn, void *data);
int mi_get_connection_user_data(mi_connection *conn, void **data);

#ifdef __cplusplus
}
#endif

#endif /* TSN_MI_H */
