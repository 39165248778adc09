/*
 * nsinternal.h - what the name service's own files share: text copies in the list's memory class, the
 * database resolution of local file-engine servers and the DBPATH candidates.
 */
#ifndef ASF_NS_NSINTERNAL_H
#define ASF_NS_NSINTERNAL_H

#include <stdint.h>

#include "asf/ns/nameservice.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Memory class of a candidate list and of its texts (ASF_FreeNSReg frees them in this class). */
#define NS_MEMCLASS 1

/* A copy of text in the list's memory class, or null (memory short, or a null text). */
char *nsStrDup(const char *text);
/* Frees the texts of a candidate that never joined a list, and clears them. */
void nsFreeCandidate(NSEntry *candidate);

/* nsAddEntry with a preset candidate status: a candidate whose status is not 0 gets no address and no
 * identity. */
int32_t nsAddCandidate(asf_fbuf *reader, const SvrInfo *entry, const char *dbname, const asfAuth *identity,
                       NSReg *list, const char *reqserver, int32_t status);

/*
 * Resolves dbname across remote mounts for a local file-engine entry: *candidate starts as a copy of
 * entry and database (NS_DATABASE_MAX + 1 bytes) as the resolved path. A database on another host takes
 * that host's zavevozu entry, or, when it has none, an empty entry named after the host with *status
 * -25558. 0 or an error number.
 */
int32_t nsExpandDbn(asf_fbuf *reader, const SvrInfo *entry, const char *dbname, SvrInfo *candidate,
                    char *database, int32_t *status);

/*
 * Adds the DBPATH candidates for dbname: elements without a server repeat the members of ownGroup,
 * elements with a server add that server (or its group). The omit rule applies throughout. 0 or an
 * error number.
 */
int32_t nsDoDbpath(asf_fbuf *reader, const SvrGroup *ownGroup, const char *dbname, const asfAuth *identity,
                   NSReg *list, const struct evlist *evl, svcexec *status);

#ifdef __cplusplus
}  /* extern "C" */
#endif

#endif /* ASF_NS_NSINTERNAL_H */
