/*
 * The variable-length datum of the client API: a length and bytes that the datum owns (made by mi_new_var
 * or mi_string_to_lvarchar) or borrows (given by mi_set_varptr, or a character column of a row).
 */
#ifndef TSN_PLATFORM_MIAPI_VARDATA_H
#define TSN_PLATFORM_MIAPI_VARDATA_H

#include "mi.h"

struct mi_lvarchar {
    int length;
    char *data;
    bool owned; // data was allocated here and goes with the datum
};

#endif
