/*
 * Server-driven file transfer: while some statements run, the server asks the client to open, read,
 * write and close a client file named by the statement (FILE reply, code 98, with a sub-operation). Each
 * request is performed at once and answered with a short message ended by SQLI_EOT and flushed; one file
 * at a time is open per control block.
 *
 * The server only reaches files that the running statement named: a file opened must be named, exactly,
 * by a quoted string of the statement text noted with _sqfx_statement_texts (the statement builders note
 * every text they send) or of a statement record on the current connection; any other open is refused
 * with EACCES. A file the client creates is created with permission bits no wider than 0600 and never
 * through a symbolic link; an open closes the file opened before; a read never allocates more than a
 * bounded buffer, and every size and offset the server sends is checked.
 */
#ifndef TSN_SQLI_FILEXFER_H
#define TSN_SQLI_FILEXFER_H

#include "sqli/outcomes/sqlitcb.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sub-operations of a FILE request. */
enum { SQ_FILE_OPEN = 0, SQ_FILE_CLOSE = 1, SQ_FILE_READ = 2, SQ_FILE_WRITE = 3 };

/* Mode bits of an open request. */
enum {
    SQ_FMODE_EXCL = 0x01,
    SQ_FMODE_APPEND = 0x02,
    SQ_FMODE_TRUNC = 0x04,
    SQ_FMODE_RDWR = 0x08,
    SQ_FMODE_RDONLY = 0x10,
    SQ_FMODE_WRONLY = 0x20
};

/* The local open flags of a request's mode bits: 0x10 read-only; else 0x20 write-only with create; else
 * 0x08 read-write with create; none of them read-only; then 0x02 append, 0x04 truncate and 0x01
 * exclusive, each with create. */
int conv_to_system(int mode);

/* Notes the texts (a NULL-terminated list of pieces) of the statement now being sent: the quoted strings
 * they hold are the files the server may open while it runs. A NULL list forgets them. */
void _sqfx_statement_texts(char **texts, sqlitcb *block);

#ifdef __cplusplus
}
#endif

#endif
