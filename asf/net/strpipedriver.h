/*
 * Stream-pipe driver of the transport switch ("ipcstr", protocol id 12): a connection to a local server
 * through the stream pipe it publishes as "<folder>/<service>.str", whole messages each way, and the
 * interrupt as a high-priority message.
 *
 * The folder is "/TESSARANTMP", or the folder that TSN_LOCAL_DIR names (a stand-in installation or a
 * test that cannot own the root folder). The stream pipe itself is the local-socket stand-in of
 * platform/stropts.h. Besides the requesting side, the driver carries the side that publishes the
 * pipe and takes its openers (listen and accept), so that the engine serves stream pipes through the
 * same layer as its clients use.
 */
#ifndef ASF_NET_STRPIPEDRIVER_H
#define ASF_NET_STRPIPEDRIVER_H

#include <stdint.h>

#include "asf/tl/transport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The endpoint record of this driver: the stream's descriptor (a listener's published pipe). */
typedef struct strnetscb {
    int32_t fd;
} strnetscb;

enum { STR_BUFSIZE = 4096 };

extern const opvec strpipe_opvec;

int32_t initstr(struct svcexec *st, void *initbody, int32_t protoid, const char *protoname);
int32_t termstr(void *first, void *second);
int32_t connstr(netctx *nc, tlconarg *args, struct svcexec *st);
int32_t lisnstr(netctx *nc, tlconarg *args, int32_t mode, struct svcexec *st);
int32_t accpstr(netctx *listener, struct alCS *newassoc, tlconinfo **info, struct svcexec *st);
int32_t sendstr(netctx *nc, struct rscbufctl *buf, struct svcexec *st);
int32_t recvstr(netctx *nc, struct rscbufctl **buf, struct svcexec *st);
int32_t soobstr(netctx *nc, struct rscbufctl *buf, struct svcexec *st);
int32_t roobstr(netctx *nc, struct rscbufctl **buf, struct svcexec *st);
int32_t discstr(netctx *nc, int32_t kind, struct svcexec *st);
int32_t savestr(netctx *nc, struct opbuf *area, struct svcexec *st);
int32_t reststr(netctx *nc, struct opbuf *area, struct svcexec *st);
int32_t attrstr(netctx *nc, tlattr *attr, struct svcexec *st);
int32_t waitstr(netctx *nc, int32_t timeout, struct svcexec *st);
int32_t ipcstr_siginit(struct alCS *assoc, netctx *nc);
void ipcstr_sighand(int sig);

/* Parses "host|service|protocol": host and service must be non-empty and the pipe's path must fit
 * 399 characters; otherwise -25591. The path is kept per thread for the connect or listen that
 * follows; `addr` gets the service (cut to its 48 characters). */
int32_t unixcons2tladdr(const char *text, tladdr *addr, struct svcexec *st, netctx *nc);
/* The local address record of a stream-pipe connection: "<node>|<pipe path>|ipcstr" (kind 1); the
 * connection information is allocated (memory class 1) when the caller has none; -406 on failure. */
int32_t unixtladdr2cons(const tladdr *addr, tlconinfo **info, netctx *nc, struct svcexec *st);

/* The path of the stream pipe that the last unixcons2tladdr of this thread built ("" before any). */
const char *strpipe_path(void);

#ifdef __cplusplus
}
#endif

#endif
