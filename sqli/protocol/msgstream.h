/*
 * The message stream of a connection: the state of its current send and receive buffers (currpipe) and
 * the put/get primitives through which every request item is written and every reply item read.
 *
 * Wire conventions: integers big-endian at any alignment; a byte string of odd length is followed by one
 * zero pad byte, so every item starts at an even offset; a length before a string is an unsigned 16-bit
 * count of its bytes (pad not counted). The buffers belong to the association layer: the stream obtains,
 * sends and receives them through ASF_Call (request types 16, 6, 7, 17) and keeps none of its own.
 *
 * Every primitive takes the currpipe last. Puts return their argument, gets the value read. A receive
 * that fails fills what was still wanted with 0xFF bytes (a 16-bit code then reads as -1) after the
 * association error has been recorded in sqlca; the rest of that reply reads the same way without asking
 * the association layer again, so the first association error is the one that stands. The ODBC driver's client calls the same primitives.
 */
#ifndef TSN_SQLI_MSGSTREAM_H
#define TSN_SQLI_MSGSTREAM_H

#include <stdint.h>

#include "asf.h"
#include "decimal.h"
#include "int8.h"
#include "oslib/storedforms/byteorder.h"
#include "oslib/control/ostcb.h"
#include "value.h"

#ifdef __cplusplus
extern "C" {
#endif

struct connp;
struct sqlitcb;

/* Float formats of a connection: host form, IEEE network form, floats travel as DECIMAL. */
enum { PIPE_FLOAT_HOST = 0, PIPE_FLOAT_NETWORK = 1, PIPE_FLOAT_DECIMAL = 2 };

/* The RETTYPE item the server holds for one prepared statement (rettype_memo.h); all zero: none. */
enum { SQ_RETTYPE_MEMO_MAX = 256 };
typedef struct sq_rettype_memo {
    int16_t known;                  /* bytes are what the server holds for stmt_id */
    int16_t pending;                /* the request being built leaves the server with bytes */
    int32_t stmt_id;
    uint32_t flushes;               /* the stream's flush count right after that request */
    int32_t length;
    unsigned char bytes[SQ_RETTYPE_MEMO_MAX];
} sq_rettype_memo;

typedef struct currpipe {
    int32_t recv_left;              /* bytes not yet consumed in the current receive buffer */
    int32_t send_left;              /* free bytes left in the current send buffer */
    unsigned char *read_pos;        /* next byte to consume */
    unsigned char *write_pos;       /* next free byte of the send buffer */
    unsigned char *recv_data;       /* data of the current receive buffer */
    unsigned char *recv_start;      /* start of the current receive buffer (for the wire trace) */
    unsigned char *send_data;       /* data of the current send buffer as obtained */
    unsigned char *send_start;      /* first byte not yet handed to the association layer */
    svcexec status;                 /* the connection's status block for every transfer */
    rscbufctl *send_buf;
    rscbufctl *recv_buf;
    struct connp *owner;            /* its break callback is used */
    ostcb *os_block;
    int16_t *request_under_way;     /* the control block's flag; callbacks only while it is 1 */
    int32_t float_format;           /* PIPE_FLOAT_* */
    int32_t send_capacity;          /* size of the send buffer as obtained (0: none) */
    int32_t send_failed;            /* a flush failed: the rest of the request is dropped */
    int32_t recv_failed;            /* a receive failed: the rest of the reply reads as 0xFF */
    uint32_t flushes;               /* buffers handed on (or dropped) so far: a change means a request went */
    sq_rettype_memo rettype_memo;   /* output types the server holds for a statement (rettype_memo.h) */
} currpipe;

/* Integers. */
int _iputint(int value, currpipe *pipe);
int _igetint(currpipe *pipe);
unsigned _iputunsigned(unsigned value, currpipe *pipe);
unsigned _igetunsigned(currpipe *pipe);
int32_t _iputlong(int32_t value, currpipe *pipe);
int32_t _igetlong(currpipe *pipe);
int64_t _iputpptr(int64_t value, currpipe *pipe);
int64_t _igetpptr(currpipe *pipe);
int _iputbyte(int value, currpipe *pipe);
int _igetbyte(currpipe *pipe);

/* Bytes: raw; with a pad byte when n is odd; the standard string form (uint16 n, bytes, pad). */
const void *_iputbuf(const void *bytes, int32_t n, currpipe *pipe);
void *_igetbuf(void *bytes, int32_t n, currpipe *pipe);
const void *_iputpbuf(const void *bytes, int32_t n, currpipe *pipe);
void *_igetpbuf(void *bytes, int32_t n, currpipe *pipe);
const void *_iputlbuf(const void *bytes, int32_t n, currpipe *pipe);
int _iputpad(currpipe *pipe);
int _igetpad(currpipe *pipe);

/* Values in their stored forms. */
const tsn_int8_t *_iputint8(const tsn_int8_t *value, currpipe *pipe);
tsn_int8_t *_igetint8(tsn_int8_t *value, currpipe *pipe);
double _iputfloat(double value, currpipe *pipe);
double _igetfloat(currpipe *pipe);
double _iputdbl(double value, currpipe *pipe);
double _igetdbl(currpipe *pipe);
/* uint16 (digit pairs + 1), the packed decimal, pad. */
const dec_t *_iputdecimal(const dec_t *value, currpipe *pipe);
/* A length of 0xFFFF leaves value as it was; bytes past the first 18 are read and dropped. */
dec_t *_igetdecimal(dec_t *value, currpipe *pipe);
const tblob *_iputblob(const tblob *blob, currpipe *pipe);
tblob *_igetblob(tblob *blob, currpipe *pipe);
/* int32 total T, the type description, handle, length, flags and data (T bytes), pad when T is odd. */
coll_t *_iputcollection(coll_t *value, currpipe *pipe);
/* Bytes of a value's stored form, its 32-bit length included, with names of 128 bytes (long_names) or
   18; the value's data as they stand (its writers merge pending changes first). */
int64_t _sqcollformsize(const coll_t *value, int long_names);

/* Skipping. */
int _igoblchars(int32_t n, currpipe *pipe);  /* n bytes and the pad when n is odd */
int _igoblints(int32_t n, currpipe *pipe);   /* 2 x n bytes */
int _igoblint8s(int32_t n, currpipe *pipe);  /* 10 x n bytes */
int _igobltblob(currpipe *pipe);             /* 56 bytes */
/* n blob values sent as BLOBDATA items (39, uint16 length, bytes, pad; length 0 ends a value):
 * 0, or -1 at any other code. */
int _igoblblobs(int32_t n, currpipe *pipe);
/* Free bytes left in the send buffer. */
int32_t _iget_outcnt(currpipe *pipe);

/* Transfers. Each returns 0, or -1 with the failure recorded (see the individual notes). */
int initpipevbles(currpipe *pipe);
int asf_sendballoc(currpipe *pipe);
/* A time-out (asfcode 6) is not recorded: send_start moves past what was accepted, the status stays. */
int asf_send(currpipe *pipe);
int asf_recv(currpipe *pipe);
int asf_recvbfree(currpipe *pipe);
/* n bytes into dst; on failure the rest of dst is 0xFF. */
int _iread(void *dst, int32_t n, currpipe *pipe);
int _iwrite(const void *src, int32_t n, currpipe *pipe);
/*
 * Hands the written bytes to the association layer and obtains the next send buffer. A failed flush
 * leaves a clean buffer: the failed request is dropped together with whatever more of it is written
 * before the next flush, which then returns -1 without a transfer.
 */
int _iflushbuff(currpipe *pipe);
/* _iflushbuff for the end of a request whose reply is read next: where nothing has to happen between the
 * two waits (no break callback, no time-out), the reply's first buffer comes in the same association call. */
int _iflushreply(currpipe *pipe);
/* Calls the owner's break callback with kind and sets the status block's time-out for the next wait. */
void call_callback(int32_t kind, int32_t *last_kind, currpipe *pipe);

int get_forkflag(void);
int set_forkflag(int value);
int killbackend(void);
struct sqlitcb *bebackend(struct sqlitcb *block);

#ifdef __cplusplus
}

#include <bit>
#include <cstring>

/* The usual case of the integer puts and gets inline (the whole item in the current buffer), for the
 * items every statement writes and reads; anything else goes to the functions above. Same bytes, same
 * values. */
namespace sqwire {

// One 16-bit store of the swapped value rather than two byte stores: GCC merges the byte stores of a
// constant into a load of the two bytes from a table in .rodata, a line more for a statement to bring in.
inline void storeShort(unsigned char *at, int value)
{
    uint16_t bytes = static_cast<uint16_t>(value);
    if constexpr (std::endian::native == std::endian::little)
        bytes = static_cast<uint16_t>((bytes >> 8) | (bytes << 8));
    std::memcpy(at, &bytes, sizeof bytes);
}

// Shorts one after the other, with one check of the room for all of them.
template <typename... Values>
inline void putShorts(currpipe *pipe, Values... values)
{
    constexpr int32_t kBytes = static_cast<int32_t>(2 * sizeof...(Values));
    const int32_t left = pipe->send_left;
    unsigned char *at = pipe->write_pos;
    if (left >= kBytes && pipe->send_failed == 0) {
        int offset = 0;
        ((storeShort(at + offset, values), offset += 2), ...);
        pipe->write_pos = at + kBytes;
        pipe->send_left = left - kBytes;
        return;
    }
    (_iputint(values, pipe), ...);
}

inline int putShort(int value, currpipe *pipe)
{
    putShorts(pipe, value);
    return value;
}

inline int shortAt(const unsigned char *at)
{
    return static_cast<int16_t>((at[0] << 8) | at[1]);
}

// The next n bytes of the current receive buffer, consumed, when it holds them all; else null and
// nothing consumed (the item is then read with the functions above).
inline const unsigned char *takeBytes(currpipe *pipe, int32_t n)
{
    const int32_t left = pipe->recv_left;
    const unsigned char *at = pipe->read_pos;
    if (left < n)
        return nullptr;
    pipe->read_pos += n;
    pipe->recv_left = left - n;
    return at;
}

inline int getShort(currpipe *pipe)
{
    if (const unsigned char *at = takeBytes(pipe, 2))
        return shortAt(at);
    return _igetint(pipe);
}

inline int32_t getLong(currpipe *pipe)
{
    if (const unsigned char *at = takeBytes(pipe, 4))
        return tsn_load_be32(at);
    return _igetlong(pipe);
}

}  // namespace sqwire
#endif

#endif
