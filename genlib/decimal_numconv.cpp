// The numeric conventions (separators, grouping, sign strings) that the decimal and INT8 text routines
// follow.
//
// TODO: take them from the current locale environment's prepared conventions (DBMONEY or the client
// locale) once that record exists; until then the conventions of the default en_US environment apply.
#include "genlib/decimal_internal.h"

namespace {

constexpr tsn_numconv DefaultConventions = {
    ".", 1, // decimal_point
    ",", 1, // thousands_sep
    {3, 0, 0, 0}, // grouping: threes throughout
    "", 0, // positive_sign
    "-", 1, // negative_sign
};

} // namespace

extern "C" const tsn_numconv *tsn_numeric_conventions(void)
{
    return &DefaultConventions;
}
