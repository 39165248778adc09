/*
 * The protocol switch table, the operation vectors by protocol id, and the process-wide set-up and
 * clean-up of every driver.
 *
 * The rows name the drivers of every transport. A row may leave a routine null (the shared-memory row
 * has no address-to-text routine): callers test each routine before they call it.
 */
#include <string.h>

#include <string_view>

#include "asf.h"
#include "asf/al/alcs.h"
#include "asf/net/pipedriver.h"
#include "asf/net/shmdriver.h"
#include "asf/net/spxdriver.h"
#include "asf/net/strpipedriver.h"
#include "asf/net/tcpdriver.h"
#include "asf/tl/transport.h"
#include "errnums.h"
#include "oslib/control/ostcb.h"

namespace {

// Maps protocol names and ids to drivers, and starts and stops those drivers for the process. An
// address text leads by name to a row, whose id then selects the operation vector that is copied
// into a connection. Initialisation runs the rows the request names, or the whole table for a
// single unnamed entry; termination walks the whole table and then drops the global that the first
// initialisation made.
constexpr std::string_view kMuxName = "sqlmux";

// The process-wide transport global: one flags byte; bit 0x40 once the switch table is loaded.
constexpr unsigned char kTableLoaded = 0x40;
unsigned char *transportGlobal = nullptr;
const tlnetsw *protocolTable = nullptr;

struct VectorByProtocol {
    int32_t protoid;
    const opvec *vec;
};

// Vectors are keyed by protocol id, not by row, so tlispx and tliipx, which share an id, also
// share one vector. The entry with id -1 and a null vector ends the table.
const VectorByProtocol *vectorTable()
{
    static const VectorByProtocol table[] = {
        {TL_PROTO_TCP, &tlitcp_opvec},   {TL_PROTO_SPX, &tlispx_opvec},
        {TL_PROTO_PIPE, &pipe_opvec},    {TL_PROTO_SHM, &shm_opvec},
        {TL_PROTO_STRPIPE, &strpipe_opvec}, {TL_PROTO_KZR, &kzrtli_opvec},
        {-1, nullptr},
    };
    return table;
}

// Name of an entry of an initialisation request's protocol table (8 characters, maybe unterminated).
std::string_view entryName(const asfProtoEnt &e) { return {e.name, strnlen(e.name, sizeof e.name)}; }

// A row without an init routine counts as success. The id and name are passed along because
// several rows share one routine, which needs them to tell the protocols apart.
int32_t initRow(svcexec *st, asfInitReq *body, const tlnetsw &row)
{
    if (!row.init)
        return 0;
    return row.init(st, body, row.protoid, row.name);
}

}  // namespace

extern "C" {

// The order of the rows matters beyond this table: tlSave stores a row's index and tlRestore looks
// the row up by it, so both sides of a hand-over need the same order. The row with the null name
// must stay last, since the searches stop there.
const tlnetsw tlnetswtab[] = {
    {"ipcshm", TL_PROTO_SHM, "sharemem", initshm, termshm, connshm, lisnshm, restshm, shmcons2tladdr, nullptr},
    {"ipcpip", TL_PROTO_PIPE, "pipe", initpip, termpip, connpip, lisnpip, restpip, pipecons2tladdr,
     pipetladdr2cons},
    {"ipcstr", TL_PROTO_STRPIPE, "streampipe", initstr, termstr, connstr, lisnstr, reststr, unixcons2tladdr,
     unixtladdr2cons},
    {"tlitcp", TL_PROTO_TCP, "/dev/tcp", inittli, termtli, conntli, lisntli, resttli, tcpcons2tladdr,
     tcptladdr2cons},
    {"tlispx", TL_PROTO_SPX, "/dev/mspx", inittli, termtli, conntli, lisntli, resttli, tlispxcons2tladdr,
     tlispxtladdr2cons},
    {"tliipx", TL_PROTO_SPX, "/dev/mspx", inittli, termtli, conntli, lisntli, resttli, tlispxcons2tladdr,
     tlispxtladdr2cons},
    {"tlikzr", TL_PROTO_KZR, "/dev/tcp", inittli, termtli, conntli, lisntli, resttli, tcpcons2tladdr,
     tcptladdr2cons},
    {nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

int32_t get_protocol_tab(const tlnetsw **out)
{
    if (out)
        *out = tlnetswtab;
    return 0;
}

int32_t tlcons2inx(const char *addrtext)
{
    if (!addrtext)
        return -1;
    // The protocol is whatever follows the last bar: "host|service|tlitcp" gives "tlitcp" and
    // index 3. A text without a bar, or one that ends in a bar, gives -1. The comparison is exact,
    // including case.
    const char *bar = strrchr(addrtext, '|');
    if (!bar)
        return -1;
    std::string_view name = bar + 1;
    for (int32_t i = 0; tlnetswtab[i].name; ++i)
        if (name == tlnetswtab[i].name)
            return i;
    return -1;
}

int32_t load_operation_vector(netctx *nc)
{
    if (!nc)
        return -1;
    for (const VectorByProtocol *v = vectorTable(); v->vec || v->protoid >= 0; ++v) {
        if (v->protoid != nc->protoid)
            continue;
        if (!v->vec)
            return -1;
        // The vector is copied by value, so changing a slot in one connection leaves the driver's
        // table and other connections alone.
        nc->ops = *v->vec;
        return 0;
    }
    return -1;
}

int32_t tlInit(svcexec *st, void *initbody)
{
    if (!st || !initbody) {
        if (st)
            driver_error(st, ASF_E_NULLARG, 0);
        return -1;
    }
    auto *body = static_cast<asfInitReq *>(initbody);
    // The global is made only on a request flagged as first, and only while none exists; a
    // repeated first request goes straight on to the drivers.
    if ((body->initflags & ASF_INIT_FIRST) && !transportGlobal) {
        transportGlobal = static_cast<unsigned char *>(meAlloc(0, 1));
        if (!transportGlobal || net_common_data() == -1) {
            meFree(0, transportGlobal);
            transportGlobal = nullptr;
            driver_error(st, ASF_E_NOMEM, 12);
            return -1;
        }
        get_protocol_tab(&protocolTable);
        *transportGlobal |= kTableLoaded;
    }
    if (body->nproto <= 0 || !body->prototab) {
        driver_error(st, errnum::kBadAssociationRequest, 0);
        return -1;
    }
    // One entry with an empty name asks for every protocol in the table.
    if (body->nproto == 1 && entryName(body->prototab[0]).empty()) {
        for (const tlnetsw *row = tlnetswtab; row->name; ++row) {
            if (row->name == kMuxName)
                continue;
            if (initRow(st, body, *row) == -1)
                return -1;
        }
        return 0;
    }
    for (int32_t i = 0; i < body->nproto; ++i) {
        std::string_view name = entryName(body->prototab[i]);
        // This name has no row in the table, so it is passed over here; otherwise the search below
        // would reject the whole request.
        if (name == kMuxName)
            continue;
        const tlnetsw *row = tlnetswtab;
        while (row->name && name != row->name)
            ++row;
        if (!row->name) {
            driver_error(st, errnum::kNoProtocol, 0);
            return -1;
        }
        // The first failure ends the request, and rows initialised before it stay initialised.
        if (initRow(st, body, *row) == -1)
            return -1;
    }
    return 0;
}

// Calls the term routine row by row, so termtli, which stands in four rows, runs four times in a
// full pass. If a row fails, the remaining rows are not called and the global is kept.
int32_t tlTerm(void *first, void *second)
{
    for (const tlnetsw *row = tlnetswtab; row->name; ++row) {
        if (row->name == kMuxName || !row->term)
            continue;
        if (row->term(first, second) == -1)
            return -1;
    }
    meFree(0, transportGlobal);
    // With the pointer null again, a later first request to tlInit can build the global anew.
    transportGlobal = nullptr;
    protocolTable = nullptr;
    return 0;
}

}  // extern "C"
