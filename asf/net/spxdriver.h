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

/* The SPX endpoint steps of the shared TLI driver: open, connect to the tladdr's IPX address, bind a
 * listener (its address into the tladdr, the service advertised), and take the next call (the caller's
 * IPX address into peer). Each sets the status block on failure and returns -1. */
int32_t spx_open(struct svcexec *st);
int32_t spx_connect(int32_t fd, const tladdr *remote, struct svcexec *st);
int32_t spx_listen(int32_t fd, netctx *nc, struct svcexec *st);
int32_t spx_accept(int32_t listenfd, unsigned char *peer, struct svcexec *st);

/* SAP: advertising (one advertisement per process) and searching. */
int32_t sap_advertise(const char *name, uint16_t servertype, const unsigned char *ipx);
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
