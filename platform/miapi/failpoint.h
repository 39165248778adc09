/*
 * The test seam of the client API: a test arms the next call of an mi_ function to fail, so that the
 * failure paths of its callers can be reached without a server that misbehaves, or raises an event of
 * its own making. The layouts of the event data are here, for such tests.
 */
#ifndef TSN_PLATFORM_MIAPI_FAILPOINT_H
#define TSN_PLATFORM_MIAPI_FAILPOINT_H

#include "mi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The next call of the function named function (for example "mi_open") fails with its failure result
 * before it does anything; with code not 0 it first raises that error number as an error event. Arming a
 * function again replaces its earlier arming. */
void tsn_mi_fail_next(const char *function, int code);
/* Disarms every armed function. */
void tsn_mi_fail_reset(void);

/* The data of the error and warning events. */
typedef struct mi_error_desc {
    int level;           /* MI_LEVEL_* */
    const char *message; /* see mi_errmsg */
} mi_error_desc;
/* The data of the transaction event. */
typedef struct mi_xact_desc {
    int state; /* MI_XACT_* */
} mi_xact_desc;

/* Raises an event with its data as the library raises its own: 1 when a callback handled it, else 0. */
int tsn_mi_raise_event(mi_connection *conn, mi_event_type event, void *data);

#ifdef __cplusplus
}

namespace miapi {
// Set while any function is armed: every entry point asks, so the usual case (nothing armed) is one load.
extern bool g_anyArmed;
// Looks the function up among the armed ones (failureInjected's slow half).
bool armedToFail(const char *function, mi_connection *conn);
// Called first by each entry point: true when the call was armed to fail (the arming is used up and its
// error raised on conn).
inline bool failureInjected(const char *function, mi_connection *conn)
{
    return g_anyArmed && armedToFail(function, conn);
}
} // namespace miapi
#endif

#endif
