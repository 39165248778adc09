// Environment and connection attributes of the connect (see attributes.h), with their entry points.
#include "odbc/connection/attributes.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>

#include "odbc/handles/codeset.h"
#include "odbc/connection/connstr.h"
#include "odbc/statement/statement.h"
#include "odbc/handles/entry.h"
#include "odbc/handles/handles.h"
#include "odbc/diagnostics/trace.h"

namespace odbc {
namespace {

// Sets and reads the options of ODBC environments and connections. A set call locks the block,
// clears its diagnostics and passes the state checks; then text is converted and stored or run as
// a DATABASE statement, options that need the server are queued in dbc->pending while unconnected,
// and the rest go to setPam or setConnectAttribute. Reads pass the same state checks and answer
// largely from the connection block. Helpers record errors on the block and return a code, which
// goes to setInfoReturn together with word. Server statements run through executeOnConnection,
// which carries their diagnostics over to the connection.
enum ConnAttributeError : int32_t {
    kErrNotImplemented = 11092, kErrAttributeValue = 11095, kErrAttributeId = 11097, kErrCannotSetNow = 11119,
    kErrPamLengthType = 11085,
};
constexpr int32_t kDetailNoLogging = 11353, kDetailTypesOnly = 11416;
// The number of a null pointer stands for any invalid attribute value.
constexpr int32_t kErrValue = kErrNullPointer;

struct IsolationText {
    int32_t level;
    const char *text;
};
// Cursor stability has no SQL_TXN level, so its attribute number serves as the key in the level
// column. Of the standard levels, serializable is the one that maps to REPEATABLE READ;
// SQL_TXN_REPEATABLE_READ has no entry and setConnectAttribute refuses it.
constexpr IsolationText kIsolationTexts[] = {
    {SQL_TXN_READ_UNCOMMITTED, " SET ISOLATION TO DIRTY READ"},
    {SQL_TXN_READ_COMMITTED, " SET ISOLATION TO COMMITTED READ"},
    {SQL_TXN_SERIALIZABLE, " SET ISOLATION TO REPEATABLE READ"},
    {kAttrCursorStability, " SET ISOLATION TO CURSOR STABILITY"},
};

bool zeroOrOne(intptr_t v) { return v == 0 || v == 1; }
bool connected(const DbcBlock *dbc) { return dbc->state >= 4; }
// Relies on the PAM attribute numbers forming one unbroken range from kAttrPamFunction to
// kAttrPamChallengeLen.
bool isPamAttribute(int32_t attribute) { return attribute >= kAttrPamFunction && attribute <= kAttrPamChallengeLen; }
bool isTextAttribute(int32_t attribute)
{
    return attribute == SQL_ATTR_TRACEFILE || attribute == SQL_ATTR_TRANSLATE_LIB ||
           attribute == SQL_ATTR_CURRENT_CATALOG;
}

// Attributes that need the server: set before the connect they wait for it.
bool waitsForConnection(int32_t attribute, intptr_t value)
{
    switch (attribute) {
    case SQL_ATTR_AUTOCOMMIT: return zeroOrOne(value);
    case SQL_ATTR_TXN_ISOLATION:
        return value == SQL_TXN_READ_UNCOMMITTED || value == SQL_TXN_READ_COMMITTED || value == SQL_TXN_SERIALIZABLE;
    case kAttrCursorStability: return true;
    default: return false;
    }
}

// Expects an attribute that isPamAttribute accepts, since the last switch takes anything unknown
// as the challenge length pointer. The application's pointers are stored as they are, without
// copying what they point to, so the memory must stay valid for as long as the connection may use
// it.
int16_t setPam(DbcBlock *dbc, int32_t attribute, intptr_t value, SQLINTEGER length, int32_t &word)
{
    PamSettings &pam = dbc->pam;
    if (attribute == kAttrPamResponseBufLen || attribute == kAttrPamChallengeBufLen) {
        if (length != SQL_IS_INTEGER)
            return recordDriverError(dbc, kErrPamLengthType, word);
        if (value < 0)
            return recordDriverError(dbc, kErrLength, word);
        // An oversized length is not refused: it is stored as kPamBufferMax, and kErrOptionChanged
        // is recorded to tell the application. A value equal to the maximum passes without a
        // record.
        int32_t size = value > kPamBufferMax ? kPamBufferMax : static_cast<int32_t>(value);
        (attribute == kAttrPamResponseBufLen ? pam.response_size : pam.challenge_size) = size;
        return value > kPamBufferMax ? recordDriverError(dbc, kErrOptionChanged, word) : int16_t{0};
    }
    switch (attribute) {
    case kAttrPamFunction: pam.callback = reinterpret_cast<PamCallback>(value); break;
    case kAttrPamResponseBuf: pam.response = reinterpret_cast<void *>(value); break;
    case kAttrPamResponseLen: pam.response_length = reinterpret_cast<int32_t *>(value); break;
    case kAttrPamChallengeBuf: pam.challenge = reinterpret_cast<void *>(value); break;
    default: pam.challenge_length = reinterpret_cast<int32_t *>(value); break;
    }
    return 0;
}

// Has the same precondition as setPam: an attribute outside the PAM range would come back as the
// challenge length pointer. The two buffer sizes are plain numbers, the other values are pointers,
// and the caller picks the width of the answer accordingly.
intptr_t pamValue(const DbcBlock *dbc, int32_t attribute)
{
    const PamSettings &pam = dbc->pam;
    switch (attribute) {
    case kAttrPamFunction: return reinterpret_cast<intptr_t>(pam.callback);
    case kAttrPamResponseBuf: return reinterpret_cast<intptr_t>(pam.response);
    case kAttrPamResponseLen: return reinterpret_cast<intptr_t>(pam.response_length);
    case kAttrPamResponseBufLen: return pam.response_size;
    case kAttrPamChallengeBuf: return reinterpret_cast<intptr_t>(pam.challenge);
    case kAttrPamChallengeBufLen: return pam.challenge_size;
    default: return reinterpret_cast<intptr_t>(pam.challenge_length);
    }
}

// Isolation and cursor stability once connected: the statement goes to a full server only.
int16_t setIsolation(DbcBlock *dbc, int32_t attribute, intptr_t value, int32_t &word)
{
    // Turning cursor stability off only clears the field; no statement is sent.
    if (attribute == kAttrCursorStability && value == 0) {
        dbc->cursor_stability = 0;
        return 0;
    }
    // Without a full server the call succeeds, but no statement is sent and no field changes.
    if (dbc->full_server == 0)
        return 0;
    // Any nonzero value for cursor stability selects the same statement, so the attribute number
    // is looked up in place of the value.
    const char *text = isolationStatement(attribute == kAttrCursorStability ? kAttrCursorStability
                                                                             : static_cast<int32_t>(value));
    if (int16_t rc = executeOnConnection(dbc, text, word); rc < 0)
        return rc;
    (attribute == kAttrCursorStability ? dbc->cursor_stability : dbc->isolation) = static_cast<int32_t>(value);
    return 0;
}

int16_t setAutocommit(DbcBlock *dbc, intptr_t value, int32_t &word)
{
    if (!zeroOrOne(value))
        return recordDriverError(dbc, kErrValue, word);
    // Setting the present mode again ends here, before any commit could be sent.
    if (value == dbc->autocommit)
        return 0;
    // setConnectAttrBody queues valid values before the connect, so a call from there does not
    // reach this branch; it serves direct calls of setConnectAttribute on an unconnected block.
    if (!connected(dbc)) {
        dbc->autocommit = static_cast<int32_t>(value);
        return 0;
    }
    // Switching to autocommit ends the open transaction first. If the commit fails, tx_open and
    // the mode stay as they were. With xa_associated set, no COMMIT WORK is sent from here.
    if (value == SQL_AUTOCOMMIT_ON && dbc->tx_open != 0 && dbc->xa_associated == 0) {
        if (int16_t rc = executeOnConnection(dbc, "COMMIT WORK", word); rc < 0)
            return rc;
        dbc->tx_open = 0;
    }
    // A database without logging keeps its present mode, and the application learns of it through
    // kErrOptionChanged with the detail number.
    if (dbc->db_logged == 0)
        return recordDriverErrorEx(dbc, kErrOptionChanged, kDetailNoLogging, word);
    dbc->autocommit = static_cast<int32_t>(value);
    return 0;
}

// The options kept in the connection settings, each with its keyword bit.
struct ConnInfoOption {
    int32_t attribute;
    int16_t ConnInfo::*field;
    uint32_t bit;
};
constexpr ConnInfoOption kConnInfoOptions[] = {
    {kAttrScrollableCursors, &ConnInfo::scrollable_cursors, kBitScrollableCursors},
    {kAttrInsertCursors, &ConnInfo::insert_cursors, kBitInsertCursors},
    {kAttrOptimizeAutocommit, &ConnInfo::optimize_autocommit, kBitOptimizeAutocommit},
    {kAttrOptofc, &ConnInfo::optofc, kBitOptofc},
    {kAttrReportKeysetCursors, &ConnInfo::report_keyset_cursors, kBitReportKeysetCursors},
    {kAttrOdbcTypesOnly, &ConnInfo::odbc_types_only, kBitOdbcTypesOnly},
};
// Returns null for an attribute that is not in the table; both callers then go on to the PAM
// range.
const ConnInfoOption *connInfoOption(int32_t attribute)
{
    for (const ConnInfoOption &o : kConnInfoOptions)
        if (o.attribute == attribute)
            return &o;
    return nullptr;
}

// Accepts only 0 and 1.
int16_t setConnInfoOption(DbcBlock *dbc, const ConnInfoOption &option, intptr_t value, int32_t &word)
{
    if (!zeroOrOne(value))
        return recordDriverError(dbc, kErrValue, word);
    // Once connected, types-only can be switched on only if odbc_types_only_mode is already set.
    // Switching it off, or setting it before the connect, is not restricted.
    if (option.attribute == kAttrOdbcTypesOnly && connected(dbc) && value == 1 && dbc->odbc_types_only_mode == 0)
        return recordDriverErrorEx(dbc, kErrGeneral, kDetailTypesOnly, word);
    dbc->info.*option.field = static_cast<int16_t>(value);
    // The bit is set for a value of 0 as well, which keeps an option set to 0 distinct from one
    // that was never set.
    dbc->info.flags |= option.bit;
    return 0;
}

// The refusals that depend on the connection's state: 0 or the recorded result.
int16_t checkConnState(DbcBlock *dbc, int32_t attribute, bool set, int32_t &word)
{
    bool translation = attribute == SQL_ATTR_TRANSLATE_LIB || attribute == SQL_ATTR_TRANSLATE_OPTION;
    if (dbc->state == 2 && translation)
        return recordDriverError(dbc, kErrNotConnected, word);
    if (dbc->state == 3)
        return recordDriverError(dbc, kErrSequence, word);
    if (!set)
        return 0;
    if (connected(dbc) && (attribute == SQL_ATTR_ODBC_CURSORS || attribute == kAttrOptofc))
        return recordDriverError(dbc, kErrConnectionOpen, word);
    // Isolation is refused only in the middle of a manual-commit transaction on a logged database.
    // With autocommit on, without logging or with no transaction open, the change goes through.
    if (connected(dbc) && attribute == SQL_ATTR_TXN_ISOLATION && dbc->tx_open != 0 &&
        dbc->autocommit == SQL_AUTOCOMMIT_OFF && dbc->db_logged != 0)
        return recordDriverError(dbc, kErrCannotSetNow, word);
    return 0;
}

// A database name goes into a DATABASE statement as it stands, so it must be an identifier and nothing
// more: letters, digits, '_', '@', '.', ':', '/' and '-'.
bool isDatabaseName(std::wstring_view name)
{
    if (name.empty())
        return false;
    for (wchar_t c : name) {
        // Characters above 0x7F pass too, so names with national letters are accepted. Blanks,
        // quotes and semicolons fail, which keeps a name from adding further text to the
        // statement.
        bool ok = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c > 0x7F ||
                  c == L'_' || c == L'@' || c == L'.' || c == L':' || c == L'/' || c == L'-';
        if (!ok)
            return false;
    }
    return true;
}

// Before the connect the name is only stored, with its bit set in the flags; the identifier check
// applies on the connected path, where the name becomes part of a statement.
int16_t setCatalog(DbcBlock *dbc, const std::wstring &name, int32_t &word)
{
    // Set before the checks, so it records the attempt even when the name is refused.
    dbc->catalog_set = 1;
    // A name of exactly kDatabaseChars characters is refused as well, because the terminator needs
    // a place.
    if (name.size() >= kDatabaseChars)
        return recordDriverError(dbc, kErrLength, word);
    if (!connected(dbc)) {
        name.copy(dbc->info.database, name.size());
        // copy writes no terminator, so it is added by hand here and at the other two copies
        // below.
        dbc->info.database[name.size()] = L'\0';
        dbc->info.flags |= kBitDatabase;
        return 0;
    }
    // A single statement of this connection in state 5 to 7 blocks the change. As the loop comes
    // before the comparison of names, it blocks setting the current name again too.
    for (const StmtBlock *stmt : dbc->statements)
        if (stmt->state >= 5 && stmt->state <= 7)
            return recordDriverError(dbc, kErrCursorState, word);
    // No statement is needed for the database already in use.
    if (name == dbc->info.database)
        return 0;
    if (!isDatabaseName(name))
        return recordDriverError(dbc, kErrAttributeValue, word);
    std::string text;
    if (int32_t rc = codeset::toDatabase(codeSetsOf(dbc), L"DATABASE " + name, text); rc != 0)
        return recordDriverError(dbc, rc, word);
    // The statement names the connection's database also when it fails; a refused change keeps the
    // catalog the application had.
    std::wstring previous = dbc->info.database;
    if (int16_t rc = executeOnConnection(dbc, text, word); rc < 0) {
        previous.copy(dbc->info.database, previous.size());
        dbc->info.database[previous.size()] = L'\0';
        return rc;
    }
    name.copy(dbc->info.database, name.size());
    dbc->info.database[name.size()] = L'\0';
    return 0;
}

// Expects one of the three attributes that isTextAttribute accepts; the default branch takes
// whatever remains as the catalog.
int16_t setTextAttribute(DbcBlock *dbc, int32_t attribute, const std::wstring &text, int32_t &word)
{
    switch (attribute) {
    case SQL_ATTR_TRACEFILE: setTrace(traceOn(), narrowOf(text)); return 0;
    case SQL_ATTR_TRANSLATE_LIB: dbc->translate_lib = text; return 0;  // kept; no library is loaded
    default: return setCatalog(dbc, text, word);
    }
}

// Common body of the narrow and wide entry points; wide says how text values are encoded. The lock
// is held until the return, including while a statement runs on the server. The order matters:
// text attributes are dealt with first because their value is an address, and queueing comes
// before setConnectAttribute because that function acts at once.
SQLRETURN setConnectAttrBody(SQLHDBC hdbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length, bool wide)
{
    if (validateHandle(hdbc, kDbcHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *dbc = static_cast<DbcBlock *>(hdbc);
    std::lock_guard<std::recursive_mutex> lock(dbc->mutex);
    clearDiagnostics(dbc);
    int32_t word = 0;
    if (int16_t rc = checkConnState(dbc, attribute, true, word); rc != 0)
        return setInfoReturn(dbc, rc, word);
    // Integer options arrive in the pointer argument itself, not in memory that it points to.
    auto v = reinterpret_cast<intptr_t>(value);
    if (isTextAttribute(attribute)) {
        // A null trace file name is accepted and changes nothing. For the translation library and
        // the catalog a null is an error, each with its own number.
        if (value == nullptr) {
            if (attribute == SQL_ATTR_TRACEFILE)
                return SQL_SUCCESS;
            return setInfoReturn(dbc, recordDriverError(dbc, attribute == SQL_ATTR_TRANSLATE_LIB
                                                                 ? int32_t{kErrDescNullPointer} : int32_t{kErrLength}, word), word);
        }
        // SQL_NTS is the only negative length allowed for text.
        if (length < 0 && length != SQL_NTS)
            return setInfoReturn(dbc, recordDriverError(dbc, kErrLength, word), word);
        std::wstring text;
        // A narrow trace file name is taken byte by byte, as the file system sees it.
        int32_t rc = 0;
        if (wide)
            rc = wideArgument(dbc->wide_form, static_cast<SQLWCHAR *>(value), length, text);
        else if (attribute == SQL_ATTR_TRACEFILE)
            text = narrowBytes(static_cast<SQLCHAR *>(value), length);
        else
            rc = narrowArgument(codeSetsOf(dbc), static_cast<SQLCHAR *>(value), length, text);
        if (rc != 0)
            return setInfoReturn(dbc, recordDriverError(dbc, rc, word), word);
        return setInfoReturn(dbc, setTextAttribute(dbc, attribute, text, word), word);
    }
    if (!connected(dbc) && waitsForConnection(attribute, v)) {
        // Asking for the mode already in effect must also remove an earlier queued change. With
        // autocommit at 1, setting 0 queues it; setting 1 again has to erase that entry, or the
        // connect would still find the 0.
        if (attribute == SQL_ATTR_AUTOCOMMIT && v == dbc->autocommit) {
            std::erase_if(dbc->pending, [&](const PendingOption &o) { return o.attribute == attribute; });
            return SQL_SUCCESS;
        }
        // The last setting of an attribute before the connect is the one applied.
        auto same = std::find_if(dbc->pending.begin(), dbc->pending.end(),
                                 [&](const PendingOption &o) { return o.attribute == attribute; });
        if (same != dbc->pending.end())
            same->value = v;
        else
            dbc->pending.push_back({attribute, v});
        return SQL_SUCCESS;
    }
    // PAM options go straight to setPam because only this path has the application's length
    // argument, which setPam checks for the buffer sizes.
    if (isPamAttribute(attribute))
        return setInfoReturn(dbc, setPam(dbc, attribute, v, length, word), word);
    return setInfoReturn(dbc, setConnectAttribute(dbc, attribute, v, word), word);
}

// A null value asks only for the length, so neither a negative room nor a cut is an error then.
// Otherwise a negative room is refused before anything is written.
int16_t textResult(DbcBlock *dbc, std::wstring_view text, bool wide, SQLPOINTER value, SQLINTEGER room,
                   SQLINTEGER *length, int32_t &word)
{
    if (room < 0 && value != nullptr)
        return recordDriverError(dbc, kErrLength, word);
    SQLLEN full = 0;
    bool cut = wide ? wideResult(dbc->wide_form, text, value, room, full)
                    : narrowResult(codeSetsOf(dbc), text, static_cast<SQLCHAR *>(value), room, full);
    // Written also when the text was cut, so the application can see the full length from the same
    // call.
    if (length != nullptr)
        *length = static_cast<SQLINTEGER>(full);
    // Truncation still delivers what the conversion wrote; kErrTruncated is recorded in addition.
    return cut && value != nullptr ? recordDriverError(dbc, kErrTruncated, word) : int16_t{0};
}

// Mirrors setConnectAttrBody for reading. Each attribute answers in one of three shapes: a 32-bit
// number, a value as wide as a pointer, or text. The application's buffer must be large enough for
// the shape, since room is looked at for text only.
SQLRETURN getConnectAttrBody(SQLHDBC hdbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER room,
                             SQLINTEGER *length, bool wide)
{
    if (validateHandle(hdbc, kDbcHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *dbc = static_cast<DbcBlock *>(hdbc);
    std::lock_guard<std::recursive_mutex> lock(dbc->mutex);
    clearDiagnostics(dbc);
    int32_t word = 0;
    if (int16_t rc = checkConnState(dbc, attribute, false, word); rc != 0)
        return setInfoReturn(dbc, rc, word);
    // Copying with memcpy makes no demand on the alignment of the application's buffer. A null
    // value or length is skipped, so either can be asked for alone.
    auto number = [&](intptr_t v) -> SQLRETURN {
        auto answer = static_cast<SQLUINTEGER>(v);
        if (value != nullptr)
            std::memcpy(value, &answer, sizeof answer);
        if (length != nullptr)
            *length = sizeof answer;
        return setInfoReturn(dbc, 0, word);
    };
    // Writes the full pointer width, eight bytes on a 64-bit platform, where number would write
    // four and lose the upper half.
    auto pointer = [&](intptr_t p) -> SQLRETURN {
        if (value != nullptr)
            std::memcpy(value, &p, sizeof p);
        if (length != nullptr)
            *length = sizeof p;
        return setInfoReturn(dbc, 0, word);
    };
    switch (attribute) {
    case SQL_ATTR_ACCESS_MODE: return number(dbc->access_mode);
    case SQL_ATTR_AUTOCOMMIT: return number(dbc->autocommit);
    // Answers from the trace itself, not from this connection's own trace field.
    case SQL_ATTR_TRACE: return number(traceOn() ? SQL_OPT_TRACE_ON : SQL_OPT_TRACE_OFF);
    case SQL_ATTR_TRANSLATE_OPTION: return number(dbc->translate_option);
    case SQL_ATTR_ODBC_CURSORS: return number(dbc->odbc_cursors);
    // The window handle is stored as an intptr_t and needs the full width.
    case SQL_ATTR_QUIET_MODE: return pointer(dbc->quiet_window);
    case SQL_ATTR_METADATA_ID: return number(dbc->metadata_id);
    case kAttrCursorStability: return number(dbc->cursor_stability);
    case kAttrLongId: return number(dbc->long_id);
    case kAttrTypesOnlyMode: return number(dbc->odbc_types_only_mode);
    case kAttrFlag2263: return number(dbc->flag2263);
    case kAttrFlag2265: return number(dbc->flag2265);
    case kAttrFlag2252: return number(dbc->flag2252 == 1 ? 1 : 0);
    // A stored type other than SQL_C_CHAR reads as SQL_C_BINARY, so the answer is one of the two
    // values that can be set.
    case kAttrDefaultUdtFetchType: return number(dbc->default_udt_fetch_type == SQL_C_CHAR ? SQL_C_CHAR : SQL_C_BINARY);
    // An isolation of 0 means that none was set on this connection; the default level is reported
    // instead.
    case SQL_ATTR_TXN_ISOLATION: return number(dbc->isolation != 0 ? dbc->isolation : dbc->default_isolation);
    // A connection that was never opened reads as dead too, not only one marked broken.
    case SQL_ATTR_CONNECTION_DEAD: return number(connected(dbc) && dbc->broken == 0 ? SQL_CD_FALSE : SQL_CD_TRUE);
    // Succeeds without writing to value or length.
    case kAttrIgnored: return SQL_SUCCESS;
    case kAttrFetchBufferSize: return number(dbc->info.fetch_buffer_size);
    // Known only once connected; before that the read is an error, unlike that of the other number
    // attributes.
    case SQL_ATTR_AUTO_IPD:
        if (!connected(dbc))
            return setInfoReturn(dbc, recordDriverError(dbc, kErrNotConnected, word), word);
        return number(dbc->describe_input);
    case SQL_ATTR_TRACEFILE:
        return setInfoReturn(dbc, textResult(dbc, codeset::fromBytes(traceFile()), wide, value, room, length, word),
                             word);
    case SQL_ATTR_TRANSLATE_LIB:
        return setInfoReturn(dbc, textResult(dbc, dbc->translate_lib, wide, value, room, length, word), word);
    case SQL_ATTR_CURRENT_CATALOG:
        return setInfoReturn(dbc, textResult(dbc, dbc->info.database, wide, value, room, length, word), word);
    case SQL_ATTR_LOGIN_TIMEOUT: case SQL_ATTR_PACKET_SIZE: case SQL_ATTR_CONNECTION_TIMEOUT:
        return setInfoReturn(dbc, recordDriverError(dbc, kErrNotImplemented, word), word);
    default: break;
    }
    if (const ConnInfoOption *option = connInfoOption(attribute); option != nullptr)
        return number(dbc->info.*option->field);
    if (isPamAttribute(attribute)) {
        // Only the two buffer sizes are numbers; using the wrong width would overrun or half fill
        // the application's variable.
        if (attribute == kAttrPamResponseBufLen || attribute == kAttrPamChallengeBufLen)
            return number(pamValue(dbc, attribute));
        return pointer(pamValue(dbc, attribute));
    }
    return setInfoReturn(dbc, recordDriverError(dbc, kErrAttributeId, word), word);
}

}  // namespace

// Returns null when the level has no row, so callers must check the level first. The returned text
// is a constant and is not to be freed.
const char *isolationStatement(int32_t level)
{
    for (const IsolationText &t : kIsolationTexts)
        if (t.level == level)
            return t.text;
    return nullptr;
}

// Runs one statement text on a temporary statement block and moves its outcome to the connection.
// The result is 0 or kError once the statement could be taken, and whatever allocStmt returned if
// it could not. Callers that keep state of their own should change it only after a result of 0.
int16_t executeOnConnection(DbcBlock *dbc, const std::string &text, int32_t &word)
{
    // Taking a statement clears the connection's diagnostics; what the call recorded so far is kept.
    DiagHeader kept = dbc->diag;
    StmtBlock *stmt = nullptr;
    int32_t inner = 0;
    int16_t allocated = allocStmt(dbc, &stmt, inner);
    // The kept records go in front of those allocStmt may have added. The entries in ranked are
    // positions in records, so the newer ones must move by the same amount: with two kept records,
    // a new record at position 0 is now at 2. The kept positions stay valid because their records
    // are again at the start.
    dbc->diag.records.insert(dbc->diag.records.begin(), kept.records.begin(), kept.records.end());
    for (size_t &position : dbc->diag.ranked)
        position += kept.records.size();
    dbc->diag.ranked.insert(dbc->diag.ranked.begin(), kept.ranked.begin(), kept.ranked.end());
    if (allocated != 0)
        return allocated;
    int16_t rc = execDirect(stmt, text.c_str(), static_cast<int64_t>(text.size()), inner);
    // The statement's records are copied in ranked order, before freeStmt is called on the block
    // that holds them. Each position is taken as the size before the push, which is the index the
    // record gets.
    for (size_t position : stmt->diag.ranked) {
        dbc->diag.ranked.push_back(dbc->diag.records.size());
        dbc->diag.records.push_back(stmt->diag.records[position]);
    }
    // A statement that succeeded but left records makes word 1, so the caller can pass this on
    // although the return value is 0.
    if (!stmt->diag.records.empty() && rc >= 0)
        word = 1;
    // The result of freeing goes to a variable of its own and does not disturb word or the
    // statement's outcome.
    int32_t ignored = 0;
    freeStmt(stmt, SQL_DROP, ignored);
    return rc < 0 ? int16_t{kError} : int16_t{0};
}

// Applies an option at once, without queueing and without the state checks of checkConnState, so a
// caller other than setConnectAttrBody has to see to those. Text attributes are not handled here
// and end as an unknown attribute.
int16_t setConnectAttribute(DbcBlock *dbc, int32_t attribute, intptr_t value, int32_t &word)
{
    switch (attribute) {
    case SQL_ATTR_ACCESS_MODE:
        if (!zeroOrOne(value))
            return recordDriverError(dbc, kErrAttributeValue, word);
        dbc->access_mode = static_cast<int32_t>(value);
        return 0;
    case SQL_ATTR_AUTOCOMMIT: return setAutocommit(dbc, value, word);
    case SQL_ATTR_TRACE:
        if (!zeroOrOne(value))
            return recordDriverError(dbc, kErrValue, word);
        // The connection's own trace field is compared, so setting the same value twice calls
        // setTrace just once. Switching on passes the present file name along, which keeps the
        // name.
        if (value != dbc->trace) {
            dbc->trace = static_cast<int32_t>(value);
            if (value == SQL_OPT_TRACE_ON)
                setTrace(true, traceFile());
        }
        return 0;
    case SQL_ATTR_TRANSLATE_OPTION: dbc->translate_option = static_cast<int32_t>(value); return 0;
    case SQL_ATTR_TXN_ISOLATION:
        // A valid ODBC level that is not supported gets its own error; values that are no known
        // level fall to the next check.
        if (value == SQL_TXN_REPEATABLE_READ)
            return recordDriverError(dbc, kErrNotImplemented, word);
        // Used here purely as a test of the value; whether the connection is open plays no part.
        // It also ensures that setIsolation finds a statement text.
        if (!waitsForConnection(attribute, value))
            return recordDriverError(dbc, kErrOption, word);
        return setIsolation(dbc, attribute, value, word);
    case kAttrCursorStability: return setIsolation(dbc, attribute, value, word);
    case SQL_ATTR_ODBC_CURSORS:
        if (value < 0 || value > 2)  // SQL_CUR_USE_IF_NEEDED to SQL_CUR_USE_DRIVER
            return recordDriverError(dbc, kErrNotImplemented, word);
        dbc->odbc_cursors = static_cast<int32_t>(value);
        return 0;
    // Any value is accepted, as the handle is only stored.
    case SQL_ATTR_QUIET_MODE: dbc->quiet_window = value; return 0;
    case SQL_ATTR_LOGIN_TIMEOUT: case SQL_ATTR_PACKET_SIZE: case SQL_ATTR_CONNECTION_TIMEOUT:
        return recordDriverError(dbc, kErrNotImplemented, word);
    case SQL_ATTR_ANSI_APP: return recordDriverError(dbc, kErrValue, word);
    case kAttrIgnored: return 0;
    case kAttrLongId: case kAttrFlag2252: case kAttrTypesOnlyMode:
        if (!zeroOrOne(value))
            return recordDriverError(dbc, kErrValue, word);
        (attribute == kAttrLongId ? dbc->long_id : attribute == kAttrFlag2252 ? dbc->flag2252
                                                                               : dbc->odbc_types_only_mode) =
            static_cast<int16_t>(value);
        return 0;
    case kAttrDefaultUdtFetchType:
        if (value != SQL_C_CHAR && value != SQL_C_BINARY)
            return recordDriverError(dbc, kErrValue, word);
        dbc->default_udt_fetch_type = static_cast<int16_t>(value);
        return 0;
    case kAttrFetchBufferSize:
        // The default is the only size kept. Any other request still leaves the default in place
        // and is answered with kErrOptionChanged, and the flag bit is set only when the default
        // itself was asked for.
        dbc->info.fetch_buffer_size = kDefaultFetchBufferSize;
        if (value != kDefaultFetchBufferSize)
            return recordDriverError(dbc, kErrOptionChanged, word);
        dbc->info.flags |= kBitFetchBufferSize;
        return 0;
    case kAttrFlag2263: case kAttrFlag2265:
        if (!zeroOrOne(value))
            return recordDriverError(dbc, kErrValue, word);
        // The value is checked before the state, so a bad value is reported as such even when the
        // state would refuse the call as well.
        if (dbc->state < 2 || dbc->state > 5)
            return recordDriverError(dbc, kErrSequence, word);
        (attribute == kAttrFlag2263 ? dbc->flag2263 : dbc->flag2265) = static_cast<int16_t>(value);
        return 0;
    case SQL_ATTR_AUTO_IPD: return recordDriverError(dbc, kErrOption, word);
    case SQL_ATTR_METADATA_ID:
        if (!zeroOrOne(value))
            return recordDriverError(dbc, kErrValue, word);
        dbc->metadata_id = static_cast<int32_t>(value);
        return 0;
    default:
        if (const ConnInfoOption *option = connInfoOption(attribute); option != nullptr)
            return setConnInfoOption(dbc, *option, value, word);
        // There is no length argument on this path, so SQL_IS_INTEGER is passed to satisfy the
        // check that setPam makes for the buffer sizes.
        if (isPamAttribute(attribute))
            return setPam(dbc, attribute, value, SQL_IS_INTEGER, word);
        return recordDriverError(dbc, kErrAttributeId, word);
    }
}

}  // namespace odbc

using namespace odbc;

extern "C" {

// The last argument is unnamed because integer values alone are handled. Pooling, matching and
// null-termination settings are accepted for any value and stored nowhere.
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV henv, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER)
{
    if (validateHandle(henv, kEnvHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *env = static_cast<EnvBlock *>(henv);
    std::lock_guard<std::recursive_mutex> lock(env->mutex);
    clearDiagnostics(env);
    int32_t word = 0;
    intptr_t v = reinterpret_cast<intptr_t>(value);
    switch (attribute) {
    case SQL_ATTR_ODBC_VERSION:
        if (v != SQL_OV_ODBC2 && v != SQL_OV_ODBC3 && v != SQL_OV_ODBC3_80)
            return setInfoReturn(env, recordDriverError(env, kErrOption, word), word);
        // Only two behaviours are told apart: SQL_OV_ODBC3_80 is kept as 3, and SQLGetEnvAttr then
        // reports SQL_OV_ODBC3 for it.
        env->odbc_version = v == SQL_OV_ODBC2 ? 2 : 3;
        return SQL_SUCCESS;
    case SQL_ATTR_OUTPUT_NTS:
    case SQL_ATTR_CONNECTION_POOLING:
    case SQL_ATTR_CP_MATCH:
        return SQL_SUCCESS;
    default:
        return setInfoReturn(env, recordDriverError(env, kErrOption, word), word);
    }
}

// The room and length arguments are ignored, as each answer is one SQLINTEGER. Unlike the
// connection reads, a null value is an error here.
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV henv, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER,
                                                SQLINTEGER *)
{
    if (validateHandle(henv, kEnvHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *env = static_cast<EnvBlock *>(henv);
    std::lock_guard<std::recursive_mutex> lock(env->mutex);
    clearDiagnostics(env);
    int32_t word = 0;
    if (value == nullptr)
        return setInfoReturn(env, recordDriverError(env, kErrNullPointer, word), word);
    SQLINTEGER answer;
    switch (attribute) {
    case SQL_ATTR_ODBC_VERSION: answer = env->odbc_version == 2 ? SQL_OV_ODBC2 : SQL_OV_ODBC3; break;
    // A fixed answer: output strings are reported as null-terminated whatever was set.
    case SQL_ATTR_OUTPUT_NTS: answer = SQL_TRUE; break;
    default: return setInfoReturn(env, recordDriverError(env, kErrOption, word), word);
    }
    std::memcpy(value, &answer, sizeof answer);
    return SQL_SUCCESS;
}

// Takes text values as narrow, exactly as the A entry point does.
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC hdbc, SQLINTEGER attribute, SQLPOINTER value,
                                                    SQLINTEGER length)
{
    return setConnectAttrBody(hdbc, attribute, value, length, false);
}
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLSetConnectAttrA(SQLHDBC hdbc, SQLINTEGER attribute, SQLPOINTER value,
                                                     SQLINTEGER length)
{
    return setConnectAttrBody(hdbc, attribute, value, length, false);
}
// Differs from the narrow entry points only in text values, which are read in the connection's
// wide form; integer options behave the same.
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLSetConnectAttrW(SQLHDBC hdbc, SQLINTEGER attribute, SQLPOINTER value,
                                                     SQLINTEGER length)
{
    return setConnectAttrBody(hdbc, attribute, value, length, true);
}
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC hdbc, SQLINTEGER attribute, SQLPOINTER value,
                                                    SQLINTEGER room, SQLINTEGER *length)
{
    return getConnectAttrBody(hdbc, attribute, value, room, length, false);
}
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLGetConnectAttrA(SQLHDBC hdbc, SQLINTEGER attribute, SQLPOINTER value,
                                                     SQLINTEGER room, SQLINTEGER *length)
{
    return getConnectAttrBody(hdbc, attribute, value, room, length, false);
}
// Text comes back in the connection's wide form; numbers and pointers are written as in the narrow
// calls.
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLGetConnectAttrW(SQLHDBC hdbc, SQLINTEGER attribute, SQLPOINTER value,
                                                     SQLINTEGER room, SQLINTEGER *length)
{
    return getConnectAttrBody(hdbc, attribute, value, room, length, true);
}

}  // extern "C"
