// The XA switch tables a transaction manager takes from the driver library, and the extensions through
// which an application finds the connection of a resource manager.
#include <sql.h>

#include "odbc/handles/entry.h"
#include "odbc/handles/handles.h"
#include "odbc/xa/xa.h"

extern "C" {

TSN_ODBC_EXPORT struct xa_switch_t _Odbc_xa_switch = {
    "TESSARAN-ENGINE", TMNOMIGRATE, 0, odbc::xaOpen, odbc::xaClose, odbc::xaStart, odbc::xaEnd, odbc::xaRollback,
    odbc::xaPrepare, odbc::xaCommit, odbc::xaRecover, odbc::xaForget, odbc::xaComplete,
};

TSN_ODBC_EXPORT struct xa_switch_t _Odbc_xa_switch_mts = {
    "TESSARAN-ENGINE", TMNOMIGRATE, 0, odbc::xaMtsOpen, odbc::xaClose, odbc::xaStart, odbc::xaEnd, odbc::xaRollback,
    odbc::xaPrepare, odbc::xaCommit, odbc::xaRecover, odbc::xaForget, odbc::xaComplete,
};

TSN_ODBC_EXPORT struct xa_switch_t *_fntsnx_xa_switch(void)
{
    return &_Odbc_xa_switch;
}

// 0 with the connection, -1 when no open resource manager carried the number.
TSN_ODBC_EXPORT int TSNM_SQLGetXaHdbc(int id, SQLHDBC *hdbc)
{
    odbc::DbcBlock *dbc = nullptr;
    odbc::EnvBlock *env = nullptr;
    if (hdbc == nullptr || odbc::xaHandlesOf(id, &dbc, &env) != 0)
        return -1;
    *hdbc = dbc;
    return 0;
}

TSN_ODBC_EXPORT int TSNM_SQLGetXaHenv(int id, SQLHENV *henv)
{
    odbc::DbcBlock *dbc = nullptr;
    odbc::EnvBlock *env = nullptr;
    if (henv == nullptr || odbc::xaHandlesOf(id, &dbc, &env) != 0)
        return -1;
    *henv = env;
    return 0;
}

}  // extern "C"
