// attrib.cpp - the attribute service and the services that have nothing to do.
//
// Attributes of the association's own block (its flags word and caller context) and of the global
// control are answered here; every other code belongs to the connection manager.

#include <cstring>

#include "asf/al/alcs.h"

namespace {

enum : int32_t {
    kAttrLimit = 4,          // address of the global limit pair (no association)
    kAttrFlagsAddr = 8,      // address of the association's flags word
    kAttrContext = 16,       // the association's caller context
    kAttrNothing = 260,      // nothing (no association)
    kAttrSetFlags = 264,     // the flags word = *value
    kAttrSetContext = 272,   // the caller context = value
};

// Points the expedited-receive buffer at byte 1 of the caller context, where an out-of-band byte lands.
void aimExpeditedReceive(alCS *block)
{
    rscbufctl *buf = block->slot[ASF_SLOT_XRECV];
    if (buf == nullptr)
        return;
    buf->buff = block->ctx + 1;
    buf->p = buf->buff;
    buf->lbuff = 1;
    buf->p_offset = 0;
}

}  // namespace

extern "C" int32_t asfAttrib(svcexec *status, apictl *, svcreq *request)
{
    asfAttrReq *attr = &request->u.attr;
    if (attr->code == kAttrNothing)
        return 0;
    if (attr->code == kAttrLimit) {
        asfglbctl *glb = getASFGLBCTL();
        if (glb == nullptr) {
            status->asfcode = ASF_E_INTERNAL;
            return -1;
        }
        attr->value = glb->limit;
        return 0;
    }
    alCS *block = alCSfromId(status->ascid);
    if (block == nullptr) {
        status->asfcode = ASF_E_NOASSOC;
        return -1;
    }
    switch (attr->code) {
    case kAttrFlagsAddr:
        attr->value = &block->flags;
        return 0;
    case kAttrContext:
        attr->value = block->ctx;
        return 0;
    case kAttrSetFlags:
        if (attr->value == nullptr) {
            status->asfcode = ASF_E_NULLARG;
            return -1;
        }
        block->flags = *static_cast<int32_t *>(attr->value);
        return 0;
    case kAttrSetContext:
        block->ctx = attr->value != nullptr ? static_cast<char *>(attr->value) : block->sparectx;
        std::memset(block->ctx, 0, 2);
        aimExpeditedReceive(block);
        return 0;
    default:
        return cmAttrib(status, attr);
    }
}

extern "C" int32_t salloc(svcexec *, apictl *, svcreq *)
{
    return 0;
}

extern "C" int32_t sfree(svcexec *, apictl *, svcreq *)
{
    return 0;
}

extern "C" int32_t resyncDone(svcexec *, apictl *)
{
    return 0;
}

extern "C" int32_t verfDone(svcexec *, apictl *)
{
    return 0;
}
