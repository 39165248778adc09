// The locale environments of a connection: one for its narrow interface, made at connect, and one for its
// wide one, made when first asked for; each found among the process's environments by its CLIENT_LOCALE
// and DB_LOCALE or made; and the code-set conversions of the two locales.
#include <cstring>
#include <mutex>
#include <string>

#include "envtable.h"
#include "errnums.h"
#include "genlib/locale/rirenv.h"
#include "odbc/connection/session.h"
#include "odbc/handles/codeset.h"
#include "odbc/handles/handles.h"
#include "sqli/connection/connrec.h"

namespace odbc {
namespace {

std::recursive_mutex &rirEnvMutex()
{
    static std::recursive_mutex *mutex = new std::recursive_mutex;
    return *mutex;
}

// The wide interface's client locale: the narrow one's language and territory with UTF-8, the code set
// through which wide text reaches the database code set.
std::string wideClientLocale(const std::string &client)
{
    std::string language = client.substr(0, client.find_first_of(".@"));
    return (language.empty() ? std::string("en_US") : language) + ".utf8";
}

// The environment of the two locale names: an existing one whose settings match, else a new one,
// initialised at once; for a narrow interface, the default environment when it holds those locales. 0 or
// the locale environment's error number.
int findOrCreate(const std::string &client, const std::string &db, RirEnv **env, bool mayAdoptDefault)
{
    RirEnvLocale snapshot{};
    snapshot.filled = 1;
    snapshot.snap_value[RIRENV_CLIENT_LOCALE] = client.c_str();
    snapshot.snap_value[RIRENV_DB_LOCALE] = db.c_str();
    std::lock_guard<std::recursive_mutex> lock(rirEnvMutex());
    if (CheckExistingRirEnv(&snapshot, env) == 0)
        return 0;
    // The first connection of the process takes over the default environment when it already holds
    // the connection's locales, rather than loading them a second time.
    if (mayAdoptDefault && AdoptDefaultRirEnv(&snapshot, env) == 0)
        return 0;
    // Making an environment makes it current; the process's current one stays as it was.
    RirEnv *current = CheckRirEnv();
    int rc = CreateRirEnv(&snapshot, env, 1);
    SetRirEnv(current);
    return rc;
}

}  // namespace

int16_t openLocaleEnvironments(DbcBlock *dbc, int32_t &word)
{
    RirEnv *narrow = nullptr;
    if (int rc = findOrCreate(dbc->client_locale, dbc->db_locale, &narrow, true); rc != 0)
        return recordServerError(dbc, rc == RIRENV_ENOMEM ? errnum::kNoMemory : rc, nullptr, word);
    const codeset::CodeSets *sets = nullptr;
    if (int32_t rc = codeset::codeSetsFor(dbc->client_locale, dbc->db_locale, &sets); rc != 0)
        return recordDriverError(dbc, -rc, word);
    dbc->narrow_env = narrow;
    // The wide environment loads the client's language in UTF-8, a locale of its own: it is made when
    // something first asks for it (wideEnvironment), not by every connect.
    dbc->wide_env = nullptr;
    dbc->codesets = sets;
    if (dbc->conn != nullptr)
        dbc->conn->locale_env = narrow;
    return 0;
}

RirEnv *wideEnvironment(DbcBlock *dbc)
{
    if (dbc->wide_env == nullptr && dbc->narrow_env != nullptr) {
        // A wide environment that cannot be had leaves the wide interface with the narrow one's.
        RirEnv *wide = nullptr;
        dbc->wide_env = findOrCreate(wideClientLocale(dbc->client_locale), dbc->db_locale, &wide, false) == 0 ? wide
                                                                                                      : dbc->narrow_env;
    }
    return dbc->wide_env;
}

int connectEnvironmentList(DbcBlock *dbc)
{
    {
        // The list reads the current locale environment's settings: the connection's own for the moment.
        std::lock_guard<std::recursive_mutex> lock(rirEnvMutex());
        RirEnv *current = CheckRirEnv();
        SetRirEnv(dbc->narrow_env);
        const int rc = _oscpevlist_all(&dbc->env);
        SetRirEnv(current);
        if (rc != 0)
            return rc;
    }
    // The server checks the database locale against the database's, and the driver converts text by the
    // connection's two locales: the request names those, whatever the process environment holds.
    if (evlist_putenv("CLIENT_LOCALE", dbc->client_locale.c_str(), &dbc->env) != 0 ||
        evlist_putenv("DB_LOCALE", dbc->db_locale.c_str(), &dbc->env) != 0) {
        _osfreevlist(&dbc->env);
        dbc->env = evlist{};
        return -1;
    }
    return 0;
}

}  // namespace odbc
