/*
 * sqlkeywords.h: SQL keywords and statement text without a parser: the reserved-word and keyword tables,
 * quoted and qualified names and their old length limits, the completeness of routine texts, case-blind
 * name comparison, parameter markers of a statement text, and the start of collection literals.
 *
 * Character classes and character boundaries follow the client locale.
 */
#ifndef TSN_SQLKEYWORDS_H
#define TSN_SQLKEYWORDS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A row of the SQL keyword table. */
typedef struct sqlkw_entry {
    const char *kw_word;  /* lower case; NULL closes the table */
    int16_t kw_reserved;  /* 1 for a reserved word */
    int16_t kw_group;     /* SQLKW_GROUP_* */
} sqlkw_entry;

/* Groups of keywords. */
enum {
    SQLKW_GROUP_SQL = 0,      /* the SQL statements */
    SQLKW_GROUP_EMBEDDED = 1, /* host declarations and embedded statements */
    SQLKW_GROUP_LOAD = 2      /* the load and unload statements */
};

/* The ANSI reserved words, lower case and sorted, closed by NULL, and their count. */
extern const char *const ansikw[];
extern const int16_t ansikwsize;
/* The SQL keywords, sorted by byte value ('_' before the letters), closed by a row with a NULL word, and
 * their count. */
extern const sqlkw_entry sqlkwtab[];
extern const int32_t gsqlkwsize;

/* The number of ANSI reserved words. */
int cntansikw(void);
/* The number of rows of the SQL keyword table. */
int gcntsqlkw(void);

/* 0 when word (in any case) is an ANSI reserved word, else -1; a word of more than 256 bytes is none. */
int a_kwcheck(const char *word);

/* The row index of word (letters in any case) in sqlkwtab, storing the row's kw_reserved in *reserved
 * (when not NULL); -1 and 0 when the word is not a keyword. */
int gkwlook(const char *word, int *reserved);

/* Room, in bytes with the terminator, that parsetab needs for a part of a qualified name: 128
 * characters of up to 4 bytes, the owner 32. */
#define SQL_PART_ROOM 513
#define SQL_OWNER_ROOM 129

/* The quoted form of name (without its trailing blanks) into out (room for 257 bytes): when DELIMIDENT is
 * set and the name is not a plain lower-case identifier or is a keyword, out receives it in double
 * quotes with inner double quotes doubled; otherwise the name as given. Returns the DELIMIDENT value,
 * NULL when unset. */
char *conv_delim(const char *name, char *out);

/* Splits a qualified name database@server:owner.table.column, reading from the right. Each output that
 * is not NULL is emptied first and receives its part (SQL_PART_ROOM bytes, the owner SQL_OWNER_ROOM); a
 * NULL output leaves its part unrecognised. Quoted parts come as written without their quotes (double
 * quotes need DELIMIDENT, except for the owner, which may also be single-quoted); plain parts in lower
 * case, except the owner, which is kept as written or, with upshift_owner, upper-cased (an owner
 * "tessaran" in any case comes as "tessaran"). A leftmost part not preceded by '@' is the database.
 * 0; 200 a part too long (128 characters, owner 32); 201 bad quoting or a missing separator; 841 an
 * invalid name; -9601 a text that is not in the locale's code set. Parts read before a problem keep
 * their text. */
int parsetab(const char *text, char *database, char *server, char *owner, char *table, char *column,
             int upshift_owner);

/* Cuts the identifier of `length` bytes in place to 18 characters (long_limit nonzero) or 8, counting
 * whole characters of the client locale. When it has more bytes than the limit without its trailing
 * blanks, the last character kept becomes '+'. Returns 0. */
int truncate_to_oldsize(char *name, int length, int long_limit);

/* Rewrites the qualified name database@server:owner.table in place with database, server and table cut
 * to 18 characters and the owner to 8 (see truncate_to_oldsize); a name that does not split is left as
 * it is. Returns text. */
char *truncate_ident(char *text);

/* 1 when text (of length bytes) is a CREATE PROCEDURE or CREATE FUNCTION statement that is not yet
 * complete: it has not reached END PROCEDURE or END FUNCTION followed by a final ';' and is not an
 * external function (EXTERNAL NAME), or a comment in it does not end. 0 otherwise, also for any other
 * statement. */
int chkstmt(const char *text, int length);

/* Compares at most n characters of a and b, letters without regard to case: -1, 0 or 1. */
int bycbcmpr(const char *a, const char *b, int n);

/* 0 when the first n characters of a, its upper-case letters lowered, equal those of b; else 1. */
int cbncmpr(const char *a, const char *b, int n);

/* The position of word in the text of a CREATE statement after its column part (after the ')' closing
 * the first parenthesised group, or else after OF TYPE): the first word before ';' at which the text
 * holds word (see cbncmpr); NULL when there is none. */
const char *extpos(const char *text, const char *word);

/* Moves the bytes begin..last (inclusive) n positions to the right; returns begin. */
char *rightshift(char *begin, char *last, int n);

/* The number of '?' parameter markers of an SQL text outside quoted strings and comments ({...},
 * "--" to the end of the line, slash-star to star-slash). Once the text has opened a collection literal
 * (SET, LIST or MULTISET followed by '{'), braces no longer start comments. 0 for a NULL text. */
int gstrqmarks(const char *text);

/* 1 when the text start..end (end inclusive) is SET, LIST or MULTISET in any case followed, after
 * optional white space, by '{'; else 0. */
int collection_literal(const char *start, const char *end);

#ifdef __cplusplus
}
#endif

#endif /* TSN_SQLKEYWORDS_H */
