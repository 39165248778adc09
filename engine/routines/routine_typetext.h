/*
 * The types of a routine's parameters and results as the routine catalog (tsn_routine) keeps them: one
 * item per type, blank-separated, "code:length", and for a SET, MULTISET, LIST or ROW type a third part,
 * its declaration (colltype.h) with each blank and '%' written as %20 and %25. Rows written before
 * collection types were kept read alike.
 */
#ifndef TSN_ENGINE_ROUTINE_TYPETEXT_H
#define TSN_ENGINE_ROUTINE_TYPETEXT_H

#include <string>
#include <string_view>
#include <vector>

#include "engine/sqlcore.h"

namespace tsn::engine {

std::string routineTypesText(const std::vector<ColumnType> &types);
std::vector<ColumnType> routineTypesOf(std::string_view text);

} // namespace tsn::engine

#endif // TSN_ENGINE_ROUTINE_TYPETEXT_H
