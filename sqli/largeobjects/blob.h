/*
 * BYTE and TEXT values on the wire: the senders of statement inputs and insert-cursor rows (BLOBSEND and
 * BLOBDATA segments), the receivers of fetched columns (BLOBGET, then BLOBDATA segments back), the array
 * fetch of every BYTE/TEXT column of a batch of rows (ARRAYBLOBS), and the transfer buffers they share.
 *
 * Segments: code 39, a 16-bit length n, n bytes and a zero pad byte when n is odd; at most 1024 bytes of
 * unconverted data per segment; a segment of length 0 ends a value. A value whose source fails is ended
 * with XFERABORT (40) instead.
 */
#ifndef TSN_SQLI_BLOB_H
#define TSN_SQLI_BLOB_H

#include <stdint.h>

#include "locator.h"
#include "sqli/hostvars/hostvar_sqlvar.h"
#include "sqli/statement/sqcursor.h"
#include "sqli/outcomes/sqlitcb.h"
#include "value.h"
#include "zodado/gllocale.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sizes of the transfer buffers: data of one segment (with room for a partial character carried over),
 * the 4-byte item header before it when sending, and the conversion output. */
enum {
    SQ_BLOB_SEGMENT = 1024,
    SQ_BLOB_DATABUF = 1028,
    SQ_BLOB_HEADER = 4,
    SQ_BLOB_CONVBUF = 4101,
    SQ_BLOB_CARRY_MAX = 4
};

/* Makes the control block's two transfer buffers on first use: 0, or -406 recorded. */
int blob_buffer(sqlitcb *block);

/*
 * Converts one piece of input (length bytes) into output (room bytes): 0 with *outlen set, or -1.
 * Output that does not fit is a failure. An incomplete character at the end of the input is not: its
 * bytes (at most 4) go to carry with *carrylen set; any other conversion error fails.
 */
int gcv_blob_buffer(gl_cv_desc *converter, const char *input, int32_t length, char *output, int32_t room,
                    int32_t *outlen, char *carry, int32_t *carrylen);

/*
 * Senders. _sqs_blobs sends the statement's non-NULL BYTE/TEXT inputs (locator and file host types) after
 * a BLOBSEND item that carries the control block's count of them (nothing when the count is 0): from the
 * sqlda's items when da is given, else from count items when items is given, else from count value
 * records. _sqs_tupblob sends those of one insert-cursor row without the BLOBSEND item. Both stop at the
 * first failure and return its code (0 on success).
 */
int _sqs_blobs(struct sqlda *da, val_t *values, sqlitcb *block, int unused, struct sqlvar_struct *items,
               int count);
int _sqs_tupblob(int count, struct sqlvar_struct *items, int unused, sqlitcb *block);
/* One locator's bytes / one file's bytes (namelen 0: name is NUL-terminated; type 12 converts): 0, or the
 * failure's code after the value was ended with XFERABORT. */
int _sqs_b(loc_t *locator, sqlitcb *block);
int _sqs_fb(const char *name, int namelen, int type, sqlitcb *block);

/*
 * Receivers of one BYTE/TEXT column of the current row of cursor: descriptor is the column's 56-byte
 * stored descriptor from the row image. Into a locator, or into the named file (namelen 0: NUL-
 * terminated; created 0600 even for a NULL value). 0 or -1; *indicator -1 NULL, 0 a value, 1 the value
 * did not fit the memory buffer (truncated; SQLCODE is then -451 and the fetch goes on).
 */
int _sqg_blob(char *descriptor, int coltype, int desclen, void *locator, int16_t *indicator, sqlitcb *block,
              sqcursor *cursor);
int _sqg_fblob(char *descriptor, int desclen, char *filename, int namelen, int16_t *indicator, int coltype,
               sqlitcb *block, sqcursor *cursor);

/*
 * Array fetch: the BYTE/TEXT columns of rows rows of the cursor's fetch buffer (from the buffer start),
 * whose output items (count of them, one per column) each point at an array of locators, one per row.
 * Item pointers are read, never moved: data, indicator and indicator-variable pointers must be at the
 * first row's elements when these are called; row k uses element k.
 *
 *   has_blobs: checks the host types (-402 no data, -999 a file host variable, -608 another type; all
 *     before any locator is touched), prepares each row's locator, stores each indicator, and returns the
 *     number of non-NULL values (negative: the error, recorded).
 *   snd_blob_spec: writes ARRAYBLOBS with values, the statement id and a BLOBGET per non-NULL value in
 *     row and column order, and ends the request; 0, or -1 with the error recorded.
 *   ret_arr_blobs: receives the values row by row: the number of values whose segments were read, or
 *     the (negative) SQLCODE of an error reply, which ends the exchange.
 *   get_eot: after a receive that stopped early, skips skip values; then reads the end of the exchange
 *     (close replies, then end of transmission, or an error reply and end of transmission): 0 or -1.
 */
int has_blobs(sqcursor *cursor, int rows, int count, struct sqlvar_struct *items, int need_indicator,
              sqlitcb *block);
int snd_blob_spec(sqcursor *cursor, int rows, int values, int count, struct sqlvar_struct *items,
                  sqlitcb *block);
int ret_arr_blobs(sqcursor *cursor, int rows, int count, struct sqlvar_struct *items, int need_indicator,
                  sqlitcb *block);
int get_eot(int skip, sqlitcb *block);
/* One BLOBGET with its descriptor (desclen must be 56; else -408 and -1). */
int send_ar_bl_spec(const char *descriptor, int desclen, sqlitcb *block);
/* Receives one value of an array fetch, described by its stored descriptor, into locator: 0; 1 truncated
 * (-451); -3 another failure after which the value was read off in step; -1 a failure that left the
 * stream out of step; -2 an error reply (the exchange is over). */
int get_ar_blobs(loc_t *locator, const char *descriptor, sqlitcb *block);

#ifdef __cplusplus
}
#endif

#endif
