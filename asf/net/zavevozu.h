/*
 * zavevozu.h - the connectivity file's internal routines.
 *
 * The file is read through the OS layer's buffered line reader (oslib/files/linereader.h). The public
 * operations on the zavevozu file (ASF_OpenHosts, ASF_ReadHosts, ...) and the records (SvrInfo, SvrGroup,
 * SqlhOptions) are in asf.h.
 */
#ifndef ASF_NET_ZAVEVOZU_H
#define ASF_NET_ZAVEVOZU_H

#include "asf.h"
#include "oslib/files/linereader.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ASF_LINE_MAX      1024     /* characters of a zavevozu line that are kept */

/* The value of a string of decimal digits up to 2147483647, or -1 (the empty string gives 0). */
int asf_atoposi(const char *text);
/* Empties every field of an entry. */
void initSvrInfo(SvrInfo *entry);
/* A non-negative pseudo-random int. */
int asf_rand(void);

/* Classes of server-kind prefixes (the prefix part of a network type). */
enum svr_prefix_class {
    SVR_CLASS_NONE = 0,      /* not a known prefix */
    SVR_CLASS_FILEENGINE,    /* a local engine working on database files */
    SVR_CLASS_SERVERENGINE,  /* a database server reached over a transport */
    SVR_CLASS_DIRECT,        /* a server reached directly at its address */
    SVR_CLASS_GATEWAY        /* a gateway, started as a local program */
};
/* The class of a server-kind prefix (at most 8 characters compared). */
enum svr_prefix_class svrPrefixClass(const char *prefix);

/* The server name to look up: the given one when not empty, else TESSARANSERVER (then *fromenv = 1).
 * 0, -25560 when neither is there, -25554 when TESSARANSERVER is too long. */
int zavevozuServerName(const char *given, const char **name, int *fromenv);

/* Internal names of the public operations (same behaviour). */
asf_fbuf *openZavevozu(int pool);
int closeZavevozu(asf_fbuf *reader);
int readZavevozu(asf_fbuf *reader, SvrInfo *entry);
int getSvrInfo(asf_fbuf *reader, const char *server, SvrInfo *entry);
int chkSvrInfo(const SvrInfo *entry);
int GetSvrGroup(asf_fbuf *reader, const char *group, SvrInfo *groupentry, SvrGroup *result);
int parmslist_parse(int max, char **keys, char **values, char *text);
int ParseSqlhOptions(const SvrInfo *entry, SqlhOptions *options);

#ifdef __cplusplus
}
#endif

#endif /* ASF_NET_ZAVEVOZU_H */
