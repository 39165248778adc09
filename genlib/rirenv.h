/* Single-byte stand-in for the locale environment until the full data-type library lands.
 *
 * rirenv.h: the locale environment of the client (RirEnv), its initialisation check and the code-set
 * conversion services. The declarations live in the OS layer's oslib/localeenv.h, which the OS layer
 * calls through; this library defines them. The stand-in keeps one default environment with a
 * single-byte locale and no conversions (every descriptor absent, so every conversion is a plain copy);
 * the real library replaces it behind the same names and fields.
 */
#ifndef TSN_GENLIB_RIRENV_H
#define TSN_GENLIB_RIRENV_H

#include "oslib/localeenv.h"

#endif /* TSN_GENLIB_RIRENV_H */
