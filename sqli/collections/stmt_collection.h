/*
 * The calls through which the entry points hand statements and cursors on a program's collection host
 * variables to the collection code (collvar_*.cpp), which carries them out on the client.
 */
#ifndef TSN_SQLI_STMT_COLLECTION_H
#define TSN_SQLI_STMT_COLLECTION_H

#include "errnums.h"
#include "sqli/statement/sqcursor.h"
#include "sqli/outcomes/sqlitcb.h"

extern "C" {
int tsn_cl_stmnt(int count, struct sqlvar_struct *items, void *literals, char *colnames, sqcursor *cursor,
                 int stmt_type, int listpos, sqlitcb *block);
int tsn_cl_slct(struct sqlvar_struct *items, int outcount, struct sqlvar_struct *outitems, char *colnames,
                sqlitcb *block);
sqcursor *tsn_cl_prep(const char *name, const char *text, void *literals, char *colnames, int stmt_type,
                      int listpos, sqlitcb *block);
int tsn_cl_cdcl(sqcursor *record, const char *name, char **texts, struct sqlda *in, struct sqlda *out,
                void *literals, char *colnames, int stmt_type, int listpos, sqlitcb *block);
int tsn_cl_ddcl(sqcursor *cursor, const char *name, sqcursor *stmt, sqlitcb *block);
int tsn_cl_open(sqcursor *record, struct sqlda *in, const char *descname, sqlitcb *block);
int tsn_cl_close(sqcursor *record, sqlitcb *block);
int tsn_cl_flush(sqcursor *record, sqlitcb *block);
int tsn_cl_free(sqcursor *record, sqlitcb *block);
int tsn_cl_describe(sqcursor *record, struct sqlda **result, const char *descname, sqlitcb *block);
int tsn_cl_execute(sqcursor *record, struct sqlda *in, const char *indesc, struct sqlda *out,
                   const char *outdesc, sqlitcb *block);
int tsn_cl_fetch(sqcursor *record, struct sqlda *out, const char *descname, sqlitcb *block);
int tsn_cl_put(sqcursor *record, struct sqlda *in, const char *descname, sqlitcb *block);
}

/* Hands a statement to the collection code through entry, one of the calls above, with the arguments it
 * takes before the control block: SQLCODE after it. */
template <typename... Params, typename... Args>
int hand_to_collections(int (*entry)(Params...), sqlitcb *block, Args... args)
{
    entry(args..., block);
    return sq_code(block);
}

#endif
