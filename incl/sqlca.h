/*
 * The SQL communication area: the outcome of every embedded-SQL call as the application sees it.
 * `sqlca` holds the code, message parameter, counters and warning flags of the last statement;
 * `SQLCODE` mirrors sqlca.sqlcode and `SQLSTATE` holds the five-character state and a NUL.
 */
#ifndef TSN_INCL_SQLCA_H
#define TSN_INCL_SQLCA_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Warning flags: each 'W' or blank; sqlwarn0 is 'W' whenever any other one is. */
struct sqlca_warn {
    char sqlwarn0;
    char sqlwarn1;
    char sqlwarn2;
    char sqlwarn3;
    char sqlwarn4;
    char sqlwarn5;
    char sqlwarn6;
    char sqlwarn7;
};

struct sqlca_s {
    int32_t sqlcode;          /* 0 success, 100 no (more) rows, negative: error */
    char sqlerrm[72];         /* message parameter, NUL-terminated, at most 71 characters */
    char sqlerrp[8];          /* kept and restored; nothing in the runtime fills it */
    int32_t sqlerrd[6];       /* [0] cost, [1] ISAM code, [2] rows processed, [3] cost, [4] offset, [5] done word */
    struct sqlca_warn sqlwarn;
};
typedef struct sqlca_s sqlca_s;

#ifdef TSN_THREADSAFE
/* A program of the thread-safe runtime (compiled with TSN_THREADSAFE, which its pkg-config module and
 * CMake target give) reads the calling thread's own records through the same names; the first look
 * makes them, as the thread's first call does. */
struct sqlca_s *tsn_thread_sqlca(void);
int32_t *tsn_thread_sqlcode(void);
char (*tsn_thread_sqlstate(void))[6];
#define sqlca (*tsn_thread_sqlca())
#define SQLCODE (*tsn_thread_sqlcode())
#define SQLSTATE (*tsn_thread_sqlstate())
#else
/* One per process: the application reads them after each call. */
extern struct sqlca_s sqlca;
extern int32_t SQLCODE;
extern char SQLSTATE[6];
#endif

#define SQLNOTFOUND 100

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(struct sqlca_s) == 116, "sqlca layout");
static_assert(offsetof(struct sqlca_s, sqlerrm) == 4, "sqlca layout");
static_assert(offsetof(struct sqlca_s, sqlerrp) == 76, "sqlca layout");
static_assert(offsetof(struct sqlca_s, sqlerrd) == 84, "sqlca layout");
static_assert(offsetof(struct sqlca_s, sqlwarn) == 108, "sqlca layout");
#else
_Static_assert(sizeof(struct sqlca_s) == 116, "sqlca layout");
_Static_assert(offsetof(struct sqlca_s, sqlerrd) == 84, "sqlca layout");
_Static_assert(offsetof(struct sqlca_s, sqlwarn) == 108, "sqlca layout");
#endif

#endif
