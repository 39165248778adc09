/* mi_events.h: what the client API's own code shares about events (incl/mi.h has the public calls): the
 * error descriptor that error and warning events carry, and the raising of an event to the callbacks
 * registered for it.
 */
#ifndef TSN_PLATFORM_MI_EVENTS_H
#define TSN_PLATFORM_MI_EVENTS_H

#include "mi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The data of MI_EVENT_ERROR and MI_EVENT_WARNING: the level and the message (a warning's message
 * begins with 'W', an error's with 'X' and its SQLSTATE when it has one). */
typedef struct mi_error_desc {
    int level;
    const char *message;
} mi_error_desc;

/* Offers the event to every callback registered for it on conn or on every connection, newest
 * registration first; each of them is called. 1 when one of them answered 1, else 0. */
int tsn_mi_raise_event(mi_connection *conn, mi_event_type event, void *data);

/* Forgets the connection's user data and the registrations made on it; for a connection that ends. */
void tsn_mi_forget_connection(mi_connection *conn);

#ifdef __cplusplus
}
#endif

#endif /* TSN_PLATFORM_MI_EVENTS_H */
