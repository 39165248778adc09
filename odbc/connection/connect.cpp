// The bodies of the connect calls: settings from the data source and the connection string, the checks
// that they are complete, the session, and the output connection string.
#include "odbc/connection/connect.h"

#include <algorithm>

#include "odbc/connection/dsn.h"
#include "odbc/connection/scrambler.h"
#include "odbc/connection/session.h"
#include "odbc/handles/codeset.h"
#include "odbc/handles/handles.h"

namespace odbc {
namespace {

// Stands in for either locale, client or database, that neither the data source nor the connection
// string has set.
constexpr std::wstring_view kDefaultLocale = L"en_US.8859-1";

// The password is converted in the client locale held in the settings and scrambled with the user
// name held there, so both must be in place before this call. kBitPwd is set only once the
// password has been kept.
int16_t storePassword(DbcBlock *dbc, std::wstring_view pwd, int32_t &word)
{
    if (int16_t rc = keepTypedPassword(dbc, dbc->info, pwd, dbc->info.client_locale, kErrAuthTooLong, word); rc != 0)
        return rc;
    dbc->info.flags |= kBitPwd;
    return 0;
}

// Runs after the settings are gathered, so a locale from the data source or the string is kept and
// only an empty one is filled.
void fillDefaultLocales(ConnInfo &info)
{
    if (info.client_locale[0] == L'\0')
        setField(info.client_locale, kDefaultLocale);
    if (info.db_locale[0] == L'\0')
        setField(info.db_locale, kDefaultLocale);
}

// The data source is loaded first and the string is applied over it, so a keyword in the string
// replaces the stored setting. Settings that already name a data source are not loaded again.
int16_t settingsFromString(DbcBlock *dbc, std::wstring_view input, int32_t &word)
{
    if (dbc->info.dsn[0] == L'\0') {
        std::wstring dsn;
        if (int16_t rc = getDlgValue(dbc, input, L"DSN", dsn, word); rc != 0)
            return rc;
        if (!dsn.empty()) {
            if (int16_t rc = loadDsn(dbc, dbc->info, dsn, word); rc != 0)
                return rc;
        }
    }
    // A positive result is only a warning, such as an unknown keyword; it becomes 0 because the
    // callers stop on anything else.
    int16_t rc = processDlgString(dbc, dbc->info, input, word);
    return rc < 0 ? rc : 0;
}

// The completed string, whole: the connection keeps its narrow copy, the caller's entry point cuts it to
// the application's buffer.
void completedString(DbcBlock *dbc, std::wstring &out)
{
    size_t total = 0;
    int32_t ignored = 0;
    outputFinalString(nullptr, dbc->info, out, std::wstring::npos, total, false, ignored);
    dbc->connect_string = narrowOf(out);
}

// The error of incomplete connection information, naming the keywords of required that are missing.
int16_t recordIncomplete(DbcBlock *dbc, uint32_t required, int32_t &word)
{
    int16_t rc = recordDriverErrorEx(dbc, kErrGeneral, kDetailIncomplete, word);
    // The names are added only when the newest record is the one just made, so another record's
    // text is not altered.
    if (StatusRec *record = currentRecord(dbc); record != nullptr && record->secondary == kDetailIncomplete)
        record->text += " Missing: " + missingKeywords(dbc->info, required) + ".";
    return rc;
}

}  // namespace

// Lengths are checked before the settings are touched. The data source is then loaded, and a user
// or password from the caller goes over it; an empty argument leaves the stored one in force.
int16_t connectWithDsn(DbcBlock *dbc, std::wstring_view dsn, std::wstring_view uid, std::wstring_view pwd,
                       int32_t &word)
{
    clearDiagnostics(dbc);
    if (dbc->state >= 3)
        return recordDriverError(dbc, kErrConnectionOpen, word);
    if (dsn.size() > kDsnMax)
        return recordDriverError(dbc, kErrLength, word);
    if (uid.size() > kUserMax || pwd.size() > kPasswordMax)
        return recordDriverError(dbc, kErrAuthTooLong, word);
    if (int16_t rc = loadDsn(dbc, dbc->info, dsn, word); rc != 0)
        return rc;
    // The user goes in before the password, because the password is scrambled with it.
    if (!uid.empty()) {
        setField(dbc->info.uid, uid);
        dbc->info.flags |= kBitUid;
    }
    if (!pwd.empty()) {
        if (int16_t rc = storePassword(dbc, pwd, word); rc != 0)
            return rc;
    }
    // User and password must both be present or both absent, wherever each came from: a data
    // source with a user but no password, called with an empty pwd, ends here.
    if ((dbc->info.uid[0] == L'\0') != (dbc->info.pwd[0] == L'\0'))
        return recordDriverError(dbc, kErrUserPassword, word);
    if (const uint32_t required = kServerMask | kDbcMask | kDsnMask; !validateConnMask(dbc->info, required))
        return recordIncomplete(dbc, required, word);
    fillDefaultLocales(dbc->info);
    return connectSession(dbc, word);
}

// completion is only checked for the range 0 to 3; each accepted value takes the same path, and
// incomplete settings give an error.
int16_t driverConnect(DbcBlock *dbc, std::wstring_view input, int completion, std::wstring &out, int32_t &word)
{
    clearDiagnostics(dbc);
    out.clear();
    if (dbc->state >= 3)
        return recordDriverError(dbc, kErrConnectionOpen, word);
    if (completion < 0 || completion > 3)
        return recordDriverError(dbc, kErrCompletion, word);
    if (input.size() > kConnStringMax)
        return recordDriverErrorEx(dbc, kErrGeneral, kDetailTooLong, word);
    if (int16_t rc = settingsFromString(dbc, input, word); rc != 0)
        return rc;
    if (const uint32_t required = allRequiredMask(dbc->info); !validateConnMask(dbc->info, required)) {
        recordIncomplete(dbc, required, word);
        return -1;
    }
    fillDefaultLocales(dbc->info);
    if (int16_t rc = connectSession(dbc, word); rc != 0)
        return rc;
    completedString(dbc, out);
    return 0;
}

// Settings taken from an incomplete string stay in dbc->info, so a later call can supply just the
// keywords still lacking.
int16_t browseConnect(DbcBlock *dbc, std::wstring_view input, size_t capacity, std::wstring &out, size_t &total,
                      int32_t &word)
{
    clearDiagnostics(dbc);
    out.clear();
    total = 0;
    if (dbc->state >= 3)
        return recordDriverError(dbc, kErrConnectionOpen, word);
    if (input.size() > kConnStringMax)
        return recordDriverErrorEx(dbc, kErrGeneral, kDetailTooLong, word);
    if (int16_t rc = settingsFromString(dbc, input, word); rc != 0)
        return rc;
    if (!validateConnMask(dbc->info, kUidMask | kServerMask) || !validateConnMask(dbc->info, kDbcMask))
        return 0;
    fillDefaultLocales(dbc->info);
    if (int16_t rc = connectSession(dbc, word); rc != 0)
        return rc;
    // With no room for the list the connection still counts as made, and total stays 0.
    if (capacity == 0)
        return 0;
    return outputFinalString(dbc, dbc->info, out, capacity, total, true, word);
}

int16_t disconnect(DbcBlock *dbc, int32_t &word)
{
    dbc->catalog_set = 0;
    clearDiagnostics(dbc);
    if (dbc->state < 4)
        return recordDriverError(dbc, kErrNotConnected, word);
    int16_t rc = disconnectSession(dbc, false, false, word);
    // clear wipes the password and returns the fields to their initial values; the allocation
    // defaults must be set after it, or it would undo them.
    dbc->info.clear();
    dbc->info.setAllocationDefaults();
    dbc->current_catalog.clear();
    dbc->translate_option = 0;
    dbc->connect_string.clear();
    return rc;
}

}  // namespace odbc
