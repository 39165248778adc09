/*
 * The per-thread record of the thread-safe runtime: each thread's genlib, OS and SQLI control blocks, its
 * current locale environment, its locale save area and a buffer, kept under a thread-specific key whose
 * destructor gives everything back when the thread ends. Also the process-wide keys, mutexes and the
 * condition of that build, made once by Init_keys, and the thread calls of the OS layer they stand on.
 *
 * Only the thread-safe library holds this code; the ordinary one keeps one block of each kind per process.
 */
#ifndef TSN_GENLIB_THREAD_ALLTCB_H
#define TSN_GENLIB_THREAD_ALLTCB_H

#include <stdint.h>

#include "oslib/control/ostcb.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Slots of the record: also the types that get_thread_context takes (5 asks for the record itself). */
enum {
    ALLTCB_GENTCB = 0,   /* gentcb, owned */
    ALLTCB_OSTCB = 1,    /* ostcb, owned */
    ALLTCB_SQLITCB = 2,  /* sqlitcb, owned */
    ALLTCB_RIRENV = 3,   /* the current locale environment, not owned */
    ALLTCB_SAVEAREA = 4, /* RirEnvLocale, owned */
    ALLTCB_BUFFER = 5,   /* a buffer the record owns */
    ALLTCB_SLOTS = 6,
    ALLTCB_RECORD = 5    /* the get_thread_context type that gives the record */
};

typedef struct Alltcb {
    void *slot[ALLTCB_SLOTS];
} Alltcb;

/* Process-wide objects made by Init_keys (the connection list's mutex is a field of that list). */
typedef unsigned int tsnOS_key_t;
extern tsnOS_key_t allkey;
extern tsnOS_key_t initgls_key;
extern tsnOS_mutex_t global_mutex;
extern tsnOS_mutex_t ns_mutex;
extern tsnOS_mutex_t ostcb_mutex;
extern tsnOS_mutex_t env_mutex;
extern tsnOS_mutex_t ldxtbl_mutex;
extern tsnOS_mutex_t hashtbl_mutex;
extern tsnOS_mutex_t dormant_mutex;
extern tsnOS_mutex_t sleep_mutex;
extern tsnOS_cond_t sleep_cond;
extern tsnOS_mutex_t initgls_once;
extern tsnOS_mutex_t rir_env_mutex;
extern tsnOS_mutex_t init_once_block;
extern int16_t KEYSCREATED;

/* Makes the keys, mutexes and the condition in their fixed order: 0, or -1 at the first that fails. */
int Init_keys(void);
/* Destroys the mutexes and the condition that Init_keys made (the keys stay). */
void Destroy_keys(void);

/* The calling thread's record (type 5) or one of its blocks (types 0 to 4), made zero-filled when missing;
 * *created says whether something was made. 0, or -1 out of memory. */
int get_thread_context(int *created, int type, void **result);
/* Gives back everything the record owns, the record last (run at thread exit). */
void AllDestructor(void *record);
void FreeAllTcbs(void);
struct RirEnvLocale;
void GlsenvSaveAreaDestructor(struct RirEnvLocale *area);
void InitglsDestructor(void *value);

/* Makes the process's keys and mutexes once (Init_keys), whoever asks first: 0, or -1 when they could
 * not all be made. */
int tsn_thread_keys(void);
/* The calling thread's record with its blocks made and initialised; NULL when they cannot be had. */
Alltcb *CheckAlltcbInit(void);
/* The calling thread's record when CheckAlltcbInit has given it one, else NULL; makes nothing. */
Alltcb *tsn_thread_record(void);
/* Until tsn_leave_record, the accessors of the calling thread give the blocks of record (a record that
 * CheckAlltcbInit gave); returns the record they gave before. */
Alltcb *tsn_enter_record(Alltcb *record);
void tsn_leave_record(Alltcb *previous);

/* Thread calls of the OS layer: keys whose destructor runs at thread exit, per-thread values, and the
 * mutexes of Init_keys. Each 0 on success. */
int tsnOS_th_keycreate(tsnOS_key_t *key, void (*destructor)(void *));
void *tsnOS_th_getspecific(tsnOS_key_t key);
int tsnOS_th_setspecific(tsnOS_key_t key, const void *value);
int tsnOS_thread_mutexLock(tsnOS_mutex_t mutex);
int tsnOS_thread_mutexUnLock(tsnOS_mutex_t mutex);

#ifdef __cplusplus
}

/* The runtime works on the blocks of the given record for a scope: what an X_tcb body runs under. */
class TsnRecordInUse {
public:
    explicit TsnRecordInUse(Alltcb *record) : previous_(tsn_enter_record(record)) {}
    ~TsnRecordInUse() { tsn_leave_record(previous_); }
    TsnRecordInUse(const TsnRecordInUse &) = delete;
    TsnRecordInUse &operator=(const TsnRecordInUse &) = delete;

private:
    Alltcb *previous_;
};
#endif

#endif
