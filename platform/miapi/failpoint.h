/*
 * The test seam of the client API: a test arms the next call of an mi_ function to fail, so that the
 * failure paths of its callers can be reached without a server that misbehaves.
 */
#ifndef TSN_PLATFORM_MIAPI_FAILPOINT_H
#define TSN_PLATFORM_MIAPI_FAILPOINT_H

#include "miapi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The next call of the function named function (for example "mi_open") fails with its failure result
 * before it does anything; with code not 0 it first raises that error number as an error event. Arming a
 * function again replaces its earlier arming. */
void tsn_mi_fail_next(const char *function, int code);
/* Disarms every armed function. */
void tsn_mi_fail_reset(void);

#ifdef __cplusplus
}

namespace miapi {
// Called first by each entry point: true when the call was armed to fail (the arming is used up and its
// error raised on conn).
bool failureInjected(const char *function, mi_connection *conn);
} // namespace miapi
#endif

#endif
