/*
 * milo.h - the smart large objects of the client API (included by mi.h).
 *
 * A smart large object is an object of bytes the server keeps in the database, named by a handle of 72
 * bytes (mi_lo) that programs copy by value and store in columns. An object is opened on a connection
 * and reached through the descriptor that open and create give; each read and write moves its position.
 * Handles have a text form of 144 hexadecimal digits. Results as in mi.h: -1 (MI_ERROR) or NULL for a
 * failure, which is also raised as an error event on the connection.
 */
#ifndef TSN_INCL_MILO_H
#define TSN_INCL_MILO_H

#include "int8.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mi_connection mi_connection;

/* A handle: opaque bytes, copied and compared whole. */
#define MI_LO_SIZE 72
typedef struct mi_lo {
    unsigned char lo_bytes[MI_LO_SIZE];
} mi_lo;

typedef struct tsn_lo_create_spec_s tsn_lo_create_spec_s; /* how a new object is made (opaque) */
typedef struct tsn_lo_stat_s tsn_lo_stat_s;               /* the status of an open object (opaque) */
typedef int MI_LO_FD;

#define MI_OK 0

/* Access flags of mi_lo_open and mi_lo_create: one of MI_LO_RDONLY, MI_LO_WRONLY and MI_LO_RDWR, with
 * MI_LO_APPEND for writes at the end whatever the position. Other bits are refused. */
#define MI_LO_APPEND 0x1
#define MI_LO_WRONLY 0x2
#define MI_LO_RDONLY 0x4
#define MI_LO_RDWR   0x8

/* Whence of mi_lo_seek. */
#define MI_LO_SEEK_SET 0
#define MI_LO_SEEK_CUR 1
#define MI_LO_SEEK_END 2

/* Create specifications. mi_lo_spec_init makes a new one into *spec when *spec is NULL, else sets the
 * given one back to the defaults (no largest size); freed with mi_lo_spec_free. MI_OK or MI_ERROR. */
int mi_lo_spec_init(mi_connection *conn, tsn_lo_create_spec_s **spec);
int mi_lo_spec_free(mi_connection *conn, tsn_lo_create_spec_s *spec);
/* The size the object may not grow past (0: no limit of its own). */
int mi_lo_specset_maxbytes(tsn_lo_create_spec_s *spec, const tsn_int8_t *size);
int mi_lo_specget_maxbytes(const tsn_lo_create_spec_s *spec, tsn_int8_t *size);

/* Makes a new empty object (spec NULL: the defaults) and opens it with flags. Its handle is written to
 * **handle, or to a new handle freed with mi_free when *handle is NULL. The descriptor, or MI_ERROR. */
MI_LO_FD mi_lo_create(mi_connection *conn, const tsn_lo_create_spec_s *spec, int flags, mi_lo **handle);
/* Opens the object of the handle: the descriptor, or MI_ERROR. */
MI_LO_FD mi_lo_open(mi_connection *conn, const mi_lo *handle, int flags);
int mi_lo_close(mi_connection *conn, MI_LO_FD fd);
/* Bytes read at the position (0 at the end; fewer than length only at the end), or MI_ERROR. */
int mi_lo_read(mi_connection *conn, MI_LO_FD fd, char *buffer, int length);
/* Bytes written at the position (the object grows; a gap after a seek past the end reads as zeros), or
 * MI_ERROR (the pieces of a write longer than 1 MB written before a failure stay written). */
int mi_lo_write(mi_connection *conn, MI_LO_FD fd, const char *buffer, int length);
/* Moves the position (past the end too); the new position goes to *position. MI_OK or MI_ERROR. */
int mi_lo_seek(mi_connection *conn, MI_LO_FD fd, const tsn_int8_t *offset, int whence, tsn_int8_t *position);
/* Sets the size: bytes past it are dropped, a larger size reads as zeros. MI_OK or MI_ERROR. */
int mi_lo_truncate(mi_connection *conn, MI_LO_FD fd, const tsn_int8_t *size);
/* The status of the open object into *status (a new one, freed with mi_lo_stat_free). MI_OK or MI_ERROR. */
int mi_lo_stat(mi_connection *conn, MI_LO_FD fd, tsn_lo_stat_s **status);
int tsn_lo_stat_size(const tsn_lo_stat_s *status, tsn_int8_t *size);
int mi_lo_stat_free(mi_connection *conn, tsn_lo_stat_s *status);

/* The text form of a handle, freed with mi_free (NULL without memory). */
char *mi_lo_to_string(const mi_lo *handle);
/* The handle of a text form, freed with mi_free; NULL for text that is not exactly 144 hexadecimal
 * digits. */
mi_lo *mi_lo_from_string(const char *text);

#ifdef __cplusplus
}
#endif

#endif /* TSN_INCL_MILO_H */
