// Fuzz target: the ODBC driver's statement parser - escape sequences ({fn}, {d}, {t}, {ts}, {oj},
// {escape}, {call}, {?= call}), nested braces, parameter markers, quoted texts and delimited names, the
// statement kinds. Any text must be translated or refused with the driver's error number, never crash or
// read past the text; a translated text counts no more markers than the text holds question marks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "odbc/statement/sqlparse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    odbc::ParsedStatement parsed;
    if (odbc::parseStatement(text, parsed) != 0)
        return 0;
    const auto questions = std::count(text.begin(), text.end(), '?');
    if (parsed.markers < 0 || parsed.markers > questions)
        std::abort();
    return 0;
}
