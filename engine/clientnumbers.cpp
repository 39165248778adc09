/*
 * The number text of a connection's client (see clientnumbers.h).
 */
#include "engine/clientnumbers.h"

#include "genlib/rirenv.h"
#include "zodado/gllocale.h"

namespace tsn::engine {
namespace {

// The one ASCII byte of a separator, or '\0' for none or any other form.
char asciiSeparator(const char *text)
{
    if (text == nullptr || text[0] == '\0' || text[1] != '\0')
        return '\0';
    const auto c = static_cast<unsigned char>(text[0]);
    return c < 0x80 && c > ' ' ? static_cast<char>(c) : '\0';
}

// The LC_NUMERIC separators of a locale spec, loaded as the client loads it; the default ones when it
// cannot be loaded.
ClientNumbers localeNumbers(const std::string &spec)
{
    ClientNumbers numbers;
    gl_locale_obj *loc = nullptr;
    int registered[RIRENV_CATEGORIES] = {};
    if (get_locale(&loc, spec.c_str(), registered) != 0 || loc == nullptr)
        return numbers;
    if (const gl_lconv *conv = gl_localeconv(loc); conv != nullptr) {
        if (const char point = asciiSeparator(conv->decimal_point); point != '\0') {
            numbers.point = point;
            const char thousands = asciiSeparator(conv->thousands_sep);
            numbers.thousands = thousands != point ? thousands : '\0';
        }
    }
    gl_lc_unload(loc);
    return numbers;
}

// DBMONEY: a front symbol, the decimal separator ('.' or ','), a back symbol. The other of the two is
// the thousands separator, as the client's own conventions take it.
bool dbmoneyNumbers(const std::string &value, ClientNumbers &numbers)
{
    const size_t at = value.find_first_of(".,");
    if (at == std::string::npos)
        return false;
    numbers.point = value[at];
    numbers.thousands = numbers.point == ',' ? '.' : ',';
    return true;
}

} // namespace

ClientNumbers clientNumbersOf(const std::vector<std::pair<std::string, std::string>> &environment)
{
    std::string clientLocale;
    for (const auto &[name, value] : environment) {
        ClientNumbers numbers;
        if (name == "DBMONEY" && dbmoneyNumbers(value, numbers))
            return numbers;
        if (name == "CLIENT_LOCALE")
            clientLocale = value;
    }
    return clientLocale.empty() ? ClientNumbers{} : localeNumbers(clientLocale);
}

std::string plainNumberText(std::string_view text, const ClientNumbers &numbers)
{
    if (numbers.point == '.')
        return std::string(text);
    std::string plain;
    plain.reserve(text.size());
    for (const char c : text) {
        if (c == numbers.thousands)
            continue;
        plain += c == numbers.point ? '.' : c;
    }
    return plain;
}

} // namespace tsn::engine
