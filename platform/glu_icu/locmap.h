// locmap.h: the plug-in's locale map, the file "locmap": which locales and code sets the plug-in serves
// and under which ICU names.
//
// One row a line, fields separated by blanks; '#' starts a comment that runs to the end of the line:
//     locale  <ll_TT>   <ICU locale name>
//     codeset <number>  <ICU converter name>
// A locale spec "ll_TT.<code-set number>[@modifier]" is served when both its ll_TT and its number have a row.
#ifndef TSN_GLU_LOCMAP_H
#define TSN_GLU_LOCMAP_H

#include <string>
#include <string_view>
#include <vector>

namespace glu {

struct LocaleMap {
    struct LocaleRow {
        std::string langTerr;
        std::string icuName;
    };
    struct CodesetRow {
        int number;
        std::string converterName;
    };
    std::vector<LocaleRow> locales;
    std::vector<CodesetRow> codesets;

    const std::string *icuLocale(std::string_view langTerr) const;
    const std::string *converter(int number) const;
};

// Limits that a well-formed map stays far within.
constexpr size_t kMapRowsMax = 4096;
constexpr size_t kMapNameMax = 64;

// Parses the map; false, with the 1-based number of the first bad line, when a line is not a row.
bool parseLocaleMap(std::string_view text, LocaleMap &map, size_t &badLine);

// Splits a locale spec into ll_TT and the code-set number; false when it has not that form.
bool splitLocaleSpec(std::string_view spec, std::string_view &langTerr, int &number);

} // namespace glu

#endif // TSN_GLU_LOCMAP_H
