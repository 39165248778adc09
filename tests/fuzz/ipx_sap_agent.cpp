// Fuzz target for the IPX layer's advertising agent: any datagram sent to the SAP socket is recorded or
// refused within its bytes, and a query afterwards is answered with whole responses only.
#include <stdlib.h>
#include <string.h>

#include <cstdint>
#include <string>

#include "platform/tli.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::string dir = [] {
        char tmpl[] = "/tmp/tsn-ipx-fuzz-XXXXXX";
        std::string d = mkdtemp(tmpl);
        setenv("TSN_IPX_NET", d.c_str(), 1);
        return d;
    }();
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
