/*
 * The parameter values of a prepared statement as the runtime takes them: one host item per value, its
 * host type chosen by the type text the caller names, the value's bytes pointed at (characters copied,
 * since the runtime reads them NUL-terminated; a row made into the ROW value the runtime sends).
 */
#ifndef TSN_PLATFORM_MIAPI_PARAMS_H
#define TSN_PLATFORM_MIAPI_PARAMS_H

#include <cstdint>
#include <string>
#include <vector>

#include "collection.h"
#include "mi.h"
#include "sqlda.h"

namespace miapi {

// The host items of one call, valid while the object and the caller's values live.
struct ParamItems {
    std::vector<sqlvar_struct> items;
    std::vector<int16_t> indicators;
    std::vector<std::string> texts; // copies of character values
    std::vector<coll_t> rowValues;  // the ROW value made of each row value, owned
    sqlda list{};

    ParamItems() = default;
    ParamItems(const ParamItems &) = delete;
    ParamItems &operator=(const ParamItems &) = delete;
    ~ParamItems() { freeRowValues(); }

    // Builds the items of count values (see mi_exec_prepared_statement) for a statement on conn: true, or
    // false with the reason in `refusal` (the caller raises it) when a value or its type cannot be taken.
    // A collection comes as an mi_collection under its type text ("set(integer not null)", MULTISET,
    // LIST), a row as an mi_row under its "row(...)" text.
    bool build(mi_connection *conn, int binary, int count, MI_DATUM *values, const int *lengths, const int *nulls,
               char **types);
    // The list for the runtime: NULL when there are no values.
    sqlda *in() { return items.empty() ? nullptr : &list; }
    std::string refusal;
    int refusalError = 0; // the error number to raise with the refusal

private:
    void freeRowValues();
    // Makes row, a row of the type typeText names, the ROW value item points at: false with the refusal.
    bool takeRow(mi_connection *conn, const char *typeText, mi_row *row, sqlvar_struct &item);
};

} // namespace miapi

#endif
