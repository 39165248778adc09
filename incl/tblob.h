/*
 * The descriptor of a BYTE or TEXT value as the server hands it out and takes it back (tblob). Its
 * stored form is 56 big-endian bytes with the fields in this order; value records hold it in place of a
 * BYTE or TEXT value.
 */
#ifndef TSN_TBLOB_H
#define TSN_TBLOB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tblob {
    int16_t tb_word1;
    int16_t tb_word2;
    int32_t tb_int1;
    int32_t tb_start;  /* first byte position */
    int32_t tb_end;    /* last byte position */
    int32_t tb_int4;
    int32_t tb_int5;
    int32_t tb_int6;
    int32_t tb_int7;
    int16_t tb_word3;
    uint16_t tb_word4;
    int16_t tb_word5;
    int16_t tb_flags;  /* TBLOB_NULL, TBLOB_BLOBFLAG */
    int32_t tb_int8;
    int32_t tb_int9;
    int32_t tb_int10;
    int32_t tb_int11;
} tblob;

enum { TBLOB_SIZE = 56, TBLOB_NULL = 0x01, TBLOB_BLOBFLAG = 0x10 };

#ifdef __cplusplus
}  /* extern "C" */

static_assert(sizeof(tblob) == TBLOB_SIZE, "the in-memory descriptor has the fields of the stored form");
#endif

#endif /* TSN_TBLOB_H */
