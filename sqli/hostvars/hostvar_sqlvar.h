/*
 * The host-variable item (sqlvar) as the host-variable, request and value-encoding code reads it: the
 * public dynamic-SQL descriptor record.
 */
#ifndef TSN_SQLI_HOSTVAR_SQLVAR_H
#define TSN_SQLI_HOSTVAR_SQLVAR_H

#include "sqlda.h"

#endif
