/*
 * Message texts by number.
 *
 * Every error number of the system has a text in a binary message file (".rvm") installed under
 * $RIRAVAROVIR/msg, in a directory per language or locale. These functions find the file that holds a
 * number, look the number up in the file's sorted index and hand back the text, falling back to English
 * and then to a fixed "Cannot open file" or "Unknown error message number" text.
 *
 * Results are 0 or a negative error number:
 *   -1227 the message file cannot be opened (or none was found), -1228 the number is not in the file,
 *   -1229 the file is not a message file (bad magic, or a count, length or offset that does not fit the
 *   file), -1230 no path could be built, -1231 an index block could not be read whole, -1232 the text
 *   was cut to fit the buffer, -406 no memory for the library's control block; -231xx when the locale
 *   environment cannot be set up.
 */
#ifndef TSN_MSGFILE_H
#define TSN_MSGFILE_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Puts the text of msgnum into buffer (size bytes, terminator included) and its full length into
 * *length (when length is not NULL). 0; -1232 when the text was cut to size - 1 bytes; a lookup error
 * after a fall-back text was put into the buffer; -1 when even the fall-back texts cannot be had. A size
 * below 1 writes nothing. */
int rgetlmsg(int msgnum, char *buffer, int size, int *length);

/* The same as rgetlmsg. */
int rget_lmsg(int msgnum, char *buffer, int size, int *length);

/* rgetlmsg without the length. */
int rgetmsg(int msgnum, char *buffer, short size);

/* rgetlmsg with the files of the given locale (for example "en_US.8859-1") instead of the user's
 * message language; a NULL locale searches as rgetlmsg does. */
int rgetlmsg_with_locale(int msgnum, char *buffer, int size, int *length, const char *locale);

/* The text of msgnum in a buffer of the library that stays valid until a call for another number; the
 * fall-back text when the number has none. NULL when the library's control block or the buffer cannot
 * be had. */
char *mmsgtext(int msgnum);

/* Finds the text of msgnum and returns it as a read stream in *stream, positioned at its first byte,
 * with its length in *length. The stream belongs to the library: it stays valid until the next call of
 * rseekmsg, lrseekmsg, rclosemsg or rmsg_init, and the caller must not close it. 0, the lookup error,
 * or -1227 when the stream cannot be made. */
int lrseekmsg(int msgnum, int *length, FILE **stream);

/* lrseekmsg without the length. */
int rseekmsg(int msgnum, FILE **stream);

/* The full path of the first readable file named leaf in the message directories (the current message
 * language, the client locale, then the English fall-backs). The text is the library's and changes on
 * the next search; it is empty when no candidate is readable. NULL without the control block, for a
 * NULL leaf, or when $RIRAVAROVIR and the leaf together are too long for a path. */
char *rmsgfname(const char *leaf);

/* Makes path the message file for every number; an empty or NULL path restores the search. 0, or -1
 * when the path is longer than 259 characters (the setting is then unchanged). */
int _setmsgfile(const char *path);

/* Closes the open message file and the stream handed out, and frees the lookup caches. */
void rclosemsg(void);

/* Forgets the message state: the index cache, the open file's name and the stream handed out. */
void rmsg_init(void);

/* Forgets the open file's name and the cached text, then selects the number-to-file table: 's' the
 * server-side table, 'c' the client table. 0, or -1 for another kind (the table is then unchanged). */
int gen_resetMessageFindFile(int kind);

#ifdef __cplusplus
}
#endif

#endif /* TSN_MSGFILE_H */
