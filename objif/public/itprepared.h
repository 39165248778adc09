// itprepared.h: the prepared-statement operations that ITStatement and ITCursor share. Both handles
// declare this one list, and one forwarding serves both: each operation goes to the prepared statement
// behind the handle, whose Prepare and Drop are the statement's or the cursor's own.
#ifndef TSN_IT_PREPARED_H
#define TSN_IT_PREPARED_H

#include "itessential.h"
#include "itstring.h"
#include "itvalue.h"

// The operations, each as OP(handle, result, name, (parameters as declared), (parameters as defined),
// (arguments), qualifier).
#define TSN_IT_PREPARED_OPERATIONS(OP, H) \
    /* Prepares text: count 0 takes any number of placeholders, another count must be theirs; types (one \
       type name per placeholder) and outers (the aggregating object of each parameter, which receives the \
       parameter's own ITEssential) may be null. 1, or 0 with nothing prepared. */ \
    OP(H, int, Prepare, \
       (const ITString &text, int count = 0, const ITString *types = nullptr, ITEssential **outers = nullptr), \
       (const ITString &text, int count, const ITString *types, ITEssential **outers), (text, count, types, outers), ) \
    /* Forgets the statement and its parameters (a cursor is closed first): 1. */ \
    OP(H, int, Drop, (), (), (), ) \
    OP(H, const ITString &, Command, (), (), (), const) \
    OP(H, const ITString &, QueryText, (), (), (), const) \
    /* The number of placeholders, -1 when nothing is prepared. */ \
    OP(H, int, NumParams, (), (), (), const) \
    /* Parameter i with one reference for the caller, or null. */ \
    OP(H, ITValue *, Param, (int i), (int i), (i), ) \
    /* Makes value parameter i: 1, or 0 outside the parameters. */ \
    OP(H, int, SetParam, (int i, ITDatum *value), (int i, ITDatum *value), (i, value), )

#define TSN_IT_PREPARED_DECLARE(handle, result, name, declared, defined, args, qualifier) \
    result name declared qualifier;

#endif // TSN_IT_PREPARED_H
