// Fuzz target for the IPX layer's advertising agent: any datagram sent to the SAP socket is recorded or
// refused within its bytes, and a query afterwards is answered with whole responses only. Each input
// starts from an empty table (the entries of earlier inputs would make every query read them all), and
// the network folder goes when the run ends.
#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/tli.h"

namespace {

// Removes the files of dir whose names start with prefix (all of them for an empty prefix).
void removeFiles(const std::string &dir, const char *prefix)
{
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return;
    while (dirent *e = readdir(d))
        if (e->d_name[0] != '.' && strncmp(e->d_name, prefix, strlen(prefix)) == 0)
            unlink((dir + "/" + e->d_name).c_str());
    closedir(d);
}

std::string &networkFolder()
{
    static std::string dir;
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string &dir = [] () -> const std::string & {
        char tmpl[] = "/tmp/tsn-ipx-fuzz-XXXXXX";
        networkFolder() = mkdtemp(tmpl);
        setenv("TSN_IPX_NET", networkFolder().c_str(), 1);
        atexit([] {
            removeFiles(networkFolder(), "");
            rmdir(networkFolder().c_str());
        });
        return networkFolder();
    }();
    removeFiles(dir, "sap-");
    static int fd = [] {
        int f = tsn_t_open("/dev/mipx", 2, nullptr);
        tsn_t_bind(f, nullptr, nullptr);
        return f;
    }();
    char sap[TSN_IPXADDRLEN] = {0, 0, 0, 0, '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', 0x04, 0x52};
    tsn_t_unitdata ud = {{TSN_IPXADDRLEN, TSN_IPXADDRLEN, sap}, {}, {}};
    ud.udata = {static_cast<unsigned>(size), static_cast<unsigned>(size),
                reinterpret_cast<char *>(const_cast<uint8_t *>(data))};
    tsn_t_sndudata(fd, &ud);
    if (size >= 4) {
        char query[4] = {0, 1, static_cast<char>(data[2]), static_cast<char>(data[3])};
        ud.udata = {4, 4, query};
        tsn_t_sndudata(fd, &ud);
        char from[TSN_IPXADDRLEN], got[512];
        tsn_t_unitdata in = {{sizeof from, 0, from}, {}, {sizeof got, 0, got}};
        int flags;
        while (tsn_t_look(fd) == TSN_T_DATA && tsn_t_rcvudata(fd, &in, &flags) == 0)
            if (in.udata.len < 2 || (in.udata.len - 2) % 64 != 0 || in.udata.len > 450)
                abort();
    }
    return 0;
}
