/*
 * blankstr.cpp: the blank-string test, by the OS layer's character classes.
 */
#include "genlib/control/gentcb.h"

#include "oslib/locale/charclass.h"

extern "C" {

int strisblank(const char *s)
{
    for (; *s != '\0'; ++s) {
        if (!qzisspace(*s))
            return 0;
    }
    return 1;
}

} // extern "C"
