/*
 * linereader.h - the buffered text-file reader (asf_fbuf).
 *
 * asf_fbuf reads a text file through a 4096-byte buffer, one line or one white-space-delimited token at a
 * time. A byte 0xFF in the file counts as its end. The connectivity file reader (asf/net) and the readers
 * of the trust files (.netrc, hosts.equiv, .rhosts) use it:
 *
 *     asf_fbuf *r = asf_opfbuf(path, "r", 0);        // null when the file cannot be opened
 *     char line[1025];
 *     while (asf_fgetline(r, line, 1024) >= 0) ...    // next non-blank line, at most 1024 characters kept
 *     asf_clfbuf(r);
 *
 * White space is what the character-class table marks as space.
 */
#ifndef TSN_OSLIB_LINEREADER_H
#define TSN_OSLIB_LINEREADER_H

#ifdef __cplusplus
extern "C" {
#endif

#define ASF_FBUF_CAPACITY 4096
#define ASF_FBUF_EOF      0xFF     /* asf_fbuf.last once the end is reached (sticky) */

typedef struct asf_fbuf asf_fbuf;

struct asf_fbuf {
    char          *buffer;    /* the read buffer */
    int            capacity;  /* ASF_FBUF_CAPACITY */
    int            position;  /* next byte in the buffer; -1 nothing loaded yet */
    unsigned char  last;      /* the byte returned last; ASF_FBUF_EOF at the end */
    int            pool;      /* memory pool selector given at open */
    long           fd;        /* the open file descriptor */
};

/* Opens path read-only (mode "r"; a reader opens nothing else) with a new reader; null when the mode,
 * memory or the open fails. pool 1 selects memory pool 2, anything else pool 0. */
asf_fbuf *asf_opfbuf(const char *path, const char *mode, int pool);
/* Closes the descriptor and frees the reader; the close's result, 0 for null. */
int asf_clfbuf(asf_fbuf *reader);
/* Refills the buffer (the rest filled with 0xFF); 0 when at least one byte was read, else -1. */
int asf_ldfbuf(asf_fbuf *reader);
/* Back to the start of the file; 0, or -1 when the seek fails. */
int asf_rwfbuf(asf_fbuf *reader);
/* The next byte of the file, or -1 at its end (sticky) or for a null reader. A refill leaves 0xFF
 * behind the bytes read, so the end of the file reads as 0xFF too. */
int asf_fgetc(asf_fbuf *reader);
/* The next non-blank line, leading white space skipped, without its newline. At most n characters and a
 * NUL are stored (buf holds n + 1 bytes); the rest of a longer line is dropped. Returns the line's full
 * length, or -1 at the end of the file (buf then empty). */
int asf_fgetline(asf_fbuf *reader, char *buf, int n);
/* The next white-space-delimited token of the file. At most n - 1 characters and a NUL are stored (buf
 * holds n bytes); with a null buf the token is skipped. Returns the token's length, or -1 at the end. */
int asf_ftoken(asf_fbuf *reader, char *buf, int n);
/* The next white-space-delimited token of a string; *cursor ends just behind it. At most n characters
 * and a NUL are stored (buf holds n + 1 bytes). Returns the token's length, or -1 when only white space
 * is left. */
int asf_stoken(const char **cursor, char *buf, int n);

#ifdef __cplusplus
}
#endif

#endif /* TSN_OSLIB_LINEREADER_H */
