// Statements: a prepared text run with the parameters' current values, and what the run reported.
#include "errnums.h"
#include "objif/connection/connimpl.h"
#include "objif/statements/preparedimpl.h"

ITStatementImpl::ITStatementImpl(const ITConnection &c) : ITPreparedImpl(c)
{
    tsn_int8cvlong(-1, &lastSerial);
}

ITStatementImpl::~ITStatementImpl()
{
    // The base destructor does not drop, so the statement and the parameter references are let go
    // here.
    ITStatementImpl::Drop();
}

int ITStatementImpl::Drop()
{
    // Prepare calls Drop first, so a newly prepared text starts again at -1.
    rowCount = -1;
    tsn_int8cvlong(-1, &lastSerial);
    return ITPreparedImpl::Drop();
}

int ITStatementImpl::Exec()
{
    mi_connection *conn = setupConn();
    if (conn == nullptr) {
        SetActive(0);
        return 0;
    }
    mi_query_finish(conn);
    int result = 0;
    // Values are bound at each run, so a SetParam between two runs takes effect in the second.
    if (bindValues(params, paramCount, true)) {
        ITParamBinding &binding = paramBinding;
        if (mi_exec_prepared_statement(statement, 0, 1, binding.Count(), binding.Values(), binding.Lengths(),
                                       binding.Nulls(), binding.Types(), 0, nullptr) == -1) {
            mi_query_finish(conn);
        } else if (mi_query_finish(conn) != -1) {
            // Read only once the run and its finish have both succeeded; otherwise the result
            // stays 0.
            rowCount = mi_result_row_count(conn);
            mi_last_serial8(conn, &lastSerial);
            result = 1;
        }
    }
    cleanupConn();
    return result;
}
