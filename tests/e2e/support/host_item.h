/*
 * The host-variable item the end-to-end programs hand to the runtime's statement, PUT and FETCH calls,
 * as generated code builds them. Header-only, for the test program and for runtime_client alike.
 */
#ifndef TSN_TESTS_E2E_SUPPORT_HOST_ITEM_H
#define TSN_TESTS_E2E_SUPPORT_HOST_ITEM_H

#include <cstdint>

#include "sqlda.h"

namespace e2e {

// A host-variable item of C host type ctype over data of length bytes, with an optional indicator.
inline sqlvar_struct hostItem(int ctype, void *data, int length, int16_t *indicator = nullptr)
{
    sqlvar_struct item{};
    item.sqltype = static_cast<int16_t>(ctype);
    item.sqllen = length;
    item.sqldata = static_cast<char *>(data);
    item.sqlind = indicator;
    return item;
}

} // namespace e2e

#endif // TSN_TESTS_E2E_SUPPORT_HOST_ITEM_H
