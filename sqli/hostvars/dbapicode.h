/*
 * The optional one-byte code translation named by DBAPICODE: two 256-byte tables, database byte to host
 * byte and host byte to database byte, loaded once from the table file "crtc00" + 256 + 256 bytes.
 */
#ifndef TSN_SQLI_DBAPICODE_H
#define TSN_SQLI_DBAPICODE_H

#include <stdint.h>

#include "oslib/control/ostcb.h"

#ifdef __cplusplus
extern "C" {
#endif

struct sqlitcb;

/* Size of the table file: header, database-to-host table, host-to-database table. */
enum { DBAPI_HEADER_LEN = 6, DBAPI_TABLE_LEN = 256, DBAPI_FILE_LEN = 6 + 2 * 256 };

typedef int (*sq_copyfunc)(const char *source, char *destination, int32_t length);

/* The setting follows the environment at each connect of the thread that connects, so the thread-safe
 * build keeps it, with the tables it loads, per thread. */
extern TSN_PER_THREAD unsigned char usrconvarr[256]; /* database byte -> host byte */
extern TSN_PER_THREAD unsigned char dbconvarr[256];  /* host byte -> database byte */
extern TSN_PER_THREAD int16_t ldtbl;                  /* 1 once the tables are loaded */
extern TSN_PER_THREAD int32_t _sqdbapi;               /* 1 while DBAPICODE is in force for the connection */
extern TSN_PER_THREAD sq_copyfunc CPDBTOVAR;          /* _sqDBtoVAR or a plain copy */
extern TSN_PER_THREAD sq_copyfunc CPVARTODB;          /* _sqVARtoDB or a plain copy */

/*
 * Translate exactly length bytes from source to destination (which may be the same buffer), loading the
 * tables first when needed. No terminator is written: the destination may be an exact-size field; a
 * caller that wants a string terminates it itself. 0, or -1 when the tables cannot be loaded (the error
 * is in the diagnostics area).
 */
int _sqDBtoVAR(const char *source, char *destination, int32_t length);
int _sqVARtoDB(const char *source, char *destination, int32_t length);
/* Plain copies with the same contract, used while no translation is in force. */
int _sqplaincopy(const char *source, char *destination, int32_t length);
/* Switches the copy routines: on non-zero selects the translating pair, else the plain copies. */
void _sqsetdbapi(int32_t on);

/* Loads the tables named by DBAPICODE: 0, or -1 with -461, -33501 or -33502 in the diagnostics area. */
int ldconvtbl(void);
/* Each byte of source replaced by the table entry it indexes; exactly length bytes, no terminator. */
void convtuple(const char *source, int32_t length, char *destination, const unsigned char *table);

/* Grows the block's translation buffer in 512-byte steps to hold length + 1 bytes; returns length
 * (-1 when out of memory, leaving the buffer NULL). */
int32_t _sqapimem(int32_t length, struct sqlitcb *block);

#ifdef __cplusplus
}
#endif

#endif
