// Fuzz target for the configuration-file reader of the environment table: the input is the system
// configuration file "$RIRAVAROVIR/etc/tessaran.rc"; the table is built from it and read back.

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "envtable.h"
#include "fuzz/support/scratch_folder.h"
#include "oslib/hosts/users.h"

namespace {

std::string scratchDir;
struct passwd fakeEntry;

// Every user's home is the scratch folder, so that no real home directory is read.
struct passwd *fakeLookup()
{
    fakeEntry = {};
    fakeEntry.pw_name = const_cast<char *>("fuzz");
    fakeEntry.pw_passwd = const_cast<char *>("x");
    fakeEntry.pw_dir = scratchDir.data();
    fakeEntry.pw_shell = const_cast<char *>("/bin/sh");
    return &fakeEntry;
}
struct passwd *fakeGetpwnam(const char *) { return fakeLookup(); }
struct passwd *fakeGetpwuid(uid_t) { return fakeLookup(); }

bool setUp()
{
    scratchDir = scratchFolder();
    std::string etc = scratchDir + "/etc";
    if (mkdir(etc.c_str(), 0700) != 0)
        return false;
    setenv("RIRAVAROVIR", scratchDir.c_str(), 1);
    unsetenv("DBNLS");
    unsetenv("ENVIGNORE");
    osuserdb db{};
    db.getpwnam = fakeGetpwnam;
    db.getpwuid = fakeGetpwuid;
    _ossetuserdb(&db);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = setUp();
    if (!ready)
        return 0;
    std::string path = scratchDir + "/etc/tessaran.rc";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    gFreeEVars();
    greadenv();
    for (const char *name : {"DBPATH", "TESSARANSERVER", "LC_CTYPE", "RIRAVAROVIR", "DBDATE"})
        ggetenv(name);
    evlist list{};
    if (_oscsevlist(&list) == 0)
        _osfreevlist(&list);
    gFreeEVars();
    return 0;
}
