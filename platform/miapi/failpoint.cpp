// The test seam: armed failures by function name (see failpoint.h).
#include "platform/miapi/failpoint.h"

#include <map>
#include <string>

#include "platform/miapi/events.h"

namespace {

// The transparent comparator lets armedToFail search by string_view without building a
// std::string.
std::map<std::string, int, std::less<>> &armed()
{
    static std::map<std::string, int, std::less<>> functions;
    return functions;
}

} // namespace

extern "C" void tsn_mi_fail_next(const char *function, int code)
{
    if (function != nullptr) {
        armed()[function] = code;
        miapi::g_anyArmed = true;
    }
}

extern "C" void tsn_mi_fail_reset(void)
{
    armed().clear();
    miapi::g_anyArmed = false;
}

namespace miapi {

bool g_anyArmed = false;

bool armedToFail(const char *function, mi_connection *conn)
{
    auto &functions = armed();
    auto found = functions.find(std::string_view(function));
    if (found == functions.end())
        return false;
    // The code is copied out because the erase ends the entry's life. The map and g_anyArmed are
    // settled before raiseError, since a callback it runs may itself call an mi_ function or arm
    // another failure.
    const int code = found->second;
    functions.erase(found);
    g_anyArmed = !functions.empty();
    if (code != 0)
        raiseError(conn, code, function);
    return true;
}

} // namespace miapi
