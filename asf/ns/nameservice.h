/*
 * nameservice.h - the name service: from a database target to an ordered list of candidate servers.
 *
 * A connect request (or a directory request, or a listener) names its server and database in a
 * target (asfDbSpec): "db@server", "//server/db", a bare database name, an explicit transport
 * address "host|service|protocol[|options]", or nothing. The name service turns it into the candidate
 * list NSReg (incl/asf.h): the named server, or TESSARANSERVER, expanded through its zavevozu group; then,
 * when the request did not name its server, every element of DBPATH. Each candidate (NSEntry) carries the
 * server name, the database to open there, the address text to dial, the identity to present and the
 * server's parsed options. The connection manager tries the candidates in list order; every caller frees
 * the list with ASF_FreeNSReg.
 *
 * Every text of a list, and the list itself, is allocated in memory class 1 (meAlloc).
 *
 * Address texts: host "|" service "|" protocol. For the pipe protocol "ipcpip" the service part is the
 * path of the engine program: an absolute service as it is, a bare name as $RIRAVAROVIR/lib/<name>, a
 * relative path as $RIRAVAROVIR/<path> (RIRAVAROVIR defaults to the installation prefix; at most 286 characters).
 * A gateway entry is reached through a local gateway program over "ipcpip":
 *     "||ipcpip&" host "|" service "|" protocol "&" file-engine prefix "&" prefix
 *     "|" $RIRAVAROVIR "/bin/" NS_GATEWAY_STEM prefix protocol "|ipcpip"
 */
#ifndef ASF_NS_NAMESERVICE_H
#define ASF_NS_NAMESERVICE_H

#include <stdint.h>

#include "asf.h"
#include "envtable.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Limits of the texts the name service handles (characters, without the NUL). */
#define NS_SERVER_MAX    128   /* a server name */
#define NS_DATABASE_MAX  260   /* a database name or path */
#define NS_DBPATH_ELEMS  100   /* DBPATH elements used */
#define NS_PROGPATH_MAX  286   /* the program path of a pipe address */
#define NS_PROTOCOL_MAX  8     /* the protocol part of an address */

/* The stem of the gateway programs under $RIRAVAROVIR/bin; the entry's prefix and protocol follow it. */
#define NS_GATEWAY_STEM  "tsngw"

/* Target kinds (asfDbSpec.kind). */
enum {
    NS_SPEC_NONE = 0,       /* no database: the directory request */
    NS_SPEC_ADDRESS = 1,    /* "host|service|protocol[|options]" */
    NS_SPEC_DBENV = 3,      /* database and server as the application wrote them */
    NS_SPEC_DEFAULT = 7     /* the default connection: no database */
};

/* Identity kinds (asfAuth.kind, NSEntry.idkind). */
enum {
    NS_ID_NONE = 0,
    NS_ID_USER = 1,         /* user name and an optional password */
    NS_ID_CSM = 16,         /* authentication by a communication support module */
    NS_ID_CURRENT = 17      /* the current user (set by the name service) */
};

/* Candidates kept without an address carry an errnum:: number in NSEntry.status (errnum::kRemoteDbHost,
 * errnum::kDbpathServerNotListed); a failed build one in svcexec.asfcode. */

/*
 * Builds the candidate list of a target. nodbpath 1 leaves DBPATH out; identity kinds 0, 1 and 16
 * are accepted (kind 0, or kind 1 without a user, presents the current user as kind 17); evl, when
 * given, may name TESSARANSERVER. Returns 0 with the list in *out, or -1 with *out null and asfcode set
 * (-25555 puts the requested server name into errstr). oserr is 0 in every case. The caller's identity
 * record is not changed.
 */
int32_t nsGetRegistry(svcexec *status, int32_t nodbpath, const asfAuth *identity, const asfDbSpec *spec,
                      NSReg **out, const struct evlist *evl);

/* Start and end hooks of the process: nothing to do; 0. */
int32_t nsInit(void);
int32_t nsTerm(void);

/*
 * Appends the candidate of one zavevozu entry to list, for database dbname (null: none) and the identity.
 * With no requested server, a database and a local file-engine entry, the database is resolved across
 * remote mounts first. 0; -1 for a full list or a missing argument; or an error number. Nothing is left
 * allocated for a candidate that fails.
 */
int32_t nsAddEntry(asf_fbuf *reader, const SvrInfo *entry, const char *dbname, const asfAuth *identity,
                   NSReg *list, const char *reqserver, svcexec *status);
/* nsAddEntry for each member of group in order; stops at the first error. */
int32_t nsAddGroup(asf_fbuf *reader, const SvrGroup *group, const char *dbname, const asfAuth *identity,
                   NSReg *list, const char *reqserver, svcexec *status);

/* Fills candidate->addrkind (1) and candidate->address from an entry. 0, -1 (a part too long) or -406. */
int32_t nsGenAddr(const SvrInfo *entry, NSEntry *candidate);
/* Fills the identity fields of a candidate for host (its options decide the .netrc lookup).
 * 0, -1 (no identity or no user) or -406. */
int32_t nsGetUsrid(const char *host, const asfAuth *identity, NSEntry *candidate);
/* Builds the one candidate of an explicit address text into list. 0, -1 (a part missing or too long),
 * -406 or an options error. */
int32_t nsTLGenForm(const char *text, const asfAuth *identity, NSReg *list);

/* Tests; each 1 or 0. */
int32_t nsIsGateway(const SvrInfo *entry);              /* a gateway prefix */
int32_t isLocHost(const SvrInfo *entry);                /* the host is the local node name */
int32_t nsIsLocalSE(const SvrInfo *entry);              /* a file-engine entry on the local host */
int32_t nsDbnExist(const char *dbname);                 /* the database directory exists */
int32_t nsOmit(const SvrInfo *entry, const char *dbname);  /* a DBPATH candidate to leave out */

/*
 * Splits a target text into server (NS_SERVER_MAX + 1 bytes) and database (NS_DATABASE_MAX + 1).
 * parseDbenv: "db@server", else as parseSlashDbenv; 0, -909. parseSlashDbenv: "//server/db" or a bare
 * database; 0, -906, -909.
 */
int32_t parseDbenv(const char *text, char *server, char *database);
int32_t parseSlashDbenv(const char *text, char *server, char *database);
/* The next element of a DBPATH value at *cursor into element (NS_DATABASE_MAX + 1 bytes); *cursor moves
 * past its ":". 0, 1 when nothing is left, or -373 for an element of 260 characters or more. */
int32_t nsGetDbpentry(const char **cursor, char *element);
/* Joins directory and database into out (NS_DATABASE_MAX + 1 bytes); an empty directory gives the
 * database alone. 0, or -373 when the result is longer than 260 characters. */
int32_t nsNewDbenv(const char *directory, const char *database, char *out);

#ifdef __cplusplus
}  /* extern "C" */
#endif

#endif /* ASF_NS_NAMESERVICE_H */
