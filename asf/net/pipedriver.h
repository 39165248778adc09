/*
 * Pipe driver of the transport switch ("ipcpip", protocol id 9): a connection to a database engine that
 * the client starts itself.
 *
 * The requesting side forks, joins itself to the child by two anonymous pipes that become the child's
 * standard input and output, and executes the engine program named by the address
 * "host|program|ipcpip" with the argument vector {base name of the program, server name, host text}.
 * An interrupt is SIGTERM sent to the engine. The engine side of the same driver reads standard input,
 * writes standard output, and turns SIGTERM into the one-byte expedited message 'B' (0x42).
 *
 * The library collects only the engines it started: when the first initialisation asks for it, SIGCHLD
 * is caught and each exited engine is waited for by its own process id; ASF_SigSwitch switches between
 * that and ignoring SIGCHLD with no zombies kept. Otherwise the release of a connection collects its
 * engine, so that no ended engine is left behind as a zombie.
 */
#ifndef ASF_NET_PIPEDRIVER_H
#define ASF_NET_PIPEDRIVER_H

#include <stdint.h>
#include <sys/types.h>

#include "asf/tl/transport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The endpoint record of this driver: 16 bytes, written unchanged into a hand-over save area. */
typedef struct pipenetscb {
    int32_t rfd;         /* the driver reads here (requester: the engine's standard output; engine: 0) */
    int32_t wfd;         /* the driver writes here (requester: the engine's standard input; engine: 1) */
    int32_t peerpid;     /* requester: the engine's process id; engine: the parent's */
    int32_t emptyreads;  /* consecutive zero-length reads; reset by any data */
} pipenetscb;

enum {
    PIPE_SCBLEN = 16,
    PIPE_BUFSIZE = 4096,
    PIPE_INTERRUPT_BYTE = 0x42,  /* 'B' */
    PIPE_INIT_REAP = 0x4,        /* initialisation flag: collect the started engines on SIGCHLD */
    PIPE_MAX_ENGINES = 256       /* started engines whose exit the library keeps track of at once */
};

/* ASF_SigSwitch modes (the switch itself is public, in asf.h). */
enum {
    PIPE_SIG_IGNORE = 1,  /* SIGCHLD ignored, no zombies kept (SA_NOCLDWAIT) */
    PIPE_SIG_REAP = 2     /* the started engines are collected again */
};

extern const opvec pipe_opvec;

int32_t initpip(struct svcexec *st, void *initbody, int32_t protoid, const char *protoname);
int32_t termpip(void *first, void *second);
int32_t connpip(netctx *nc, tlconarg *args, struct svcexec *st);
int32_t lisnpip(netctx *nc, tlconarg *args, int32_t mode, struct svcexec *st);
int32_t accppip(netctx *listener, struct alCS *newassoc, tlconinfo **info, struct svcexec *st);
int32_t sendpip(netctx *nc, struct rscbufctl *buf, struct svcexec *st);
int32_t recvpip(netctx *nc, struct rscbufctl **buf, struct svcexec *st);
int32_t soobpip(netctx *nc, struct rscbufctl *buf, struct svcexec *st);
int32_t roobpip(netctx *nc, struct rscbufctl **buf, struct svcexec *st);
int32_t discpip(netctx *nc, int32_t kind, struct svcexec *st);
int32_t savepip(netctx *nc, struct opbuf *area, struct svcexec *st);
int32_t restpip(netctx *nc, struct opbuf *area, struct svcexec *st);
int32_t attrpip(netctx *nc, tlattr *attr, struct svcexec *st);
int32_t waitpip(netctx *nc, int32_t timeout, struct svcexec *st);

/* Parses "host|program|protocol" into the driver's address form: the program path and the argument
 * vector {base name, server name (filled in at connect), host text, NULL}. The host text is everything
 * before the program field, so a host part that itself holds '|' reaches the program whole. Host and
 * program must be non-empty and fit the driver's copy (399 characters of address, 286 of program);
 * otherwise -25591. The address form is one per thread and is read by the connect that follows; with a
 * netctx its program path and argument vector point into it. `addr` is cleared. */
int32_t pipecons2tladdr(const char *text, tladdr *addr, struct svcexec *st, netctx *nc);
/* The local address record of a pipe connection: the node name followed by "||ipcpip" (kind 1). The
 * connection information and its address record are allocated (memory class 1) when the caller has
 * none; -406 when memory or the node name fails. */
int32_t pipetladdr2cons(const tladdr *addr, tlconinfo **info, netctx *nc, struct svcexec *st);

/* The read end of a connection whose send is nothing but writes of the buffer and whose receive one read
 * of the buffer's storage: a requester, blocking, with no outcome handed over waiting (handedoutcome.h);
 * its write end in *wfd. Else -1 (also in *wfd). A caller's time-out still asks for the driver's own calls. */
int32_t pipePlainEnds(const netctx *nc, int32_t *wfd);
/* write(2) on a pipe whose reader may have gone: EPIPE then, and the signal kept from the program. */
ssize_t pipeWrite(int fd, const void *bytes, size_t count);

/* Engine side: SIGTERM is turned into the expedited byte 'B' of this association. 0 when armed. */
int32_t ipcpip_siginit(struct alCS *assoc, netctx *nc);
void ipcpip_sighand(int sig);

/* The first receive of an accepted pipe connection: the connection packet into the buffer. When the
 * layer was initialised with an argument vector of four or more arguments (the lower-layer number of
 * the initialisation request as the count, its first lower-layer pointer as the vector), the packet is
 * the arguments joined by single blanks; otherwise one read of the descriptor. 0, or -1 with -25591
 * (`errstr` "read") when the packet cannot be read or does not fit the buffer. */
int32_t get_con_pkt(netctx *nc, struct rscbufctl *buf, struct svcexec *st);

/* The SIGCHLD handler: collects every started engine that has exited, and no other child. */
void p_waitforchild(int sig);

#ifdef __cplusplus
}  /* extern "C" */

static_assert(sizeof(pipenetscb) == PIPE_SCBLEN, "the saved endpoint record is four 32-bit words");

#include <sys/types.h>

#include <string_view>

/* Inside the driver: starting an engine and keeping track of the started ones. */
namespace pipedriver {

/* Forks and executes the engine with its standard input and output on two new pipes; the child keeps
 * no other descriptor above standard error. The engine's process id, or -1 with the system error in
 * `err`; on success the driver's ends are in `readFd` and `writeFd` (close-on-exec). */
pid_t startEngine(const char *program, char *const argv[], int *readFd, int *writeFd, int *err);

/* Whether the engine has not yet been collected (an engine beyond the table's capacity counts as gone). */
bool engineRunning(pid_t pid);

/* Stops tracking an engine that no handler will ever collect (SIGCHLD was never taken over). */
void forgetEngine(pid_t pid);

/* Lets go of a started engine whose pipes the driver has closed, at once: the engine ends on its own
 * when it has read the end of its input and finished its work, and is never signalled. When SIGCHLD was
 * never taken over, no handler will collect it, so a thread of its own waits for it and collects it (or,
 * when no thread can be started, a later call into the driver does). Nothing happens for a process id
 * this process did not start as an engine, or when the SIGCHLD handling collects engines. */
void releaseEngine(pid_t pid);

/* Takes over the tracking of an engine that an earlier program of this process started (a connection
 * handed over across an exec), so that its release collects it. Nothing happens for a process id that is
 * no child of this process. */
void adoptEngine(pid_t pid);

/* Collects the released engines that have ended and that no thread watches; never waits. */
void collectReleased();

/* Records the candidate's server name as the engine's second argument (the address form of `nc`). */
void setServerName(netctx *nc, std::string_view server);

/* 0 SIGCHLD never taken over, 1 engines collected, 2 SIGCHLD ignored with no zombies kept. */
int sigState();

}  // namespace pipedriver
#endif

#endif
