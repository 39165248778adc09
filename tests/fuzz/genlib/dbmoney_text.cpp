// Fuzz target of the environment's number and money text: the first byte picks a client locale, the
// bytes up to the first newline are the DBMONEY setting, the rest is a text read as a double, a small
// integer, a decimal, money and a format. Any bytes must give a value or an error, never a crash, a
// read beyond the text or a write beyond a buffer.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "decimal.h"
#include "envtable.h"
#include "genlib/numbers/numtext.h"
#include "genlib/locale/rirenv.h"

namespace {

const char *const kLocales[] = {"en_US.8859-1", "de_DE.8859-1", "ja_JP.utf8"};

// One environment per locale, made once; each input switches to one and prepares its conventions again
// under the input's DBMONEY.
void useSettings(size_t which, const std::string &dbmoney)
{
    static RirEnv *environments[std::size(kLocales)] = {};
    if (environments[which] == nullptr) {
        setenv("CLIENT_LOCALE", kLocales[which], 1);
        gFreeEVars();
        if (CreateRirEnv(nullptr, &environments[which], 1) != 0)
            std::abort();
    }
    SetRirEnv(environments[which]);
    setenv("DBMONEY", dbmoney.c_str(), 1);
    RirEnvSettings &s = *environments[which]->settings;
    std::free(s.setting[RIRENV_DBMONEY]);
    s.setting[RIRENV_DBMONEY] = nullptr;
    s.money_ready = MONEY_NOT_READY;
    rmoninit();
}

void require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t which = data[0] % std::size(kLocales);
    const std::string rest(reinterpret_cast<const char *>(data) + 1, size - 1);
    const size_t newline = rest.find('\n');
    std::string dbmoney = rest.substr(0, newline);
    dbmoney.resize(strnlen(dbmoney.c_str(), dbmoney.size()));
    useSettings(which, dbmoney);
    const std::string body = newline == std::string::npos ? std::string() : rest.substr(newline + 1);
    // An exact-size terminated copy, so that any read past the text is caught by the sanitizer.
    std::vector<char> text(body.begin(), body.end());
    text.push_back('\0');

    const local_lconv &lc = *tsn_local_lconv();
    require(lc.decimal_point_len >= 1 && lc.decimal_point_len <= 4 && lc.decimal_point[lc.decimal_point_len] == '\0');
    require(std::strlen(CheckRirEnv()->settings->front_symbol) <= 64);

    double x = 0;
    rstod(text.data(), &x);
    tsn_gl_convert_double(&x, text.data(), nullptr);
    rstod_pload(text.data(), &x);
    int i = 0;
    long l = 0;
    rstoi(text.data(), &i);
    rstol(text.data(), &l);
    chk_double_fmt(text.data());
    get_num_fmt_type(text.data());
    check_mon_fmt(text.data());

    std::vector<char> plain(body.size() * 4 + 1);
    rmondec(text.data(), static_cast<int>(body.size()), plain.data());
    std::vector<char> small(8);
    gdecimalpoint(text.data(), lc.decimal_point, lc.decimal_point_len, ".", 1, small.data(), static_cast<int>(small.size()));
    std::vector<char> inPlace(text);
    inPlace.resize(std::max<size_t>(inPlace.size(), 1029));
    rdecstr(inPlace.data(), static_cast<int>(text.size() - 1), 0);

    dec_t d;
    if (tsn_gl_convert_money(&d, text.data(), nullptr) == 0) {
        char money[81];
        tsn_gl_format_money(money, sizeof money, &d, nullptr);
    }
    if (tsn_gl_convert_number(&d, text.data(), nullptr) == 0) {
        char number[40];
        tsn_gl_format_number(number, sizeof number, &d, nullptr);
        tsn_gl_format_number(number, sizeof number, &d, "%'.3f");
    }
    tsn_gl_convert_number(&d, text.data(), "%e");
    tsn_gl_convert_number(&d, text.data(), "%d");
    char shown[32];
    if (rstod(text.data(), &x) == 0) {
        _gnftoasc(x, shown, sizeof shown, 1);
        _gftoasc(x, shown, sizeof shown);
        tsn_gl_format_double(shown, sizeof shown, x, nullptr);
    }
    return 0;
}
