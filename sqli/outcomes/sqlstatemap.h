/*
 * The SQLCODE to SQLSTATE map of the runtime.
 *
 * The map file ("cxsmpmsg.pam", or "xsmpmsg.pam" after sqli_resetMessageFile('s')) is found by the
 * message-file search and read once per process, then kept until another file is selected. Its format:
 * the 6 bytes "xsmp00", a big-endian 32-bit record count N, then N records of 13 bytes {int32 SQLCODE,
 * int32 message number of the SQLSTATE's standard text (0 none), 5 SQLSTATE characters}, sorted by
 * SQLCODE in descending order. At most 32767 records are used, and never more than the file holds.
 */
#ifndef TSN_SQLI_SQLSTATEMAP_H
#define TSN_SQLI_SQLSTATEMAP_H

#include <stdint.h>

#include "sqli/outcomes/sqlitcb.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    SQ_XSMP_HEADER = 10,      /* magic and count */
    SQ_XSMP_RECORD = 13,
    SQ_XSMP_MAXRECORDS = 32767
};

/* One loaded mapping. */
typedef struct sq_xtbl_entry {
    int32_t sqlcode;
    char sqlstate[6];
    int32_t message;
} sq_xtbl_entry;

/* Loads the selected map file when it is not loaded: 0, or -1 with the reason in *error (-1829 when
 * "cxsmpmsg.pam" cannot be found or opened, -461 for "xsmpmsg.pam", -498 a file that does not start with
 * "xsmp00", -406 no memory). A failed load is not retried until another file is selected. On success
 * *table and *count describe the loaded map (owned by the map). */
int ldxtbl(const sq_xtbl_entry **table, int32_t *count, int32_t *error);
/* Loads the map from the file at path in place of the selected one (a fixture, or a file the caller
 * found): 0, or the error as for ldxtbl. */
int sq_xtbl_loadfile(const char *path);
/* Drops the loaded map. */
void freextbl(void);
/* Position of sqlcode in the descending table, or -1. */
int32_t srchCODE(int32_t sqlcode, int32_t count, const sq_xtbl_entry *table);
/* Message number of a warning SQLSTATE's standard text; 0 for one without. */
int32_t srchWARN(const char *state);
/* Maps sqlcode (with warning SQLSTATE warn, or NULL/empty) into state (6 bytes): the message number of
 * the SQLSTATE's standard text, 0, or -1 when the map cannot be loaded (state is then "QZ001" for an
 * error and the plain success or warning state for SQLCODE 0). */
int32_t MapSqlstate(char *state, int32_t sqlcode, const char *warn, sqlitcb *block);
/* Reads a map file of the same format at path, apart from the runtime's selected map (the ODBC driver's
 * maps): 0 with a new table of the records the file holds (freed with free), or -1. */
int sq_xtbl_readfile(const char *path, sq_xtbl_entry **table, int32_t *count);
/* Name of the selected map file. */
const char *sq_xtbl_name(void);
/* The error of the last failed load (0 when the map is loaded or not tried), and whether it has been
 * reported in a diagnostics area; sq_xtbl_mark_reported records that it has. */
int32_t sq_xtbl_failure(void);
int sq_xtbl_reported(void);
void sq_xtbl_mark_reported(void);

#ifdef __cplusplus
}
#endif

#endif
