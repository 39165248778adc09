/*
 * The SPX transport: the address routines of the SPX operation vector (whose other slots are the TCP
 * driver's) and the Service Advertising Protocol exchange that finds a server by its service name and
 * makes a listener's service known. Endpoints come from the IPX layer of platform/tli.h.
 */
#ifndef ASF_NET_SPXDRIVER_H
#define ASF_NET_SPXDRIVER_H

#include <stdint.h>

#include "asf/tl/transport.h"

#ifdef __cplusplus
extern "C" {
#endif

extern const opvec tlispx_opvec;

int32_t tlispxcons2tladdr(const char *text, tladdr *addr, struct svcexec *st, netctx *nc);
int32_t tlispxtladdr2cons(const tladdr *addr, tlconinfo **info, netctx *nc, struct svcexec *st);
int32_t tlispx_load_addr(const tladdr *addr, tlnetbuf *addrbuf, tlnetbuf *second);
int32_t tladdr2ipxaddr(const tladdr *addr, void *out);
int32_t ipxaddr2tladdr(const void *ipx, tladdr *addr);
int32_t tlispxport_bind(const tlnetbuf *requested, const tlnetbuf *returned, const tladdr *addr);
int32_t tlispx_setopts(netctx *nc, int32_t fd, uint32_t mask);
int32_t tlispx_siginit(struct alCS *assoc, netctx *nc);
void tlispx_sighand(int sig);
int32_t getipxaddr(char *out, const unsigned char *ipx);

/* The SPX endpoint steps of the shared TLI driver: open on the netctx's device; connect to the remote
 * tladdr's IPX address within the caller's time budget (the bound address into the local tladdr); bind a
 * listener at any address (its address into the tladdr, the service advertised); take the next call onto
 * an endpoint bound for it (the caller's IPX address into peer). Each sets the status block on failure and
 * returns -1, leaving no socket file behind. */
int32_t spx_open(const netctx *nc, struct svcexec *st);
int32_t spx_connect(int32_t fd, netctx *nc, struct svcexec *st);
int32_t spx_listen(int32_t fd, netctx *nc, struct svcexec *st);
int32_t spx_accept(int32_t listenfd, const netctx *listener, unsigned char *peer, struct svcexec *st);
/* The interrupt of a requester: the byte 'B' as one message of normal data. 0, or -1 with oserr. */
int32_t spx_interrupt(int32_t fd, struct rscbufctl *buf, struct svcexec *st);

/* Hand-over of a listener: what the executed program needs to advertise its service again (the
 * listening tladdr) goes into the save area after the endpoint record, and the re-advertising timer
 * stops, since its handler does not survive the exec; the restore reads it back and advertises again.
 * 0, or -1 with the status block set. */
int32_t spx_save_listener(netctx *nc, struct opbuf *area, struct svcexec *st);
int32_t spx_restore_listener(netctx *nc, struct opbuf *area, struct svcexec *st);

/* SAP: advertising (one advertisement per process) and searching. */
int32_t sap_advertise(const char *name, uint16_t servertype, const unsigned char *ipx);
/* Advertises without asking first (a service taken over from the process that advertised it) and arms
 * the re-advertising and withdrawal signals; sap_suspend stops the timer. */
int32_t sap_resume(const char *name, uint16_t servertype, const unsigned char *ipx);
void sap_suspend(void);
int32_t sap_readvertise(void);
int32_t sap_deadvertise(void);
void deadver_sighand(int sig);
int32_t sap_broadcast(const char *name, uint16_t servertype, const unsigned char *ipx, uint16_t hops, int32_t first);
int32_t sap_getaddress(char *name, uint16_t servertype, int32_t timeoutms, unsigned char *out);
int32_t sap_fsname(const unsigned char *ipx, int32_t timeoutms, char *out);

#ifdef __cplusplus
}
#endif

#endif
