// Data sources in the driver manager's odbc.ini, through unixODBC's installer library.
#include "odbc/connection/dsn.h"

#include <fcntl.h>
#include <strings.h>
#include <odbcinst.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "asf.h"
#include "errnums.h"
#include "odbc/connection/scrambler.h"
#include "odbc/connection/session.h"
#include "odbc/diagnostics/trace.h"
#include "odbc/diagnostics/trace.h"
#include "odbc/handles/codeset.h"
#include "odbc/handles/handles.h"
#include "oslib/locale/localeenv.h"

extern "C" {
// The installer library's names of the system file's folder and name (odbcinstext.h).
char *odbcinst_system_file_path(char *buffer);
char *odbcinst_system_file_name(char *buffer);
}

namespace odbc {
namespace {

constexpr const char *kIniFile = "odbc.ini";
constexpr int kSectionListMax = 65536;
constexpr int kOptionChars = 64;
// Room for the stored form of the longest password (128 bytes), as the scrambler writes it.
constexpr int kPasswordChars = 517;
constexpr size_t kServerNameMax = 127;

// The keys a data source's section holds, listed with one reading of the files: a key the list lacks is
// one the driver manager would not find either (it looks keys up, without regard to case, in the same
// section of the same file), so it takes its default without reading the files again.
class SectionKeys {
public:
    explicit SectionKeys(const std::string &section)
    {
        std::vector<char> list(kKeyListMax, '\0');
        const int n = SQLGetPrivateProfileString(section.c_str(), nullptr, "", list.data(), kKeyListMax, kIniFile);
        // A list that fills the buffer may be cut: every key is then read.
        if (n <= 0 || n >= kKeyListMax - 1)
            return;
        for (int at = 0; at < n && list[static_cast<size_t>(at)] != '\0';) {
            keys_.emplace_back(list.data() + at);
            at += static_cast<int>(keys_.back().size()) + 1;
        }
        listed_ = true;
    }
    bool mayHold(const char *key) const
    {
        if (!listed_)
            return true;
        for (const std::string &listed : keys_) {
            if (strcasecmp(listed.c_str(), key) == 0)
                return true;
        }
        return false;
    }

private:
    static constexpr int kKeyListMax = 8192;
    bool listed_ = false;
    std::vector<std::string> keys_;
};

// One key of the data source's section: the characters read (0 when absent) and the text. A key the
// section is known to lack gives what the driver manager gives for it: the fallback, cut to the size.
int readKey(const std::string &section, const char *key, const char *fallback, int size, std::string &out,
            const SectionKeys *keys = nullptr)
{
    if (keys != nullptr && !keys->mayHold(key)) {
        out.assign(fallback, strnlen(fallback, static_cast<size_t>(size > 0 ? size - 1 : 0)));
        return static_cast<int>(out.size());
    }
    std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
    int n = SQLGetPrivateProfileString(section.c_str(), key, fallback, buffer.data(), size, kIniFile);
    out.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
    // A key written empty stands for the key's default, as an absent one does.
    if (out.empty() && *fallback != '\0') {
        out = fallback;
        return static_cast<int>(out.size());
    }
    return n < 0 ? 0 : n;
}

bool beginsWithOne(const std::string &text) { return !text.empty() && text[0] == '1'; }

template <size_t N>
int16_t storeRead(HandleHeader *handle, wchar_t (&field)[N], const std::string &text, int32_t &word)
{
    return setField(field, codeset::fromBytes(text)) ? 0 : recordDriverError(handle, kErrLength, word);
}

// The code sets of a data source's text: the file holds it in the client code set of the data source's
// CLIENT_LOCALE.
const codeset::CodeSets &fileCodeSets(const std::string &clientLocale)
{
    const codeset::CodeSets *sets = nullptr;
    if (codeset::codeSetsFor(clientLocale, codeset::kDefaultLocale, &sets) != 0)
        return codeset::defaultCodeSets();
    return *sets;
}

template <size_t N>
int16_t storeText(HandleHeader *handle, const codeset::CodeSets &sets, wchar_t (&field)[N], const std::string &text,
                  int32_t &word)
{
    std::wstring wide;
    if (int32_t rc = codeset::fromClient(sets, text, wide); rc != 0)
        return recordDriverError(handle, -rc, word);
    return setField(field, wide) ? 0 : recordDriverError(handle, kErrLength, word);
}

// A field in the client code set of sets for the file; a character it lacks stands as '?'.
std::string fileText(const codeset::CodeSets &sets, std::wstring_view text)
{
    std::string out;
    if (codeset::toClient(sets, text, out) == 0)
        return out;
    out.clear();
    for (wchar_t c : text) {
        std::string one;
        out += codeset::toClient(sets, std::wstring_view(&c, 1), one) == 0 ? one : std::string(1, '?');
    }
    return out;
}

// Host, service, protocol and options from the server's zavevozu entry.
int16_t readServerEntry(HandleHeader *handle, ConnInfo &info, int32_t &word)
{
    std::string server = narrowOf(info.server);
    std::lock_guard<std::recursive_mutex> lock(globalMutex());
    asf_fbuf *reader = ASF_OpenHosts(0);
    if (reader == nullptr)
        return recordServerError(handle, errnum::kZavevozuUnreadable, nullptr, word);
    auto entry = std::make_unique<SvrInfo>();
    bool found = false;
    if (server.size() <= kServerNameMax) {
        while (ASF_ReadHosts(reader, entry.get()) == 0) {
            if (server == entry->name) {
                found = true;
                break;
            }
        }
    }
    ASF_CloseHosts(reader);
    if (!found)
        return recordServerError(handle, errnum::kServerNotListed, server.c_str(), word);
    int16_t rc = storeRead(handle, info.host, entry->host, word);
    if (rc == 0)
        rc = storeRead(handle, info.service, entry->service, word);
    if (rc == 0)
        rc = storeRead(handle, info.protocol, entry->protocol, word);
    if (rc == 0)
        rc = storeRead(handle, info.options, entry->options, word);
    info.flags |= kBitHost | kBitService | kBitProtocol | kBitOptions;
    return rc;
}

// The options a data source may set unless something set them before it.
struct DsnOption {
    const char *key;
    uint32_t bit;
    int16_t ConnInfo::*field;
    bool onUnlessZero;  // an absent key means on
};
const DsnOption kDsnOptions[] = {
    {"ENABLESCROLLABLECURSORS", kBitScrollableCursors, &ConnInfo::scrollable_cursors, false},
    {"ENABLEINSERTCURSORS", kBitInsertCursors, &ConnInfo::insert_cursors, false},
    {"OPTIMIZEAUTOCOMMIT", kBitOptimizeAutocommit, &ConnInfo::optimize_autocommit, true},
    {"OPTOFC", kBitOptofc, &ConnInfo::optofc, false},
    {"REPORTKEYSETCURSORS", kBitReportKeysetCursors, &ConnInfo::report_keyset_cursors, false},
    {"NEEDODBCTYPESONLY", kBitOdbcTypesOnly, &ConnInfo::odbc_types_only, false},
};
const DsnOption kLateOptions[] = {
    {"DESCRIBEDECIMALFLOATPOINT", kBitDescribeDecimalFloat, &ConnInfo::describe_decimal_float, false},
    {"DONOTUSELVARCHAR", kBitNoLvarchar, &ConnInfo::no_lvarchar, false},
    {"REPORTCHARCOLASWIDECHARCOL", kBitReportCharAsWide, &ConnInfo::report_char_as_wide, false},
    {"USESERVERDBLOCALE", 0, &ConnInfo::use_server_db_locale, false},
};

// The data-source files the installer writes: the user's and the system's.
std::vector<std::string> dsnFilePaths()
{
    std::vector<std::string> paths;
    if (const char *ini = std::getenv("ODBCINI"); ini != nullptr && *ini != '\0')
        paths.emplace_back(ini);
    else if (const char *home = std::getenv("HOME"); home != nullptr && *home != '\0')
        paths.push_back(std::string(home) + "/.odbc.ini");
    char dir[4096] = {};
    char name[4096] = {};
    if (odbcinst_system_file_path(dir) != nullptr && odbcinst_system_file_name(name) != nullptr)
        paths.push_back(std::string(dir) + "/" + name);
    return paths;
}

// A file that holds a password is readable by its owner only.
void restrictDsnFiles()
{
    for (const std::string &path : dsnFilePaths()) {
        int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
            fchmod(fd, S_IRUSR | S_IWUSR);
        close(fd);
    }
}

}  // namespace

int32_t wideFormSetting()
{
    std::string text;
    if (readKey("ODBC", "UNICODE", "", 6, text) == 0 || text.empty())
        return kFormUcs2;
    if (text == "UCS-2")
        return kFormUcs2;
    if (text == "UCS-4")
        return kFormUcs4;
    return kFormUtf8;
}

void readTraceSetting()
{
    std::string on;
    readKey("ODBC", "Trace", "", kOptionChars, on);
    if (strcasecmp(on.c_str(), "yes") != 0 && strcasecmp(on.c_str(), "on") != 0 && on != "1")
        return;
    std::string file;
    readKey("ODBC", "TraceFile", "", 512, file);
    setTrace(true, file);
}

int16_t checkDsn(HandleHeader *handle, std::wstring_view dsn, int32_t &word)
{
    UWORD mode = 0;
    bool found = false;
    if (SQLGetConfigMode(&mode) && mode <= ODBC_SYSTEM_DSN && !dsn.empty()) {
        std::string name = narrowOf(dsn);
        // Only the bytes the list fills are read, so the buffer is not cleared first: clearing 64 KiB costs
        // more than the rest of the check.
        const std::unique_ptr<char[]> sections(new char[kSectionListMax]);
        int n = SQLGetPrivateProfileString(nullptr, nullptr, "", sections.get(), kSectionListMax - 1, kIniFile);
        n = n < 0 ? 0 : std::min(n, kSectionListMax - 1);
        sections[static_cast<size_t>(n)] = '\0';
        for (int at = 0; at < n && sections[static_cast<size_t>(at)] != '\0';) {
            const char *section = sections.get() + at;
            if (strcasecmp(section, name.c_str()) == 0 && strcasecmp(section, "ODBC") != 0)
                found = true;
            at += static_cast<int>(std::strlen(section)) + 1;
        }
    }
    if (found)
        return 0;
    return handle != nullptr ? recordDriverError(handle, kErrNoDsn, word) : -1;
}

std::wstring dsnClientLocale(std::wstring_view dsn)
{
    int32_t ignored = 0;
    if (checkDsn(nullptr, dsn, ignored) != 0)
        return {};
    const std::string section = narrowOf(dsn);
    std::string text;
    readKey(section, "CLIENT_LOCALE", codeset::kDefaultLocale.data(), 260, text);
    std::wstring locale;
    // A name too long for the connection's field is one loadDsn refuses.
    if (codeset::fromClient(fileCodeSets(text), text, locale) != 0 || locale.size() >= kLocaleChars)
        return {};
    return locale;
}

int16_t loadDsn(DbcBlock *dbc, ConnInfo &info, std::wstring_view dsn, int32_t &word)
{
    HandleHeader *handle = dbc;
    if (int16_t rc = checkDsn(handle, dsn, word); rc != 0)
        return rc;
    if (!setField(info.dsn, dsn))
        return recordDriverError(handle, kErrLength, word);
    info.flags |= kBitDsn;
    const std::string section = narrowOf(dsn);
    const SectionKeys keys(section);
    std::string text;
    readKey(section, "CLIENT_LOCALE", codeset::kDefaultLocale.data(), 260, text, &keys);
    const codeset::CodeSets &sets = fileCodeSets(text);
    int16_t rc = 0;
    auto textKey = [&](const char *key, const char *fallback, int size, auto &field, uint32_t bit) {
        if (rc == 0 && readKey(section, key, fallback, size, text, &keys) > 0) {
            rc = storeText(handle, sets, field, text, word);
            info.flags |= bit;
        }
    };

    if (dbc != nullptr && dbc->catalog_set != 0)
        info.flags |= kBitDatabase;
    else
        textKey("DATABASE", "", 260, info.database, kBitDatabase);
    textKey("CLIENT_LOCALE", "en_US.8859-1", 260, info.client_locale, kBitClientLocale);
    textKey("DB_LOCALE", "en_US.8859-1", 260, info.db_locale, kBitDbLocale);
    textKey("TRANSLATIONDLL", "", 260, info.translation_dll, kBitTranslationDll);
    textKey("TRANSLATIONOPTION", "", 129, info.translation_option, kBitTranslationOption);
    if (rc != 0)
        return rc;
    if (readKey(section, "VMBCHARLENEXACT", "", kOptionChars, text, &keys) > 0) {
        info.vmb_char_len_exact = beginsWithOne(text) ? 1 : 0;
        info.flags |= kBitVmbCharLenExact;
    }
    textKey("SERVER", "", 129, info.server, kBitServer);
    if (rc == 0 && (info.flags & kBitServer) == 0)
        textKey("SERVERNAME", "", 129, info.server, kBitServer);
    if (rc != 0)
        return rc;
    CheckRirEnv();
    if (int16_t zrc = readServerEntry(handle, info, word); zrc != 0)
        return zrc;
    textKey("UID", "", 33, info.uid, kBitUid);
    if (rc == 0 && (info.flags & kBitUid) == 0)
        textKey("LOGONID", "", 33, info.uid, kBitUid);
    if (rc != 0)
        return rc;
    std::string stored;
    if (readKey(section, "PWD", "", kPasswordChars, stored, &keys) > 0) {
        info.flags |= kBitPwd;
        if (!stored.empty()) {
            std::string kept = scramblePassword(stored, narrowOf(info.uid), kScrambleToKept);
            rc = storeRead(handle, info.pwd, kept, word);
            secureWipe(kept);
        }
        secureWipe(stored);
        if (rc != 0)
            return rc;
    }
    if (readKey(section, "CURSORBEHAVIOR", "", kOptionChars, text, &keys) > 0) {
        info.cursor_behavior = beginsWithOne(text) ? kCursorPreserve : kCursorClose;
        info.flags |= kBitCursorBehavior;
    }
    textKey("DESCRIPTION", "", 260, info.description, kBitDescription);
    if (rc != 0)
        return rc;
    if (dbc != nullptr && readKey(section, "DefaultUDTFetchType", "", kOptionChars, text, &keys) >= 0)
        dbc->default_udt_fetch_type = strncasecmp(text.c_str(), "SQL_C_CHAR", 10) == 0 ? 1 : -2;
    for (const DsnOption &option : kDsnOptions) {
        if (info.flags & option.bit)
            continue;
        readKey(section, option.key, "", kOptionChars, text, &keys);
        info.*option.field = option.onUnlessZero ? (!text.empty() && text[0] == '0' ? 0 : 1) : (beginsWithOne(text) ? 1 : 0);
        info.flags |= option.bit;
    }
    if ((info.flags & kBitFetchBufferSize) == 0) {
        info.fetch_buffer_size = readKey(section, "FETCHBUFFERSIZE", "", kOptionChars, text, &keys) > 0
                                     ? static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10))
                                     : kDefaultFetchBufferSize;
    }
    for (const DsnOption &option : kLateOptions) {
        if (readKey(section, option.key, "", kOptionChars, text, &keys) > 0) {
            info.*option.field = beginsWithOne(text) ? 1 : 0;
            info.flags |= option.bit;
        }
    }
    return 0;
}

bool storeDsn(const ConnInfo &info, std::wstring_view dsn)
{
    const std::string section = narrowOf(dsn);
    const codeset::CodeSets &sets = fileCodeSets(narrowOf(info.client_locale));
    bool ok = true;
    auto put = [&](const char *key, const std::string &value) {
        ok = SQLWritePrivateProfileString(section.c_str(), key, value.c_str(), kIniFile) && ok;
    };
    auto one = [](bool on) { return std::string(on ? "1" : "0"); };
    put("DATABASE", fileText(sets, info.database));
    put("SERVER", fileText(sets, info.server));
    put("HOST", fileText(sets, info.host));
    put("SERVICE", fileText(sets, info.service));
    put("PROTOCOL", fileText(sets, info.protocol));
    put("UID", fileText(sets, info.uid));
    std::string stored;
    if (info.pwd[0] != L'\0') {
        std::string kept = narrowOf(info.pwd);
        stored = scramblePassword(kept, narrowOf(info.uid), kScrambleToStored);
        secureWipe(kept);
    }
    if (!stored.empty())
        restrictDsnFiles();
    put("PWD", stored);
    put("CLIENT_LOCALE", narrowOf(info.client_locale));
    put("DB_LOCALE", narrowOf(info.db_locale));
    put("TRANSLATIONDLL", fileText(sets, info.translation_dll));
    put("TRANSLATIONOPTION", fileText(sets, info.translation_option));
    put("VMBCHARLENEXACT", one(info.vmb_char_len_exact == 1));
    put("CURSORBEHAVIOR", one(info.cursor_behavior == kCursorPreserve));
    put("DESCRIPTION", fileText(sets, info.description));
    put("ENABLESCROLLABLECURSORS", one(info.scrollable_cursors == 1));
    put("ENABLEINSERTCURSORS", one(info.insert_cursors == 1));
    put("OPTIMIZEAUTOCOMMIT", one(info.optimize_autocommit == 1));
    put("OPTOFC", one(info.optofc == 1));
    put("REPORTKEYSETCURSORS", one(info.report_keyset_cursors == 1));
    put("NEEDODBCTYPESONLY", one(info.odbc_types_only == 1));
    put("FETCHBUFFERSIZE", std::to_string(info.fetch_buffer_size));
    put("DESCRIBEDECIMALFLOATPOINT", one(info.describe_decimal_float == 1));
    put("DONOTUSELVARCHAR", one(info.no_lvarchar == 1));
    put("REPORTCHARCOLASWIDECHARCOL", one(info.report_char_as_wide == 1));
    put("USESERVERDBLOCALE", one(info.use_server_db_locale == 1));
    secureWipe(stored);
    return ok;
}

bool writeDsnSection(std::wstring_view dsn, std::wstring_view driver)
{
    return SQLWriteDSNToIni(narrowOf(dsn).c_str(), narrowOf(driver).c_str()) != 0;
}

bool removeDsnSection(std::wstring_view dsn)
{
    return SQLRemoveDSNFromIni(narrowOf(dsn).c_str()) != 0;
}

}  // namespace odbc
