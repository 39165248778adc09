/*
 * Routine calls without an SQL statement: a program looks a routine stored in the database up by its
 * name (optionally with its parameter types, "function name(integer, char)") and gets its routine id,
 * then calls it by that id with an sqlda of arguments and an sqlda that receives the results.
 *
 * Both calls return SQLCODE (0 success), or -1 without touching sqlca when the runtime's control block
 * cannot be made. The block argument may be NULL: the process's block is used then.
 */
#ifndef TSN_INCL_FASTPATH_H
#define TSN_INCL_FASTPATH_H

#include <stdint.h>

#include "sqlda.h"

#ifdef __cplusplus
extern "C" {
#endif

struct sqlitcb;

/* Marker of a description that a server reply has filled. */
#define FPROUTINE_FILLED 22523

/* One item of a description list, as the server sent it; the runtime does not interpret it. */
typedef struct fproutine_item {
    int32_t type;     /* from a 16-bit field */
    int32_t length;
    int32_t ext_id;   /* the last three only from servers that send extended items */
    int16_t ext_a;
    int16_t ext_b;
} fproutine_item;

/*
 * The description of a routine, owned by the program. A lookup that asks for one fills it (the lists
 * and their flag bytes are new malloc'd arrays, which the program frees with free()); a call that passes
 * it sends its three handle fields back to the server and gets them refreshed.
 */
typedef struct fproutine_desc {
    uint32_t marker;              /* FPROUTINE_FILLED once a reply has filled it, else 0 */
    int64_t handle_id;            /* INT32_MIN when the server sent NULL */
    uint32_t handle_word;
    int16_t second_count;
    fproutine_item *second_items;
    unsigned char *second_flags;  /* one byte per item */
    int16_t first_count;
    fproutine_item *first_items;
    unsigned char *first_flags;
    unsigned char handle_byte;
    uint32_t word_a;
    int64_t value_b;
    uint32_t word_c;
} fproutine_desc;

/* Looks the routine up; on success its id goes to *id and, when desc is given, its description there. */
int _sqgetroutine(const char *name, fproutine_desc *desc, int32_t *id, struct sqlitcb *block);
/* Calls routine id with the arguments (NULL or no items: none) into the results (NULL: none expected). */
int _sqfastpath(int32_t id, struct sqlda *args, struct sqlda *results, fproutine_desc *desc,
                struct sqlitcb *block);

#ifdef __cplusplus
}
#endif

#endif
