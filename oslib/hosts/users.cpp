/*
 * Users, groups and shadow passwords: copies of the system's entries in the OS layer's own records.
 *
 * Every lookup copies what the system database returns into the caller's record before anything else
 * can call the database again, so no caller holds a pointer into the system's storage; the system's
 * lookups run in their reentrant forms, so threads looking up at once do not disturb each other. A field
 * of the system entry longer than the record's field is cut to the field's width less one character.
 */
#include "oslib/hosts/users.h"

#include <crypt.h>
#include <grp.h>
#include <pwd.h>
#include <shadow.h>
#include <string.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

#include "oslib/control/hookdefaults.h"
#include "oslib/control/ostcb.h"

namespace {

int systemNodeName(char *buf, int size) { return rhostname(buf, size); }
time_t systemNow() { return time(nullptr); }

// The system's lookups run in their reentrant forms into storage of the calling thread: an entry stays
// as it is until the same thread's next lookup of its kind, whatever other threads look up meanwhile,
// and every caller copies it before then.
constexpr size_t kFirstEntrySpace = 1024;
constexpr size_t kMostEntrySpace = 1 << 20;

template <class Entry> struct ThreadEntry {
    Entry entry{};
    std::vector<char> space;
};

// The entry, or NULL when there is none or it needs more space than can be had.
template <class Entry, class Key, class Lookup> Entry *lookupInto(ThreadEntry<Entry> &slot, Lookup lookup, Key key)
{
    try {
        if (slot.space.empty())
            slot.space.resize(kFirstEntrySpace);
        for (;;) {
            Entry *found = nullptr;
            const int result = lookup(key, &slot.entry, slot.space.data(), slot.space.size(), &found);
            if (result != ERANGE)
                return result == 0 ? found : nullptr;
            if (slot.space.size() >= kMostEntrySpace)
                return nullptr;
            slot.space.resize(slot.space.size() * 2);
        }
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

struct passwd *systemGetpwnam(const char *name)
{
    thread_local ThreadEntry<struct passwd> slot;
    return lookupInto(slot, getpwnam_r, name);
}

struct passwd *systemGetpwuid(uid_t uid)
{
    thread_local ThreadEntry<struct passwd> slot;
    return lookupInto(slot, getpwuid_r, uid);
}

struct spwd *systemGetspnam(const char *name)
{
    thread_local ThreadEntry<struct spwd> slot;
    return lookupInto(slot, getspnam_r, name);
}

struct group *systemGetgrgid(gid_t gid)
{
    thread_local ThreadEntry<struct group> slot;
    return lookupInto(slot, getgrgid_r, gid);
}

char *systemCrypt(const char *key, const char *salt)
{
    thread_local std::unique_ptr<struct crypt_data> data;
    if (data == nullptr) {
        data.reset(new (std::nothrow) crypt_data());
        if (data == nullptr)
            return nullptr;
    }
    return crypt_r(key, salt, data.get());
}

osuserdb systemUserDb()
{
    osuserdb db{};
    db.getpwnam = systemGetpwnam;
    db.getpwuid = systemGetpwuid;
    db.getspnam = systemGetspnam;
    db.getgrgid = systemGetgrgid;
    db.setgrent = setgrent;
    db.getgrent = getgrent;
    db.endgrent = endgrent;
    db.crypt = systemCrypt;
    db.nodename = systemNodeName;
    db.now = systemNow;
    db.hostsequiv = "/etc/hosts.equiv";
    return db;
}

osuserdb &currentUserDb()
{
    static osuserdb db = systemUserDb();
    return db;
}

template <size_t N> void copyField(char (&dst)[N], const char *src)
{
    std::string_view text = src ? src : "";
    size_t n = text.size() < N - 1 ? text.size() : N - 1;
    memcpy(dst, text.data(), n);
    dst[n] = '\0';
}

void fillFromPasswd(ospwent *pw, const struct passwd *sys)
{
    copyField(pw->name, sys->pw_name);
    copyField(pw->password, sys->pw_passwd);
    pw->uid = static_cast<int32_t>(sys->pw_uid);
    pw->gid = static_cast<int32_t>(sys->pw_gid);
    copyField(pw->home, sys->pw_dir);
    copyField(pw->shell, sys->pw_shell);
}

// A shadow entry whose account has expired, whose password must be changed, or whose password is older
// than its maximum age admits nobody.
bool shadowUsable(const struct spwd *sp)
{
    long today = static_cast<long>(_osuserdb()->now() / 86400);
    if (sp->sp_expire > 0 && sp->sp_expire < today)
        return false;
    if (sp->sp_lstchg == 0)
        return false;
    if (sp->sp_max >= 0 && today - sp->sp_lstchg > sp->sp_max)
        return false;
    return true;
}

size_t memberCount(const struct group *gr)
{
    size_t n = 0;
    if (gr->gr_mem)
        while (gr->gr_mem[n])
            ++n;
    return n;
}

// Fills a group record from the system entry; the member list is allocated here (pool 2).
int fillGroup(osgrent *out, const struct group *gr)
{
    size_t n = memberCount(gr);
    auto *members = static_cast<char(*)[OS_GRMEMLEN]>(meAlloc(2, (n + 1) * OS_GRMEMLEN));
    if (!members)
        return -1;
    for (size_t i = 0; i < n; ++i)
        copyField(members[i], gr->gr_mem[i]);
    members[n][0] = '\0';
    copyField(out->name, gr->gr_name);
    copyField(out->password, gr->gr_passwd);
    out->gid = static_cast<int32_t>(gr->gr_gid);
    out->members = members;
    return 0;
}

}  // namespace

extern "C" {

void _ossetuserdb(const osuserdb *db)
{
    currentUserDb() = tsn::os::withSystemDefaults(
        db, systemUserDb(), &osuserdb::getpwnam, &osuserdb::getpwuid, &osuserdb::getspnam, &osuserdb::getgrgid,
        &osuserdb::setgrent, &osuserdb::getgrent, &osuserdb::endgrent, &osuserdb::crypt, &osuserdb::nodename,
        &osuserdb::now, &osuserdb::hostsequiv);
}

const osuserdb *_osuserdb(void) { return &currentUserDb(); }

void _oswipe(void *p, size_t size)
{
    if (!p)
        return;
    volatile unsigned char *bytes = static_cast<volatile unsigned char *>(p);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = 0;
}

struct passwd *tsn_getpwnam(const char *name, struct passwd *, char *)
{
    if (!name)
        return nullptr;
    return _osuserdb()->getpwnam(name);
}

struct passwd *tsn_getpwuid(int uid, struct passwd *, char *)
{
    return _osuserdb()->getpwuid(static_cast<uid_t>(uid));
}

struct spwd *tsn_getspnam(const char *name, struct spwd *, char *)
{
    if (!name)
        return nullptr;
    struct spwd *sp = _osuserdb()->getspnam(name);
    if (!sp || !shadowUsable(sp))
        return nullptr;
    return sp;
}

void *alloc_mem(size_t size) { return malloc(size); }

int __osgetpwnam(ospwent *pw)
{
    if (!pw)
        return -1;
    struct passwd *sys = tsn_getpwnam(pw->name, nullptr, nullptr);
    if (!sys)
        return -1;
    copyField(pw->password, sys->pw_passwd);
    pw->uid = static_cast<int32_t>(sys->pw_uid);
    pw->gid = static_cast<int32_t>(sys->pw_gid);
    copyField(pw->home, sys->pw_dir);
    copyField(pw->shell, sys->pw_shell);
    return 0;
}

int __osgetpwuid(int uid, ospwent *pw)
{
    if (!pw)
        return -1;
    struct passwd *sys = tsn_getpwuid(uid, nullptr, nullptr);
    if (!sys)
        return -1;
    fillFromPasswd(pw, sys);
    return 0;
}

int __osgetspnam(ospwent *pw)
{
    if (!pw)
        return -1;
    struct spwd *sp = tsn_getspnam(pw->name, nullptr, nullptr);
    if (!sp)
        return -1;
    copyField(pw->password, sp->sp_pwdp);
    return 0;
}

int _osgetpwnam(const char *name, ospwent *pw)
{
    if (!name || !pw)
        return -1;
    struct passwd *sys = tsn_getpwnam(name, nullptr, nullptr);
    if (!sys)
        return -1;
    fillFromPasswd(pw, sys);
    return 0;
}

int _osgetpwuid(int uid, ospwent *pw) { return __osgetpwuid(uid, pw); }

int _osgetspnam(const char *name, ospwent *pw)
{
    if (!name || !pw)
        return -1;
    struct spwd *sp = tsn_getspnam(name, nullptr, nullptr);
    if (!sp)
        return -1;
    copyField(pw->name, sp->sp_namp);
    copyField(pw->password, sp->sp_pwdp);
    return 0;
}

int __osgetgrgid(int gid, osgrent *gr)
{
    if (!gr)
        return -1;
    struct group *sys = _osuserdb()->getgrgid(static_cast<gid_t>(gid));
    if (!sys)
        return -1;
    return fillGroup(gr, sys);
}

osgrent *_osgetgrgid(int gid)
{
    auto *gr = static_cast<osgrent *>(meAlloc(2, sizeof(osgrent)));
    if (!gr)
        return nullptr;
    if (__osgetgrgid(gid, gr) != 0) {
        meFree(2, gr);
        return nullptr;
    }
    return gr;
}

int _osfreegroup(osgrent *gr)
{
    if (!gr)
        return -1;
    if (gr->members)
        meFree(2, gr->members);
    meFree(2, gr);
    return 0;
}

int _osgetsgrpids(int arg) { return arg; }

int __osgetsgrpids(const char *user, int *count, int *gids)
{
    if (!user || !count || !gids)
        return -1;
    const osuserdb *db = _osuserdb();
    // The walk over the group database has one position, and its entries one place, for the whole
    // process: one walk at a time.
    static std::mutex walk;
    const std::lock_guard<std::mutex> held(walk);
    db->setgrent();
    for (struct group *gr = db->getgrent(); gr && *count < OS_MAXSGRPIDS; gr = db->getgrent()) {
        for (size_t i = 0; gr->gr_mem && gr->gr_mem[i]; ++i) {
            if (strcmp(gr->gr_mem[i], user) == 0) {
                gids[(*count)++] = static_cast<int>(gr->gr_gid);
                break;
            }
        }
    }
    db->endgrent();
    return 0;
}

char *crypt_pwd(const char *password, const char *salt)
{
    if (!password || !salt)
        return nullptr;
    return _osuserdb()->crypt(password, salt);
}

int _osgetpasswd(const char *user, ospwent *pw, int shadow)
{
    if (_osgetpwnam(user, pw) != 0)
        return -1;
    if (shadow && __osgetspnam(pw) != 0)
        return -1;
    return 0;
}

void callerid(char *buf)
{
    if (buf)
        memcpy(buf, "rovanek", sizeof "rovanek");
}

}  // extern "C"
