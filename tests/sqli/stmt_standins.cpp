// Test-only stand-in for the data-type library's '?' counter, used while that library does not provide
// it: weak, so the library's own routine wins as soon as it is in the link.
//
// TODO: remove when the data-type library counts '?' markers itself.
#include <cstddef>

extern "C" __attribute__((weak)) int gstrqmarks(const char *text)
{
    int markers = 0;
    char quote = '\0';
    for (const char *p = text; p != nullptr && *p != '\0'; ++p) {
        if (quote != '\0') {
            if (*p == quote)
                quote = '\0';
        } else if (*p == '\'' || *p == '"') {
            quote = *p;
        } else if (*p == '?') {
            ++markers;
        }
    }
    return markers;
}
