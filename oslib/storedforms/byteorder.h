/* byteorder.h: loads and stores of stored values at any alignment.
 *
 * Multi-byte integers in files and messages are big-endian and may sit at any address; CHAR fields are
 * blank-padded without a NUL; VARCHAR fields are a length byte and the data; SMALLFLOAT and FLOAT have a
 * native form (the host's memory image) and a network form (IEEE 754, most significant byte first),
 * chosen per call by a flag (1 = network form, anything else = native) that the caller takes from the
 * connection. A float field whose bytes are all 0xFF is NULL. Every store takes the value (or source)
 * first and the destination second.
 */
#ifndef TSN_OSLIB_BYTEORDER_H
#define TSN_OSLIB_BYTEORDER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Eight 0xFF bytes: the NULL pattern of FLOAT (all eight) and SMALLFLOAT (the first four). */
extern const unsigned char fltnull[8];

/* The host's float format tag: "IEEEI" (least significant byte first) or "IEEEM". */
const char *tsn_host_float_format(void);

/* Big-endian 2-byte load (signed) and store of the low 16 bits. */
int ldint(const void *p);
void stint(int value, void *p);
/* The 16-bit value as 2 bytes in host order. */
void stshort(int16_t value, void *p);
/* Big-endian 4-byte load (signed result) and store of the low 32 bits (returns the value). */
int32_t ldlong(const void *p);
/* ldlong's load, for the per-row paths that want it without a call. */
static inline int32_t tsn_load_be32(const void *p)
{
    const unsigned char *b = (const unsigned char *)p;
    uint32_t v = ((uint32_t)b[0] << 24) | ((uint32_t)b[1] << 16) | ((uint32_t)b[2] << 8) | (uint32_t)b[3];
    return (int32_t)v;
}
int32_t stlong(int32_t value, void *p);
/* stlong's and stint's stores, for the per-row paths that want them without a call. */
static inline void tsn_store_be32(int32_t value, void *p)
{
    unsigned char *b = (unsigned char *)p;
    const uint32_t v = (uint32_t)value;
    b[0] = (unsigned char)(v >> 24);
    b[1] = (unsigned char)(v >> 16);
    b[2] = (unsigned char)(v >> 8);
    b[3] = (unsigned char)v;
}
static inline void tsn_store_be16(int value, void *p)
{
    unsigned char *b = (unsigned char *)p;
    b[0] = (unsigned char)((unsigned)value >> 8);
    b[1] = (unsigned char)value;
}
/* Big-endian 8-byte load and store, for pointer-sized and 64-bit fields. */
int64_t ldptr(const void *p);
void stptr(int64_t value, void *p);

/* CHAR field of n bytes into a NUL-terminated string without trailing blanks (dst holds n + 1 bytes;
 * src and dst may be the same buffer). */
void ldchar(const char *src, int n, char *dst);
/* String into an n-byte CHAR field: its bytes, then blanks; NULL gives n blanks; no NUL is written. */
void stchar(const char *src, char *dst, int n);
/* min(L, n) data bytes of the VARCHAR field at src (L its length byte) into dst, then a NUL. */
void ldvarchar(const char *src, int n, char *dst);
/* VARCHAR field: length byte (the string's length, at most n and 255), then n data bytes (the string
 * blank-padded); NULL gives the NULL form 0x01 0x00. */
void stvarchar(const char *src, char *dst, int n);

/* Native floats. */
double ldfloat(const void *p);
void stfloat(double value, void *p);
double lddbl(const void *p);
void stdbl(double value, void *p);
/* Native (flag != 1) or network (flag == 1) floats. */
double network_ldfloat(const void *p, int flag);
double network_lddbl(const void *p, int flag);
void network_stfloat(double value, void *p, int flag);
void network_stdbl(double value, void *p, int flag);

/* Loads with a NULL test: *isnull becomes 1 for the NULL pattern, else 0. A NULL SMALLFLOAT yields the
 * single whose bits are all ones; a NULL FLOAT the load of the eight 0xFF bytes. */
float ldfltnull(const void *p, int16_t *isnull);
float network_ldfltnull(const void *p, int16_t *isnull, int flag);
double lddblnull(const void *p, int16_t *isnull);
double network_lddblnull(const void *p, int16_t *isnull, int flag);
/* Stores with a NULL flag: isnull non-zero writes the NULL pattern whatever the value. */
void stfltnull(double value, void *p, int isnull);
void network_stfltnull(double value, void *p, int isnull, int flag);
void stdblnull(double value, void *p, int isnull);
void network_stdblnull(double value, void *p, int isnull, int flag);

#ifdef __cplusplus
}
#endif

#endif /* TSN_OSLIB_BYTEORDER_H */
