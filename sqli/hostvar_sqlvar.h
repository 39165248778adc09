/*
 * The host-variable item (sqlvar) as the host-variable, request and value-encoding code reads it.
 *
 * TODO: the public dynamic-SQL descriptor header (sqlda and sqlvar) is not in the tree yet; this is the
 * least declaration of the item, in the field order of the public record, and gives way to that header
 * (include it here instead) as soon as it lands.
 */
#ifndef TSN_SQLI_HOSTVAR_SQLVAR_H
#define TSN_SQLI_HOSTVAR_SQLVAR_H

#if __has_include("sqlda.h")
#include "sqlda.h"
#else

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct sqlvar_struct {
    int16_t sqltype;        /* SQL or C host type code in the low byte, flags above */
    int32_t sqllen;
    char *sqldata;
    int16_t *sqlind;
    char *sqlname;
    char *sqlformat;
    int16_t sqlitype;       /* indicator variable: type and length */
    int16_t sqlilen;
    char *sqlidata;
    int32_t sqlxid;         /* extended type id */
    char *sqltypename;
    int16_t sqltypelen;
    int16_t sqlownerlen;
    int16_t sqlsourcetype;
    char *sqlownername;
    int32_t sqlsourceid;
    char *sqlilongdata;
    uint32_t sqlflags;
    void *sqlreserved;
};
typedef struct sqlvar_struct sqlvar_struct;

#ifdef __cplusplus
}
#endif

#endif
#endif
