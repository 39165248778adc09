/*
 * zavevozu.h - the buffered text-file reader (asf_fbuf) and the connectivity file's internal routines.
 *
 * asf_fbuf reads a text file through a 4096-byte buffer, one line or one white-space-delimited token at a
 * time. A byte 0xFF in the file counts as its end. Besides the zavevozu reader, the OS layer's readers of
 * the trust files (.netrc, hosts.equiv, .rhosts) use it:
 *
 *     asf_fbuf *r = asf_opfbuf(path, "r", 0);        // null when the file cannot be opened
 *     char line[1025];
 *     while (asf_fgetline(r, line, 1024) >= 0) ...    // next non-blank line, at most 1024 characters kept
 *     asf_clfbuf(r);
 *
 * White space is what the character-class table marks as space. The public operations on the zavevozu
 * file (ASF_OpenHosts, ASF_ReadHosts, ...) and the records (SvrInfo, SvrGroup, SqlhOptions) are in asf.h.
 */
#ifndef ASF_NET_ZAVEVOZU_H
#define ASF_NET_ZAVEVOZU_H

#include "asf.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ASF_FBUF_CAPACITY 4096
#define ASF_FBUF_EOF      0xFF     /* asf_fbuf.last once the end is reached (sticky) */
#define ASF_LINE_MAX      1024     /* characters of a zavevozu line that are kept */

struct asf_fbuf {
    char          *buffer;    /* the read buffer */
    int            capacity;  /* ASF_FBUF_CAPACITY */
    int            position;  /* next byte in the buffer; -1 nothing loaded yet */
    unsigned char  last;      /* the byte returned last; ASF_FBUF_EOF at the end */
    int            pool;      /* memory pool selector given at open */
    long           fd;        /* the open file descriptor */
};

/* Opens path ("r" read-only) with a new reader; null when memory or the open fails. pool 1 selects
 * memory pool 2, anything else pool 0. */
asf_fbuf *asf_opfbuf(const char *path, const char *mode, int pool);
/* Closes the descriptor and frees the reader; the close's result, 0 for null. */
int asf_clfbuf(asf_fbuf *reader);
/* Refills the buffer (the rest filled with 0xFF); 0 when at least one byte was read, else -1. */
int asf_ldfbuf(asf_fbuf *reader);
/* Back to the start of the file; 0, or -1 when the seek fails. */
int asf_rwfbuf(asf_fbuf *reader);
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

/* The value of a string of decimal digits up to 2147483647, or -1 (the empty string gives 0). */
int asf_atoposi(const char *text);
/* Empties every field of an entry. */
void initSvrInfo(SvrInfo *entry);
/* A non-negative pseudo-random int. */
int asf_rand(void);

/* Classes of server-kind prefixes (the prefix part of a network type). */
enum svr_prefix_class {
    SVR_CLASS_NONE = 0,      /* not a known prefix */
    SVR_CLASS_FILEENGINE,    /* a local engine working on database files */
    SVR_CLASS_SERVERENGINE,  /* a database server reached over a transport */
    SVR_CLASS_DIRECT,        /* a server reached directly at its address */
    SVR_CLASS_GATEWAY        /* a gateway, started as a local program */
};
/* The class of a server-kind prefix (at most 8 characters compared). */
enum svr_prefix_class svrPrefixClass(const char *prefix);

/* The server name to look up: the given one when not empty, else TESSARANSERVER (then *fromenv = 1).
 * 0, -25560 when neither is there, -25554 when TESSARANSERVER is too long. */
int zavevozuServerName(const char *given, const char **name, int *fromenv);

/* Internal names of the public operations (same behaviour). */
asf_fbuf *openZavevozu(int pool);
int closeZavevozu(asf_fbuf *reader);
int readZavevozu(asf_fbuf *reader, SvrInfo *entry);
int getSvrInfo(asf_fbuf *reader, const char *server, SvrInfo *entry);
int chkSvrInfo(const SvrInfo *entry);
int GetSvrGroup(asf_fbuf *reader, const char *group, SvrInfo *groupentry, SvrGroup *result);
int parmslist_parse(int max, char **keys, char **values, char *text);
int ParseSqlhOptions(const SvrInfo *entry, SqlhOptions *options);

#ifdef __cplusplus
}
#endif

#endif /* ASF_NET_ZAVEVOZU_H */
