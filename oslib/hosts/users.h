/*
 * Users, groups, passwords and host trust.
 *
 * Copies password, shadow and group entries of the system into fixed-size records of the OS layer, so
 * that no caller keeps a pointer into the system's static storage, and answers the two admission
 * questions of the connection layer: may a user be admitted by password or by host trust
 * (`_oschkinternet` with "/etc/hosts.equiv" and the user's ".rhosts"), and which login and password does
 * the user's ".netrc" give for a host (`_osnrclookup`).
 *
 * The system databases are reached through a small provider of function pointers (`osuserdb`) that
 * defaults to the real system calls; tests install their own with `_ossetuserdb`.
 */
#ifndef OSLIB_USERS_H
#define OSLIB_USERS_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

struct passwd;
struct spwd;
struct group;
struct asf_fbuf;

/* Field widths; a field holds at most its width less one character and a NUL. */
enum {
    OS_NAMELEN = 32,
    OS_PASSLEN = 512,
    OS_HOMELEN = 64,
    OS_SHELLLEN = 256,
    OS_GRMEMLEN = 32,
    OS_MAXSGRPIDS = 16,
    /* Size of the login and password buffers that callers of the .netrc lookup pass (with the NUL). */
    OS_NRCVALLEN = 132
};

/* One user of the password database. */
typedef struct ospwent {
    char    name[OS_NAMELEN];
    char    password[OS_PASSLEN];
    int32_t uid;
    int32_t gid;
    char    home[OS_HOMELEN];
    char    shell[OS_SHELLLEN];
} ospwent;

/* One group; `members` is an array of 32-byte slots ended by a slot whose first byte is 0. */
typedef struct osgrent {
    char    name[OS_NAMELEN];
    char    password[OS_PASSLEN];
    int32_t gid;
    char  (*members)[OS_GRMEMLEN];
} osgrent;

/*
 * Where the user, group and shadow databases, the password hash, the node name, the clock and the system
 * trust file come from. Null members take the system's own. (Netgroups are asked through the resolver
 * provider of hostlookup.h.)
 */
typedef struct osuserdb {
    struct passwd *(*getpwnam)(const char *name);
    struct passwd *(*getpwuid)(uid_t uid);
    struct spwd   *(*getspnam)(const char *name);
    struct group  *(*getgrgid)(gid_t gid);
    void           (*setgrent)(void);
    struct group  *(*getgrent)(void);
    void           (*endgrent)(void);
    char          *(*crypt)(const char *key, const char *salt);
    int            (*nodename)(char *buf, int size);   /* as rhostname */
    time_t         (*now)(void);                       /* seconds since 1970-01-01 UTC */
    const char     *hostsequiv;                        /* path of the system trust file */
} osuserdb;

/* Installs a provider (copied); NULL restores the system's. */
void _ossetuserdb(const osuserdb *db);
/* The provider in force, every member filled. */
const osuserdb *_osuserdb(void);

/* Lookups into the caller's record: 0, or -1 when there is no entry. */
int _osgetpwnam(const char *name, ospwent *pw);
int _osgetpwuid(int uid, ospwent *pw);
int _osgetspnam(const char *name, ospwent *pw);
osgrent *_osgetgrgid(int gid);
int _osfreegroup(osgrent *gr);
int _osgetsgrpids(int arg);
int __osgetpwnam(ospwent *pw);
int __osgetpwuid(int uid, ospwent *pw);
int __osgetspnam(ospwent *pw);
int __osgetsgrpids(const char *user, int *count, int *gids);
int __osgetgrgid(int gid, osgrent *gr);
struct passwd *tsn_getpwnam(const char *name, struct passwd *pwbuf, char *buf);
struct passwd *tsn_getpwuid(int uid, struct passwd *pwbuf, char *buf);
struct spwd *tsn_getspnam(const char *name, struct spwd *spbuf, char *buf);
void *alloc_mem(size_t size);

/* Admission: 0, -951 no such user, -952 wrong or missing password, -954 check without a host,
 * -956 host not trusted, -406 no memory, -1 node name unreadable. `home` holds OS_HOMELEN bytes. */
int _oschkinternet(const char *user, const char *password, const char *host, int trust, int *uid, int *gid,
                   char *home, int check);
int is_trusted(const char *user, int uid, const char *home, const char *host, int trust);
int check_rights(const char *file, char *host, const char *user);
int trusted_user(const char *userfield, const char *user, int *decided);
int next_trusted(struct asf_fbuf *reader, char *host, int hostsize, char *userfield, int usersize);
int _osgetpasswd(const char *user, ospwent *pw, int shadow);
char *crypt_pwd(const char *password, const char *salt);

/* .netrc: login and password buffers hold OS_NRCVALLEN bytes each. 0 found, -1 not, -406 memory. */
int _osnrclookup(const char *host, const char *user, char *login, char *password);
int _osnrcpwd(struct asf_fbuf *reader, const char *host, char *login, char *password);

/* Writes the caller kind of the client library, "rovanek" and a NUL (8 bytes). */
void callerid(char *buf);

/* Overwrites `size` bytes so that the compiler cannot drop the store (for secrets about to be freed). */
void _oswipe(void *p, size_t size);

#ifdef __cplusplus
}
#endif

#endif
