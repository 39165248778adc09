/*
 * The library's own call on save sets for the C++ interface above it: not part of the client API that
 * programs see, so that mi.h declares only what a program may call.
 */
#ifndef TSN_PLATFORM_MIAPI_SAVESETS_H
#define TSN_PLATFORM_MIAPI_SAVESETS_H

#include "mi.h"

extern "C" {

/* A holder done with a copy that is a statement's fetched row (taken in whole by mi_save_set_insert) lets
 * that statement's next fetch write over it in place; the set keeps holding it, now with the next row.
 * 0, or -1 when copy is no such row (the next fetch then goes into a row of its own as usual). */
int tsn_mi_save_set_refetch(mi_row *copy);

} // extern "C"

#endif
