/*
 * The number text of a connection's client (see clientnumbers.h).
 */
#include "engine/session/clientnumbers.h"

#include <climits>
#include <cstring>

#include "genlib/locale/rirenv.h"
#include "zodado/gllocale.h"

namespace tsn::engine {
namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The one ASCII byte of a separator, or '\0' for none or any other form; a digit, a sign or an exponent
// letter would make a number's text ambiguous and is none either.
char asciiSeparator(const char *text)
{
    if (text == nullptr || text[0] == '\0' || text[1] != '\0')
        return '\0';
    const char c = text[0];
    const bool usable = c > ' ' && c < 0x7F && !isDigit(c) && std::strchr("+-eE", c) == nullptr;
    return usable ? c : '\0';
}

// The LC_NUMERIC separators and grouping of a locale spec, loaded as the client loads it; the default
// ones when it cannot be loaded.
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
        for (size_t g = 0; g < 3; ++g) {
            const char size = conv->grouping != nullptr && (g == 0 || numbers.grouping[g - 1] != 0)
                                  ? conv->grouping[g]
                                  : '\0';
            numbers.grouping[g] = static_cast<signed char>(size);
        }
        numbers.grouping[3] = 0;
    }
    gl_lc_unload(loc);
    return numbers;
}

// DBMONEY: a front symbol, the decimal separator ('.' or ','), a back symbol. Without a separator the
// locale's point stays; either way the other of '.' and ',' groups, as the client's conventions take it.
void applyDbmoney(const std::string &value, ClientNumbers &numbers)
{
    if (const size_t at = value.find_first_of(".,"); at != std::string::npos)
        numbers.point = value[at];
    numbers.thousands = numbers.point == ',' ? '.' : ',';
}

// Whether the thousands separators of an integer part (digits and separators) stand where the grouping
// puts them, counting from its right end; every group holds digits, the leftmost at least one.
bool groupsValid(std::string_view part, const ClientNumbers &numbers)
{
    const auto digitsOnly = [&](size_t from, size_t to) {
        return part.substr(from, to - from).find(numbers.thousands) == std::string_view::npos;
    };
    size_t end = part.size();
    int last = 0;
    for (size_t g = 0;; ++g) {
        int size = g < 4 ? numbers.grouping[g] : 0;
        if (size == 0 && g > 0)
            size = last;
        // No (more) grouping: the rest is one group.
        if (size <= 0 || size == CHAR_MAX || end <= static_cast<size_t>(size))
            return end > 0 && digitsOnly(0, end);
        const size_t start = end - static_cast<size_t>(size);
        if (part[start - 1] != numbers.thousands || !digitsOnly(start, end))
            return false;
        end = start - 1;
        last = size;
    }
}

} // namespace

ClientNumbers clientNumbersOf(const std::vector<std::pair<std::string, std::string>> &environment)
{
    const std::string *clientLocale = nullptr;
    const std::string *dbmoney = nullptr;
    for (const auto &[name, value] : environment) {
        if (name == "CLIENT_LOCALE")
            clientLocale = &value;
        else if (name == "DBMONEY")
            dbmoney = &value;
    }
    ClientNumbers numbers =
        clientLocale != nullptr && !clientLocale->empty() ? localeNumbers(*clientLocale) : ClientNumbers{};
    if (dbmoney != nullptr && !dbmoney->empty())
        applyDbmoney(*dbmoney, numbers);
    return numbers;
}

std::optional<std::string> plainNumberText(std::string_view text, const ClientNumbers &numbers)
{
    if (numbers.point == '.' && numbers.thousands == '\0')
        return std::string(text);
    std::string plain;
    plain.reserve(text.size());
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        plain += text[i++];
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        plain += text[i++];
    const size_t integerStart = i;
    size_t integerEnd = std::string_view::npos;
    bool grouped = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (isDigit(c)) {
            plain += c;
        } else if (integerEnd == std::string_view::npos && numbers.thousands != '\0' && c == numbers.thousands) {
            grouped = true;
        } else if (integerEnd == std::string_view::npos && c == numbers.point) {
            integerEnd = i;
            plain += '.';
        } else {
            break;
        }
    }
    if (integerEnd == std::string_view::npos)
        integerEnd = i;
    if (grouped && !groupsValid(text.substr(integerStart, integerEnd - integerStart), numbers))
        return std::nullopt;
    // What follows the digits (an exponent, blanks) holds no '.': the engine would read it as a point
    // the client never wrote.
    const std::string_view rest = text.substr(i);
    if (rest.find('.') != std::string_view::npos)
        return std::nullopt;
    plain.append(rest);
    return plain;
}

} // namespace tsn::engine
