/*
 * Smart large objects on the current connection: one operation of the engine's large-object request
 * (140) and its reply (141) per call. The request carries the operation, a descriptor, access flags or a
 * whence, a 64-bit number (offset, size, length, the largest size of a new object) and bytes (a handle,
 * the data written); the reply a count, a 64-bit number and bytes (a new handle, the data read).
 */
#ifndef TSN_SQLI_LARGEOBJECT_H
#define TSN_SQLI_LARGEOBJECT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct sqlitcb;

enum {
    SQLI_LARGEOBJECT = 140,
    SQLI_LARGEOBJECT_REPLY = 141,
    /* The most bytes one request writes or one reply reads. */
    SQLI_LO_MAX_TRANSFER = 1 << 20
};

/* Operations of the request. */
enum sqli_lo_operation {
    SQLI_LO_CREATE = 1,
    SQLI_LO_OPEN = 2,
    SQLI_LO_READ = 3,
    SQLI_LO_WRITE = 4,
    SQLI_LO_SEEK = 5,
    SQLI_LO_TRUNCATE = 6,
    SQLI_LO_SIZE = 7,
    SQLI_LO_CLOSE = 8
};

typedef struct sqli_lo_call {
    /* sent */
    int16_t operation;
    int32_t descriptor;
    int32_t flags;       /* access flags, or the whence of a seek */
    int64_t number;      /* offset, size, read length, largest size */
    const char *data;    /* the handle of open, the bytes of write */
    int32_t length;      /* at most SQLI_LO_MAX_TRANSFER */
    /* received */
    char *out;           /* room for the reply's bytes */
    int32_t capacity;    /* its size: a reply with more bytes is a protocol error */
    int32_t count;       /* descriptor, or bytes read or written */
    int64_t result;      /* position, size */
    int32_t out_length;  /* bytes stored at out */
} sqli_lo_call;

/* Runs the operation on the current connection: SQLCODE (0 success, the server's error in sqlca), or -1
 * without touching sqlca when the runtime's control block cannot be made. block may be NULL. */
int32_t _sqlargeobject(sqli_lo_call *call, struct sqlitcb *block);

/* Reads the reply item 141 after its code into call: 0, or -1 when its length is negative or beyond the
 * room call gives (the stream is then out of step and nothing is stored). */
struct currpipe;
int32_t _sqg_largeobject(sqli_lo_call *call, struct currpipe *pipe);

#ifdef __cplusplus
}
#endif

#endif
