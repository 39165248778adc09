/*
 * One input value on the wire (the values of a BIND list, of UEXECUTE and of fast-path arguments).
 *
 * A value is: the int16 type word (SQL type in the low byte, flags above); for an extended type on a
 * connection with capability byte 0 bit 0x20, the owner and type names (int16 length, bytes, pad);
 * the int16 indicator (-1 NULL, 0 present); the int16 precision word; then, when present, the data in
 * the form of its SQL type. A NULL from a host variable is always the words -1 and 0.
 */
#ifndef TSN_SQLI_VALUEENC_H
#define TSN_SQLI_VALUEENC_H

#include <stdint.h>

#include "sqli/hostvars/hostvar_sqlvar.h"
#include "sqli/outcomes/sqlitcb.h"
#include "sqlvarlen.h"
#include "value.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One host variable (host types below 200); indicator may be NULL. */
void _sqs_v(struct sqlvar_struct *item, int hosttype, int16_t *indicator, sqlitcb *block);
/* The same by the general way, which every host type takes: _sqs_v writes a present int host variable
 * without it, the same bytes. */
void _sqs_v_general(struct sqlvar_struct *item, int hosttype, int16_t *indicator, sqlitcb *block);
/* One value record; floats travel as DECIMAL when floatdec is non-zero. */
void _sqs_val(val_t *value, int floatdec, sqlitcb *block);
void _sqs_val_vchk(val_t *value, int floatdec, sqlitcb *block, int ignored);
/* The SQL type of a host type (-1 for types of other host languages); *wiretype receives the type word
 * that goes on the wire, written when write is non-zero. value is the host data (a locator for BYTE and
 * TEXT), xid the item's extended type id. */
int _sqstype(int hosttype, void *value, int *wiretype, int write, int32_t xid, sqlitcb *block);
/* A text for the server: converted (see sqli/protocol/reqbuild.h), with cap cut to 32767 bytes (-1279
 * recorded on an ANSI database); with lenflag its length (int32 with longflag, else int16) then the bytes
 * and a pad, else the string form. 0, or the conversion's error (the text then went unconverted). */
int putchstr(const char *text, int32_t length, int lenflag, int longflag, sqlitcb *block, int cap);
/* The record's 32-bit length, its bytes and a pad. */
void _sqs_binary(tsn_var_t *record, sqlitcb *block);

#ifdef __cplusplus
}

namespace sqreq {
// The NULL rule of an input host variable: a negative indicator is NULL and a positive one present; an
// indicator of 0 makes a character host variable present, and otherwise (and without an indicator) the
// value's own NULL form decides. No data is NULL.
bool hostValueIsNull(const sqlvar_struct *item, int hosttype, const int16_t *indicator);
}  // namespace sqreq
#endif

#endif
