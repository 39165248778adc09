/*
 * Shared-memory driver of the transport switch ("ipcshm", protocol id 10): a connection to a server on
 * this machine through System V shared memory and semaphores.
 *
 * The server publishes a message file per service ("<folder>/.tes.<service>", the folder being
 * "/TESSARANTMP" or the one TSN_LOCAL_DIR names) that lists its shared-memory areas. A client claims a
 * free slot in an area, asks the server to accept it, and from then on hands fixed-size buffers that live
 * in the segment back and forth, waking the other side through its semaphore. A process holds at most one
 * shared-memory connection as a client.
 *
 * Besides the client, the driver carries the server's side (listen and accept), so that the engine serves
 * shared memory through the same layer as its clients use: a listener makes an area and publishes it, and
 * each accepting process answers one client and gives it a semaphore of its own.
 */
#ifndef ASF_NET_SHMDRIVER_H
#define ASF_NET_SHMDRIVER_H

#include <stdint.h>

#include "asf/tl/transport.h"

#ifdef __cplusplus
extern "C" {
#endif

extern const opvec shm_opvec;

int32_t initshm(struct svcexec *st, void *initbody, int32_t protoid, const char *protoname);
int32_t termshm(void *first, void *second);
int32_t connshm(netctx *nc, tlconarg *args, struct svcexec *st);
int32_t lisnshm(netctx *nc, tlconarg *args, int32_t mode, struct svcexec *st);
int32_t accpshm(netctx *listener, struct alCS *newassoc, tlconinfo **info, struct svcexec *st);
int32_t sendshm(netctx *nc, struct rscbufctl *buf, struct svcexec *st);
int32_t recvshm(netctx *nc, struct rscbufctl **buf, struct svcexec *st);
int32_t soobshm(netctx *nc, struct rscbufctl *buf, struct svcexec *st);
int32_t roobshm(netctx *nc, struct rscbufctl **buf, struct svcexec *st);
int32_t discshm(netctx *nc, int32_t kind, struct svcexec *st);
int32_t saveshm(netctx *nc, struct opbuf *area, struct svcexec *st);
int32_t restshm(netctx *nc, struct opbuf *area, struct svcexec *st);
int32_t attrshm(netctx *nc, tlattr *attr, struct svcexec *st);
int32_t waitshm(netctx *nc, int32_t timeout, struct svcexec *st);

/* Parses "host|service|protocol" (the host plays no part): the service, at most 128 characters kept, is
 * the address; -25591 when the text is null or the service empty or not a plain file name. */
int32_t shmcons2tladdr(const char *text, tladdr *addr, struct svcexec *st, netctx *nc);
/* The local address text "<node>||ipcshm"; -406 on failure. */
int32_t shmtladdr2cons(const tladdr *addr, tlconinfo **info, netctx *nc, struct svcexec *st);

/* The association's four buffer slots over the connection's segment buffers: the send buffer is a free
 * send buffer of the segment, the receive buffer has no storage of its own; both hold 1024 bytes. */
int32_t shm_buffer_setup(netctx *nc, struct alCS *assoc, struct svcexec *st);

/* The message file of a service, and the older location tried when it cannot be opened; 0, or -1 when
 * the path does not fit out (size bytes). */
int32_t net_sm_make_path(const char *service, char *out, int32_t size);
int32_t old_net_sm_make_path(const char *service, char *out, int32_t size);

/* The driver's endpoint record: netscb_alloc makes a zeroed one whose descriptor word is 17 and stores it in
 * out (0, or -1 when memory is short); netscb_cleanup frees the record's fallback buffer and the record (0;
 * a null record is no error). Both sides of the driver make and free their records only through these. */
int32_t netscb_alloc(void **out);
int32_t netscb_cleanup(void *record);

/* Segment table of the client's attached areas. */
int32_t net_sm_attachseg(int32_t id, void *address);
int32_t net_sm_find_addr(int32_t id, int64_t relative, void **out);
int32_t net_sm_detachsegs(void);

#ifdef __cplusplus
}
#endif

#endif
