// later_services.cpp - entry points that stand between layers.
//
// The SQL part's session half is the session layer's record; its size comes from there.

#include "asf/al/alcs.h"

extern "C" int32_t slSQIpartSize(void);
extern "C" int32_t slPartSize(void) { return slSQIpartSize(); }
