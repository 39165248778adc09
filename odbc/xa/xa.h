/*
 * The driver as an X/Open XA resource manager: the resource managers a transaction manager opened (each
 * with a connection of its own), the XA verbs behind the switch tables, and the XA requests of the SQLI
 * stream with their replies.
 *
 * Every verb but open and close needs an open XA connection; a connection works on at most one branch at
 * a time (its current XID), and starting or ending another branch suspends and resumes around it.
 */
#ifndef TSN_ODBC_XA_H
#define TSN_ODBC_XA_H

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/xa_types.h"

namespace odbc {

struct DbcBlock;
struct EnvBlock;

// XA request codes of the SQLI stream and the reply that answers them.
enum XaRequest : int16_t {
    kSqliDbClose = 37, kSqliXaRollback = 65, kSqliXaClose = 66, kSqliXaCommit = 67, kSqliXaEnd = 68,
    kSqliXaForget = 69, kSqliXaPrepare = 70, kSqliXaRecover = 71, kSqliXaStart = 72, kSqliXaOpen = 82,
};
constexpr int16_t kSqliXaErr = 73;
// The longest string an open or close request carries (its length travels in 16 bits).
constexpr size_t kXaTextMax = 0xFFFF;
// The flag an open through the MTS switch adds.
constexpr long kMtsOpenFlag = 0x1000;

// Detail numbers of the general error (11060) that the XA verbs record.
enum XaDetail : int32_t {
    kDetailXaRollback = 11400, kDetailXaOpen = 11407, kDetailXaPrepare = 11410, kDetailXaCommit = 11411,
    kDetailXaRecover = 11412, kDetailXaConnect = 11413,
};

// One open resource manager.
struct RmObj {
    int32_t id = 0;    // the number at the head of the open string (0 when none)
    int32_t rmid = 0;  // the transaction manager's identifier
    DbcBlock *dbc = nullptr;  // its environment is the connection's owner
    EnvBlock *env = nullptr;  // kept apart, for when the application freed the connection
    XID current{-1, 0, 0, {}};  // the branch the connection works on (formatID -1: none)
    RmObj *next = nullptr;
};

// The open string: an optional number (digits, at most 2147483647) and '|', then a connection string
// (it holds '=') or a data-source name. False when the number part is not such a number.
bool parseOpenString(std::string_view info, int32_t &id, std::string_view &rest);

// _OdbcInitializeXID and _OdbcCmpXids: 0 when a and b name the same branch (lengths and bytes; the
// format ids are not compared), 1 otherwise (also when a is null or both have no transaction).
void initializeXid(XID *xid);
int compareXids(const XID *a, const XID *b);

// The bytes of the XA requests, without the end code: the XID requests, open and close with their
// string, and recover with its count.
std::string xaXidRequest(int16_t code, const XID &xid, int rmid, long flags);
std::string xaTextRequest(int16_t code, std::string_view text, int rmid, long flags);
std::string xaRecoverRequest(long count, int rmid, long flags);

// Writes a request into the connection's message buffer, ends it, and reads the replies. The answer is
// 0 or the first failure: the XA code of an XA reply (kept as the connection's last XA code), or the
// recorder's result of a server error, a lost link or a protocol error (which makes the last XA code
// XAER_RMFAIL). With xids, the XA reply of a recover fills at most capacity of them and the answer is the
// number it filled. Every other request passes kNotRecover as capacity: the reply of a recover is told by
// the request, not by whether the caller has room for its identifiers.
constexpr long kNotRecover = -1;
int32_t xaExchange(DbcBlock *dbc, std::string_view request, XID *xids, long capacity, int32_t &word);
// The reply loop of that exchange alone, on the replies waiting in the connection's message stream.
int32_t readXaReplies(DbcBlock *dbc, XID *xids, long capacity, int32_t &word);

// The resource-manager list (xa_rm.cpp), guarded by one recursive lock.
std::recursive_mutex &rmMutex();
RmObj *findRm(int rmid);
// The inner open and close (xa_open and xa_close after their checks).
int internalXaOpen(const char *info, int rmid, long flags);
int xaCloseRm(RmObj *rm, const char *info, long flags);
// Unlinks and frees a resource manager whose connection the application already ended.
void closeLostRm(RmObj *rm);

// The verbs behind the switch tables (xa_verbs.cpp), with the X/Open signatures' meaning.
int xaOpen(char *info, int rmid, long flags);
int xaMtsOpen(char *info, int rmid, long flags);
int xaClose(char *info, int rmid, long flags);
int xaStart(XID *xid, int rmid, long flags);
int xaEnd(XID *xid, int rmid, long flags);
int xaRollback(XID *xid, int rmid, long flags);
int xaPrepare(XID *xid, int rmid, long flags);
int xaCommit(XID *xid, int rmid, long flags);
int xaRecover(XID *xids, long count, int rmid, long flags);
int xaForget(XID *xid, int rmid, long flags);
int xaComplete(int *handle, int *retval, int rmid, long flags);

// The connection and its environment of the resource manager whose open string carried id: 0, -1 when
// there is none or the application freed them.
int xaHandlesOf(int id, DbcBlock **dbc, EnvBlock **env);

}  // namespace odbc

#endif
