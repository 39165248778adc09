/*
 * Database paths across remote mounts.
 *
 * A database named by a path lives in the directory "<name>.dbs". `_osrealdbn` resolves that directory,
 * and when it lies on a remote (NFS or RFS) mount, gives the host that serves it and the path on that
 * host. The mount table is read with getmntent from the system's mount list; the list's path can be
 * replaced for tests with `_ossetmounttab`.
 */
#ifndef OSLIB_DBPATH_H
#define OSLIB_DBPATH_H

#ifdef __cplusplus
extern "C" {
#endif

enum {
    OS_DBPATHLEN = 261,   /* work buffers: path with ".dbs", split-off last component */
    OS_ATTNSLINE = 1024   /* a line of the remote-name helper's output */
};

/* Makes `path` the mount list read by `_osmntnm` (copied); NULL restores the system's. */
void _ossetmounttab(const char *path);

int _osrealdbn(const char *name, char *path, int pathsize, char *host, int hostsize);
int _osmntnm(const char *path, char *host, int hostsize, char *rpath, int rpathsize);
int _osfullpath(char *dir, int size, int *resolved);
int split_fname(const char *path, char *dir, int dirsize, char *last, int lastsize);
int split_fsname(const char *text, char *host, int hostsize, char *path, int pathsize);
int isrmnttype(const char *type);
int transmntnm(const char *path, const char *mountpoint, const char *prefix, char *out, int outsize);

#ifdef __cplusplus
}
#endif

#endif
