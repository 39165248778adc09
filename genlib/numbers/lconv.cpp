// The numeric and monetary conventions of a locale environment, built once per environment: from the
// DBMONEY setting (currency symbols and the decimal separator written in it, the rest from the
// locale) or from the client locale alone.
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "envtable.h"
#include "genlib/numbers/decimal_internal.h"
#include "genlib/numbers/numtext.h"
#include "genlib/locale/rirenv.h"
#include "zodado/multibyte/glmb.h"

static_assert(sizeof(local_lconv) == 236, "the conventions record keeps its stored layout");

namespace {

constexpr int SymbolMax = 64;        // bytes of a currency symbol taken from the locale
constexpr int DbmoneySymbolMax = 28; // bytes of a currency symbol taken from DBMONEY
constexpr char EnglishDefault[] = "$.";

RirEnvSettings &settings()
{
    return *CheckRirEnv()->settings;
}

gl_locale_obj *locale()
{
    return CheckRirEnv()->locale;
}

// Byte length of the character at p: 0 at the end, -1 when it is not a valid character.
int charLength(const char *p)
{
    if (p == nullptr || *p == '\0')
        return 0;
    gl_locale_obj *loc = locale();
    if (loc == nullptr || loc->single_byte)
        return 1;
    const int n = gl_full_mblen(loc, p, static_cast<int>(strnlen(p, 4)));
    return n > 0 ? n : -1;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The first character of source into target (capacity bytes); an invalid or absent one gives "".
void copyFirstChar(char *target, size_t capacity, const char *source)
{
    const int n = charLength(source);
    const size_t take = n > 0 && static_cast<size_t>(n) < capacity ? static_cast<size_t>(n) : 0;
    if (take > 0)
        std::memcpy(target, source, take);
    target[take] = '\0';
}

void copyWhole(char *target, size_t limit, const char *source)
{
    const size_t n = source != nullptr ? strnlen(source, limit) : 0;
    std::memcpy(target, source, n);
    target[n] = '\0';
}

void copyGrouping(char target[4], const char *source)
{
    size_t n = 0;
    for (; source != nullptr && n < 3 && source[n] != '\0'; ++n)
        target[n] = source[n];
    std::memset(target + n, 0, 4 - n);
}

const char *orElse(const char *first, const char *second)
{
    return first != nullptr && *first != '\0' ? first : second;
}

// Sets a string's length; an invalid one becomes fallback.
void fixLength(char *text, int32_t *len, const char *fallback)
{
    const int n = charLength(text);
    if (n < 0)
        std::strcpy(text, fallback);
    *len = n >= 0 ? n : static_cast<int32_t>(std::strlen(fallback));
}

// A decimal separator's length and display width; an empty or invalid one becomes ".".
void fixSeparator(char *text, int32_t *len, int32_t *width)
{
    const int n = charLength(text);
    if (n <= 0) {
        std::strcpy(text, ".");
        *len = 1;
        *width = 1;
        return;
    }
    *len = n;
    gl_locale_obj *loc = locale();
    const int columns = loc != nullptr ? gl_mbwidth(loc, text) : 1;
    *width = columns > 0 ? columns : 1;
}

void fixLengths(local_lconv &lc)
{
    fixSeparator(lc.decimal_point, &lc.decimal_point_len, &lc.decimal_point_width);
    fixSeparator(lc.mon_decimal_point, &lc.mon_decimal_point_len, &lc.mon_decimal_point_width);
    fixLength(lc.thousands_sep, &lc.thousands_sep_len, "");
    fixLength(lc.mon_thousands_sep, &lc.mon_thousands_sep_len, "");
    fixLength(lc.locale_decimal_point, &lc.locale_decimal_point_len, "");
    // An invalid sign falls back to the ASCII one; an empty sign stays empty.
    fixLength(lc.positive_sign, &lc.positive_sign_len, "+");
    fixLength(lc.negative_sign, &lc.negative_sign_len, "-");
}

// Appends the character at *p to a DBMONEY symbol unless it would pass the limit; digits count as
// '*'. Returns false (the character consumed and dropped) when it does not fit.
bool appendSymbolChar(char *symbol, size_t &used, const char *&p)
{
    int n = charLength(p);
    if (n <= 0)
        n = 1;
    const size_t need = isDigit(*p) ? 1 : static_cast<size_t>(n);
    if (used + need > DbmoneySymbolMax) {
        p += n;
        return false;
    }
    if (isDigit(*p))
        symbol[used] = '*';
    else
        std::memcpy(symbol + used, p, need);
    used += need;
    symbol[used] = '\0';
    p += n;
    return true;
}

void setDecimalSeparator(local_lconv &lc, const char *p, int n)
{
    std::memcpy(lc.decimal_point, p, static_cast<size_t>(n));
    lc.decimal_point[n] = '\0';
    std::memcpy(lc.mon_decimal_point, p, static_cast<size_t>(n));
    lc.mon_decimal_point[n] = '\0';
}

// Reads DBMONEY: front symbol, decimal separator, back symbol.
void applyDbmoney(local_lconv &lc, RirEnvSettings &s, const char *value)
{
    const char *p = value;
    size_t used = 0;
    bool full = false;
    while (*p != '\0' && *p != '.' && *p != ',') {
        if (!appendSymbolChar(s.front_symbol, used, p))
            break;
        if (used == DbmoneySymbolMax) {
            full = true;
            break;
        }
    }
    if (*p == '.' || *p == ',') {
        setDecimalSeparator(lc, p, 1);
        ++p;
    } else if (full && *p != '\0') {
        int n = charLength(p);
        n = n > 0 && n < 6 ? n : 1;
        setDecimalSeparator(lc, p, n);
        p += n;
    }
    used = 0;
    while (*p != '\0') {
        if (isDigit(*p)) {
            ++p;
            continue;
        }
        if (!appendSymbolChar(s.back_symbol, used, p))
            break;
    }
    lc.p_cs_precedes = s.front_symbol[0] != '\0' ? 1 : 0;
    if (s.front_symbol[0] != '\0')
        copyWhole(lc.currency_symbol, SymbolMax, s.front_symbol);
    if (s.back_symbol[0] != '\0')
        copyWhole(lc.currency_symbol, SymbolMax, s.back_symbol);
    const bool commaPoint = lc.mon_decimal_point[0] == ',' && lc.mon_decimal_point[1] == '\0';
    std::strcpy(lc.thousands_sep, commaPoint ? "." : ",");
    std::strcpy(lc.mon_thousands_sep, commaPoint ? "." : ",");
}

// Keeps a private copy of the DBMONEY value in force in the environment's settings.
void keepSetting(RirEnvSettings &s, const char *value)
{
    char *&slot = s.setting[RIRENV_DBMONEY];
    if (slot == value)
        return;
    char *copy = strdup(value);
    if (copy == nullptr)
        return;
    std::free(slot);
    slot = copy;
}

// Every environment has its record from the start: the default one the process's, a created one its own.
local_lconv &conventionsOf(RirEnvSettings &s)
{
    return *s.conventions;
}

} // namespace

extern "C" {

local_lconv g_lconv_default;

gl_lconv *init_local_lconv(gl_lconv *conv)
{
    local_lconv &lc = conventionsOf(settings());
    copyFirstChar(lc.decimal_point, sizeof lc.decimal_point, conv->decimal_point);
    copyFirstChar(lc.locale_decimal_point, sizeof lc.locale_decimal_point, conv->decimal_point);
    copyFirstChar(lc.thousands_sep, sizeof lc.thousands_sep, conv->thousands_sep);
    copyGrouping(lc.grouping, conv->grouping);
    copyWhole(lc.int_curr_symbol, SymbolMax, conv->int_curr_symbol);
    copyWhole(lc.currency_symbol, SymbolMax, conv->currency_symbol);
    copyFirstChar(lc.mon_decimal_point, sizeof lc.mon_decimal_point, orElse(conv->mon_decimal_point, conv->decimal_point));
    copyFirstChar(lc.mon_thousands_sep, sizeof lc.mon_thousands_sep, orElse(conv->mon_thousands_sep, conv->thousands_sep));
    copyGrouping(lc.mon_grouping, conv->mon_grouping);
    copyFirstChar(lc.positive_sign, sizeof lc.positive_sign, conv->positive_sign);
    copyFirstChar(lc.negative_sign, sizeof lc.negative_sign, conv->negative_sign);
    lc.int_frac_digits = conv->int_frac_digits;
    lc.frac_digits = conv->frac_digits;
    lc.p_cs_precedes = conv->p_cs_precedes;
    lc.p_sep_by_space = conv->p_sep_by_space;
    lc.n_cs_precedes = conv->n_cs_precedes;
    lc.n_sep_by_space = conv->n_sep_by_space;
    lc.p_sign_posn = conv->p_sign_posn;
    lc.n_sign_posn = conv->n_sign_posn;
    return conv;
}

gl_lconv *getdbmoney(void)
{
    gl_locale_obj *loc = locale();
    gl_lconv *conv = loc != nullptr ? gl_localeconv(loc) : nullptr;
    return conv != nullptr ? init_local_lconv(conv) : nullptr;
}

local_lconv *init_dflt_lconv(local_lconv *p)
{
    std::strcpy(p->decimal_point, ".");
    std::strcpy(p->locale_decimal_point, ".");
    std::strcpy(p->mon_decimal_point, ".");
    const char threes[4] = {3, 0, 0, 0};
    std::memcpy(p->grouping, threes, sizeof threes);
    std::memcpy(p->mon_grouping, threes, sizeof threes);
    std::strcpy(p->positive_sign, "+");
    std::strcpy(p->negative_sign, "-");
    p->int_frac_digits = 0;
    p->frac_digits = 0;
    p->p_sep_by_space = 0;
    p->n_cs_precedes = 0;
    p->n_sep_by_space = 0;
    p->p_sign_posn = 0;
    p->n_sign_posn = 0;
    return p;
}

void tsn_money_reset(RirEnvSettings *s)
{
    s->money_ready = MONEY_NOT_READY;
    // A built-in DBMONEY is no setting of the user's: the next preparation decides it again.
    if ((s->defaulted & RIRENV_DEFAULTED(RIRENV_DBMONEY)) != 0) {
        std::free(s->setting[RIRENV_DBMONEY]);
        s->setting[RIRENV_DBMONEY] = nullptr;
        s->defaulted &= ~RIRENV_DEFAULTED(RIRENV_DBMONEY);
    }
}

void rmoninit(void)
{
    RirEnvSettings &s = settings();
    if (s.money_ready != MONEY_NOT_READY)
        return;
    tsn_money_reset(&s);
    chkglsinit();
    local_lconv &lc = conventionsOf(s);
    std::memset(&lc, 0, sizeof lc);
    s.front_symbol[0] = '\0';
    s.back_symbol[0] = '\0';
    if (locale() == nullptr) {
        // No locale to read: the built-in conventions, prepared again once a locale is loaded.
        init_dflt_lconv(&lc);
        fixLengths(lc);
        return;
    }

    const char *value = idx_ggetenv("DBMONEY", TSN_ENV_DBMONEY);
    if (value == nullptr && std::strncmp(s.cat_spec[0], "en_US", 5) == 0) {
        value = EnglishDefault;
        s.defaulted |= RIRENV_DEFAULTED(RIRENV_DBMONEY);
    }
    getdbmoney();
    if (value == nullptr || *value == '\0') {
        char *symbol = lc.p_cs_precedes != 0 ? s.front_symbol : s.back_symbol;
        copyWhole(symbol, SymbolMax, lc.currency_symbol);
        s.money_ready = MONEY_FROM_LOCALE;
    } else {
        keepSetting(s, value);
        applyDbmoney(lc, s, s.setting[RIRENV_DBMONEY] != nullptr ? s.setting[RIRENV_DBMONEY] : value);
        s.money_ready = MONEY_FROM_DBMONEY;
    }
    fixLengths(lc);
}

local_lconv *tsn_local_lconv(void)
{
    rmoninit();
    return &conventionsOf(settings());
}

const tsn_numconv *tsn_numeric_conventions(void)
{
    return tsn_local_lconv();
}

int genlcscale(void)
{
    const int digits = tsn_local_lconv()->frac_digits;
    return digits > 31 ? 32 : digits;
}

int rfrontlen(void)
{
    rmoninit();
    return static_cast<int>(std::strlen(settings().front_symbol));
}

int rbacklen(void)
{
    rmoninit();
    return static_cast<int>(std::strlen(settings().back_symbol));
}

} // extern "C"
