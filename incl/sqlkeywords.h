/*
 * sqlkeywords.h: SQL keywords and statement text without a parser: the reserved-word and keyword tables,
 * parameter markers of a statement text, and the start of collection literals.
 *
 * Character classes and character boundaries follow the client locale.
 */
#ifndef TSN_SQLKEYWORDS_H
#define TSN_SQLKEYWORDS_H

#ifdef __cplusplus
extern "C" {
#endif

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
