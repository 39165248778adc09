/*
 * The parameter values of a prepared statement as the runtime takes them: one host item per value, its
 * host type chosen by the type text the caller names, the value's bytes pointed at (characters copied,
 * since the runtime reads them NUL-terminated).
 */
#ifndef TSN_PLATFORM_MIAPI_PARAMS_H
#define TSN_PLATFORM_MIAPI_PARAMS_H

#include <cstdint>
#include <string>
#include <vector>

#include "mi.h"
#include "sqlda.h"

namespace miapi {

// The host items of one call, valid while the object and the caller's values live.
struct ParamItems {
    std::vector<sqlvar_struct> items;
    std::vector<int16_t> indicators;
    std::vector<std::string> texts; // copies of character values
    sqlda list{};

    // Builds the items of count values (see mi_exec_prepared_statement): true, or false with the
    // reason in `refusal` (the caller raises it) when a value or its type cannot be taken.
    bool build(int binary, int count, MI_DATUM *values, const int *lengths, const int *nulls, char **types);
    // The list for the runtime: NULL when there are no values.
    sqlda *in() { return items.empty() ? nullptr : &list; }
    std::string refusal;
};

} // namespace miapi

#endif
