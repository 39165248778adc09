/*
 * The host types of the stand-in host language of platform/hostlang (its programs' variables as the
 * non-C variant of the runtime sees them).
 */
#ifndef TSN_PLATFORM_HOSTLANG_TYPES_H
#define TSN_PLATFORM_HOSTLANG_TYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    TSN_HL_TEXT = 200,  /* blank-padded text field, no terminator */
    TSN_HL_FIXED = 205  /* tsn_hl_fixed */
};

/* A fixed-point number: units / 10^scale. */
typedef struct tsn_hl_fixed {
    int64_t units;
    int16_t scale;
} tsn_hl_fixed;

#ifdef __cplusplus
}
#endif

#endif
