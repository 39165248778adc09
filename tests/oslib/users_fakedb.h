// A user database of the test's own for the OS layer's user, trust and .netrc routines: fixed password,
// shadow and group entries, a fixed node name and clock, and a counted crypt.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <shadow.h>
#include <string.h>

#include <string>
#include <vector>

#include "oslib/hosts/hostlookup.h"
#include "oslib/hosts/users.h"

namespace fakedb {

// Answers user, shadow, group, netgroup, node name and clock queries from in-memory tables that a
// test fills. Install() empties the tables and hands the lookup functions to the OS layer; a test
// then adds its rows, and Restore() ends their use. Lookups scan from the front and return one
// shared record per kind, whose pointers lead into the table's strings. A later lookup of that
// kind therefore overwrites the record, and changing the table can leave its pointers dangling.
struct User {
    std::string name, password, home, shell;
    uid_t uid;
    gid_t gid;
};

// lastchg and expire are day numbers since 1970 and max is a number of days; the tests use -1 for
// no limit.
struct Shadow {
    std::string name, hash;
    long lastchg, max, expire;
};

struct Group {
    std::string name;
    gid_t gid;
    std::vector<std::string> members;
};

struct Netgroup {
    std::string name, host, user;
};

inline std::vector<User> users;
inline std::vector<Shadow> shadows;
inline std::vector<Group> groups;
inline std::vector<Netgroup> netgroups;
inline std::string nodeName = "dbclient";
// Install() reads this path but does not clear it, so set it before the call and empty it after
// Restore().
inline std::string hostsEquiv;
// Midnight UTC of day 20000, so dividing by 86400 gives exactly 20000.
inline time_t today = 20000L * 86400;

inline struct passwd pwBuf;
inline struct spwd spBuf;
inline struct group grBuf;
inline std::vector<char *> memberPtrs;
inline size_t groupCursor;

inline struct passwd *fill(const User &u)
{
    pwBuf = {};
    pwBuf.pw_name = const_cast<char *>(u.name.c_str());
    pwBuf.pw_passwd = const_cast<char *>(u.password.c_str());
    pwBuf.pw_uid = u.uid;
    pwBuf.pw_gid = u.gid;
    pwBuf.pw_dir = const_cast<char *>(u.home.c_str());
    pwBuf.pw_shell = const_cast<char *>(u.shell.c_str());
    return &pwBuf;
}

inline struct passwd *getpwnam(const char *name)
{
    for (const User &u : users)
        if (u.name == name)
            return fill(u);
    return nullptr;
}

inline struct passwd *getpwuid(uid_t uid)
{
    for (const User &u : users)
        if (u.uid == uid)
            return fill(u);
    return nullptr;
}

inline struct spwd *getspnam(const char *name)
{
    for (const Shadow &s : shadows) {
        if (s.name != name)
            continue;
        spBuf = {};
        spBuf.sp_namp = const_cast<char *>(s.name.c_str());
        spBuf.sp_pwdp = const_cast<char *>(s.hash.c_str());
        spBuf.sp_lstchg = s.lastchg;
        spBuf.sp_max = s.max;
        spBuf.sp_expire = s.expire;
        return &spBuf;
    }
    return nullptr;
}

inline struct group *fillGroup(const Group &g)
{
    memberPtrs.clear();
    for (const std::string &m : g.members)
        memberPtrs.push_back(const_cast<char *>(m.c_str()));
    // gr_mem must end with a null pointer; a group without members gets just this one.
    memberPtrs.push_back(nullptr);
    grBuf = {};
    grBuf.gr_name = const_cast<char *>(g.name.c_str());
    grBuf.gr_passwd = const_cast<char *>("x");
    grBuf.gr_gid = g.gid;
    // Taken after the last push_back, which may move the array.
    grBuf.gr_mem = memberPtrs.data();
    return &grBuf;
}

inline struct group *getgrgid(gid_t gid)
{
    for (const Group &g : groups)
        if (g.gid == gid)
            return fillGroup(g);
    return nullptr;
}

// Install() leaves the cursor where it was, so a walk must start here.
inline void setgrent() { groupCursor = 0; }
inline struct group *getgrent() { return groupCursor < groups.size() ? fillGroup(groups[groupCursor++]) : nullptr; }
inline void endgrent() {}

inline int nodename(char *buf, int size)
{
    snprintf(buf, static_cast<size_t>(size), "%s", nodeName.c_str());
    return 0;
}

inline time_t now() { return today; }

// A null host or user matches any row of the netgroup; a given one must equal the row's text
// exactly. With the row {ops, h1, bob}, host h1 and a null user give 1, while host h2 gives 0.
inline int innetgr(const char *netgroup, const char *host, const char *user, const char *)
{
    for (const Netgroup &n : netgroups) {
        if (n.name != netgroup)
            continue;
        if (host && n.host != host)
            continue;
        if (user && n.user != user)
            continue;
        return 1;
    }
    return 0;
}

// Installs the fake databases (cleared) into the OS layer; Restore() puts the system's back.
inline void Install()
{
    users.clear();
    shadows.clear();
    groups.clear();
    netgroups.clear();
    nodeName = "dbclient";
    osuserdb db{};
    db.getpwnam = getpwnam;
    db.getpwuid = getpwuid;
    db.getspnam = getspnam;
    db.getgrgid = getgrgid;
    db.setgrent = setgrent;
    db.getgrent = getgrent;
    db.endgrent = endgrent;
    db.nodename = nodename;
    db.now = now;
    db.hostsequiv = hostsEquiv.empty() ? "/nonexistent/hosts.equiv" : hostsEquiv.c_str();
    _ossetuserdb(&db);
    osresolver r{};
    r.innetgr = innetgr;
    _ossetresolver(&r);
}

inline void Restore()
{
    _ossetuserdb(nullptr);
    _ossetresolver(nullptr);
}

}  // namespace fakedb
