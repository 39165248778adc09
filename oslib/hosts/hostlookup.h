/*
 * Host, service and netgroup lookup.
 *
 * Copies what the system resolver returns into the OS layer's fixed-size records, so that no caller keeps
 * a pointer into the resolver's static storage, and retries transient resolver failures on a fixed
 * schedule: up to 31 calls, with a one-second pause before each of the 18th to 31st.
 *
 * The resolver and the pause are reached through a provider of function pointers (`osresolver`) that
 * defaults to the system's calls; tests install their own with `_ossetresolver`.
 */
#ifndef OSLIB_HOSTLOOKUP_H
#define OSLIB_HOSTLOOKUP_H

#include <stdint.h>
#include <sys/socket.h>

#ifdef __cplusplus
extern "C" {
#endif

struct hostent;
struct servent;

enum {
    OS_HOSTNAMELEN = 256,
    OS_HOSTADDRLEN = 4,
    OS_SERVNAMELEN = 128,
    OS_PROTOLEN = 8,
    OS_NETGRFIELD = 32,
    OS_LOOKUPCALLS = 31,      /* resolver calls at most */
    OS_LOOKUPFIRSTPAUSE = 18  /* the first call preceded by a pause */
};

/* One host: official name, address family, used address length and its first address (network order). */
typedef struct oshostent {
    char          name[OS_HOSTNAMELEN];
    int32_t       addrtype;
    int32_t       addrlen;
    unsigned char addr[OS_HOSTADDRLEN];
} oshostent;

/* One service: official name, port as the services database gives it (network order), protocol. */
typedef struct osservent {
    char    name[OS_SERVNAMELEN];
    int32_t port;
    char    proto[OS_PROTOLEN];
} osservent;

/* A netgroup question and its answer; an empty field stands for any value. */
typedef struct osnetgr {
    char    netgroup[OS_NETGRFIELD];
    char    host[OS_NETGRFIELD];
    char    user[OS_NETGRFIELD];
    char    domain[OS_NETGRFIELD];
    int32_t result;
} osnetgr;

/* The resolver in force. Null members take the system's. `gethostbyname` stores h_errno in *herr. */
typedef struct osresolver {
    struct hostent *(*gethostbyname)(const char *name, int *herr);
    struct hostent *(*gethostbyaddr)(const void *addr, socklen_t len, int type);
    struct servent *(*getservbyname)(const char *name, const char *proto);
    struct servent *(*getservbyport)(int port, const char *proto);
    int             (*innetgr)(const char *netgroup, const char *host, const char *user, const char *domain);
    unsigned        (*sleep)(unsigned seconds);
} osresolver;

/* Installs a resolver (copied); NULL restores the system's. */
void _ossetresolver(const osresolver *r);
const osresolver *_osresolver(void);

int _osgethostbyname(const char *name, oshostent *he);
int _osgethostbyaddr(const void *addr, int len, int type, oshostent *he);
int _osgetservbyname(const char *name, const char *proto, osservent *se);
int _osinnetgr(const char *netgroup, const char *host, const char *user, const char *domain, osnetgr *ng);
int __osgethostbyname(oshostent *he);
int __osgethostbyaddr(oshostent *he);
int __osgetservbyname(osservent *se);
int __osinnetgr(osnetgr *ng);
struct hostent *tsn_gethostbyname(const char *name, struct hostent *hbuf, char *buf, int *herr);
struct hostent *tsn_gethostbyaddr(const void *addr, int len, int type, struct hostent *hbuf, char *buf);
struct servent *tsn_getservbyname(const char *name, const char *proto, struct servent *sbuf, char *buf);
struct servent *tsn_getservbyport(int port, const char *proto);
char *tsn_strtok(char *s, const char *delim, char **save);

#ifdef __cplusplus
}
#endif

#endif
