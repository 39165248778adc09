/*
 * The locator of a BYTE or TEXT value (loc_t): where a program keeps the bytes of such a value when it
 * sends one to the server or receives one from it. The program declares and owns the record; the runtime
 * fills and reads it in place. Four kinds: a memory buffer, a file the program names, a file the program
 * has already opened, or four functions of the program's own.
 *
 * Also the locator operations and the plain file operations that the runtime moves BYTE and TEXT values
 * with. Each locator operation returns 0, or -1 after recording the error in sqlca (and in the locator's
 * status word).
 */
#ifndef TSN_INCL_LOCATOR_H
#define TSN_INCL_LOCATOR_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Kinds of locator. */
#define LOCMEMORY 1  /* bytes in a memory buffer */
#define LOCFNAME  2  /* a file named by the program */
#define LOCFILE   3  /* a file the program has already opened (descriptor given) */
#define LOCUSER   4  /* functions of the program */

/* buffer_size of a memory locator that asks the runtime to allocate the buffer when receiving. */
#define LOC_ALLOC (-1)
/* memory_flags: the buffer was allocated by the runtime (it may be freed and reallocated later). */
#define LOC_RTALLOC 0x1

/* Bits of open_flags. */
#define LOC_RONLY   0x1   /* mode of the current open: read (sending) */
#define LOC_WONLY   0x2   /* mode of the current open: write (receiving) */
#define LOC_APPEND  0x4   /* file kinds: writing does not truncate */
#define LOC_USEALL  0x10  /* file kinds, sending: send until the end of the file whatever size says */
#define LOC_DESCFLAG 0x20 /* set by the runtime: the server's descriptor of the value carries its flag 0x10 */

/* Modes of _sqlocopen. */
#define LOC_OPEN_READ  1
#define LOC_OPEN_WRITE 2

typedef struct tag_loc_t {
    int16_t kind;                       /* LOCMEMORY, LOCFNAME, LOCFILE, LOCUSER */
    union {
        struct {                        /* LOCMEMORY */
            int32_t buffer_size;        /* capacity of buffer; LOC_ALLOC asks the runtime to allocate */
            char *buffer;
            char *current;              /* read or write position; set to buffer at each open */
            uint32_t memory_flags;      /* LOC_RTALLOC */
        } mem;
        struct {                        /* LOCFNAME, LOCFILE */
            char *file_name;            /* NUL-terminated path (LOCFNAME) */
            uint32_t file_reserved;     /* not used by the runtime */
            int32_t file_descriptor;    /* LOCFNAME: set at open, -1 after close; LOCFILE: the program's */
            int32_t file_position;      /* end-of-file offset after an open for appending */
        } file;
    } data;
    int32_t indicator;                  /* -1 NULL, 0 a value; after a refused receive: the size needed */
    int32_t sql_type;                   /* 11 BYTE or 12 TEXT (12 selects code-set conversion) */
    int32_t size;                       /* sending: bytes to send (-1: until the source ends);
                                           receiving: bytes received so far */
    int32_t status;                     /* 0, or the error of the last failed locator operation */
    void *user_data;                    /* the program's; never read or written by the runtime */
    int32_t transfer_count;             /* bytes moved since the last open */
    int (*open_fn)(struct tag_loc_t *locator, int mode, int size);
    int (*close_fn)(struct tag_loc_t *locator);
    int (*read_fn)(struct tag_loc_t *locator, char *buffer, int length);
    int (*write_fn)(struct tag_loc_t *locator, char *buffer, int length);
    uint32_t open_flags;                /* LOC_* bits above */
} loc_t;

/* Locator operations. mode LOC_OPEN_READ (sending) or LOC_OPEN_WRITE (receiving); expected is the value's
 * length when receiving (0 for a NULL value), 0 when sending. _sqlocread sets *count to the bytes read
 * (0 on failure). */
int _sqlocopen(loc_t *locator, int mode, int32_t expected);
int _sqlocclose(loc_t *locator);
int _sqlocread(loc_t *locator, char *buffer, int32_t maximum, int32_t *count);
int _sqlocwrite(loc_t *locator, const char *buffer, int32_t length);

/*
 * Plain file operations. _sqfilopen takes a name of 1 to 260 bytes without its trailing blanks (else
 * -466) and opens it read-only, or creates or truncates it with permission bits 0600; the descriptor, or
 * -1 after -461. The others return 0, or -1 after -462 (close), -463 (read; *count 0) or -464 (write; a
 * short write counts as success).
 */
int _sqfilopen(const char *name, int for_reading);
int _sqfilclose(int fd);
int _sqfilread(int fd, char *buffer, int32_t size, int32_t *count);
int _sqfilwrite(int fd, const char *buffer, int32_t length);

#ifdef __cplusplus
}
#endif

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
#ifdef __cplusplus
#define TSN_LOC_ASSERT static_assert
#else
#define TSN_LOC_ASSERT _Static_assert
#endif
TSN_LOC_ASSERT(sizeof(loc_t) == 112, "loc_t layout");
TSN_LOC_ASSERT(offsetof(loc_t, data) == 8, "loc_t layout");
TSN_LOC_ASSERT(offsetof(loc_t, data.mem.buffer) == 16, "loc_t layout");
TSN_LOC_ASSERT(offsetof(loc_t, data.mem.memory_flags) == 32, "loc_t layout");
TSN_LOC_ASSERT(offsetof(loc_t, data.file.file_descriptor) == 20, "loc_t layout");
TSN_LOC_ASSERT(offsetof(loc_t, data.file.file_position) == 24, "loc_t layout");
TSN_LOC_ASSERT(offsetof(loc_t, indicator) == 40, "loc_t layout");
TSN_LOC_ASSERT(offsetof(loc_t, sql_type) == 44, "loc_t layout");
TSN_LOC_ASSERT(offsetof(loc_t, size) == 48, "loc_t layout");
TSN_LOC_ASSERT(offsetof(loc_t, status) == 52, "loc_t layout");
TSN_LOC_ASSERT(offsetof(loc_t, user_data) == 56, "loc_t layout");
TSN_LOC_ASSERT(offsetof(loc_t, transfer_count) == 64, "loc_t layout");
TSN_LOC_ASSERT(offsetof(loc_t, open_fn) == 72, "loc_t layout");
TSN_LOC_ASSERT(offsetof(loc_t, write_fn) == 96, "loc_t layout");
TSN_LOC_ASSERT(offsetof(loc_t, open_flags) == 104, "loc_t layout");
#undef TSN_LOC_ASSERT
#endif

#endif
