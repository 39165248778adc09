/* ostcb.h: the OS layer's control block and its small system services.
 *
 * ostcb holds the per-process state that the runtime needs from the OS side (forked back-end pipe,
 * connection slot, scratch buffer, copies of the character tables, locale flags) and is reached only
 * through CheckOsInit. Around it: the error word gerrno of the path and string services, path and file
 * helpers, thin system-call wrappers, the 56-byte stored form of a blob descriptor (tblob), and the lock,
 * condition, memory and sleep wrappers of the association layer (locks do nothing in this
 * single-threaded runtime).
 */
#ifndef TSN_OSLIB_OSTCB_H
#define TSN_OSLIB_OSTCB_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include "tblob.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A process-wide word that the thread-safe build keeps per thread (an error word each thread reads back
 * after its own calls). */
#ifdef TSN_THREADSAFE
#define TSN_PER_THREAD __thread
#else
#define TSN_PER_THREAD
#endif

/* The OS control block. */
typedef struct ostcb {
    int32_t be_fds[2];          /* pipe pair of a forked back-end; -1 none */
    int32_t forked;             /* non-zero in a process forked by the runtime */
    int32_t conn_slot;          /* the current connection as noted by the OS layer; -1 none */
    int32_t scratch_size;       /* capacity of scratch; 0 none */
    char *scratch;              /* owned, grown by allocnbspace */
    unsigned char ctype[258];   /* copy of _qzctype at creation */
    unsigned char lowmap[256];  /* copy of _qz2lowmap */
    unsigned char upmap[256];   /* copy of _qz2upmap */
    uint32_t nls_flags;         /* OSTCB_NLS_CATEGORIES once _nlsinit set the categories */
    int32_t api_error;          /* result of the OS API check; read by getoserr */
    void *owner;                /* the thread's record (Alltcb); set by the thread-safe build only */
} ostcb;

enum { OSTCB_NLS_CATEGORIES = 0x2 };

/* Error codes of the path and string services (gerrno). Positive values are errno of a system call. */
enum {
    TSN_OS_ENOMEM = -2,
    TSN_OS_ENOTFOUND = -3,
    TSN_OS_ENOTHING = -4,
    TSN_OS_EEMPTY = -6,
    TSN_OS_ENULL = -7
};
extern TSN_PER_THREAD int gerrno;

/* Control block. */
ostcb *CheckOsInit(void);
ostcb *ostcb_alloc(void);
ostcb *osfill(ostcb *block);
int getoserr(void);
int tsn_ossetconn(int slot);
int tsn_osgetconn(void);
/* A scratch buffer of at least n bytes (grown in steps of 128; content not kept when it grows). */
char *allocnbspace(int n);

/* Paths and files. Results are newly allocated (the caller frees them); errors are left in gerrno. */
int grmfile(const char *path);
int grenfile(const char *from, const char *to);
char *gbldpath(const char *dir, const char *name, const char *suffix);
char *gcatfpath(const char *dir, const char *name);
char *gcatspath(const char *a, const char *b);
char *ggetpelm(const char **cursor);
char *ggethomepath(void);
char *gbasename(const char *path, const char *suffix);
char *gpathname(const char *path);
/* Makes the file named by template ("...NNNXXXXX..." replaced) and creates it exclusively (mode 0600);
 * returns template, or NULL with gerrno set. The caller owns the new, empty file. */
char *gmktemp(char *template_path);
/* Opens a private output file for writing: a new file is created with mode 0600, an existing one is
 * taken over (emptied, mode 0600) only when it is a regular file of this user with a single link. Never
 * through a symbolic link. The descriptor (close-on-exec), or -1 with errno set. */
int gopenprivate(const char *path);
/* The same for appending: an existing file is appended to under the same rule, a missing one made with
 * mode 0600. The descriptor is non-blocking (a FIFO without a reader is refused with ENXIO). */
int gappendprivate(const char *path);
/* Writes all n bytes of an output file (trace or log) to fd: 0, or -1 with errno set. A pipe or FIFO
 * whose reader has gone gives EPIPE and never raises SIGPIPE, which would end the caller. */
int gwriteoutput(int fd, const void *bytes, size_t n);
int _ofreadable(const char *path);
char *tsn_getlogin(void);

/* System wrappers: the system call's result unchanged. */
int tsn_open(const char *path, int flags, int mode);
int tsn_close(int fd);
ssize_t tsn_read(int fd, void *buf, size_t size);
off_t tsn_lseek(int fd, off_t offset, int whence);
ssize_t tsn_write(int fd, const void *buf, size_t length);
int tsn_creat(const char *path, int mode);
int _osftabsize(void);
/* The local node name into buf (at most n bytes with its NUL): 0, or -1 when n < 1 or uname fails. */
int rhostname(char *buf, int n);
/* The current directory into buf (at least 1026 bytes), converted to the client code set: 0 or -1. */
int ggetcwd(char *buf);

/* Blob descriptors (tblob.h): the 56-byte stored form, written and read byte by byte. */
void tblobstore(const tblob *blob, void *out);
void tblobload(tblob *blob, const void *in);

/* Locks and conditions: labels only; every call succeeds and does nothing in this build. */
typedef void *tsnOS_mutex_t;
typedef void *tsnOS_cond_t;
int tsnOS_mutexInit(tsnOS_mutex_t *mutex, const char *name, int kind);
int tsnOS_mutexDestroy(tsnOS_mutex_t mutex);
int tsnOS_mutexLock(tsnOS_mutex_t mutex);
int tsnOS_mutexTryLock(tsnOS_mutex_t mutex);
int tsnOS_mutexUnLock(tsnOS_mutex_t mutex);
int tsnOS_condInit(tsnOS_cond_t *cond, const char *name);
int tsnOS_condWait(tsnOS_cond_t cond, tsnOS_mutex_t mutex);
int tsnOS_condSignal(tsnOS_cond_t cond);
int tsnOS_condDestroy(tsnOS_cond_t cond);
int tsnOS_recursive_mutexInit(tsnOS_mutex_t *mutex, const char *name, int kind);
int tsnOS_recursive_mutexLock(tsnOS_mutex_t mutex);
int tsnOS_recursive_mutexUnLock(tsnOS_mutex_t mutex);
int tsnOS_recursive_mutexDestroy(tsnOS_mutex_t mutex);
int tsnOS_sleep(int seconds);

/* Memory: zero-filled allocation, free (-1 for NULL, else 0) and resize; the pool is not used. */
void *meAlloc(int pool, size_t size);
int meFree(int pool, void *p);
void *meRealloc(int pool, void *p, size_t size);

#ifdef __cplusplus
}
#endif

#endif /* TSN_OSLIB_OSTCB_H */
