// asfcss_context.cpp - the services' library context of the process, and the support context of an
// association: creation (client) and acceptance (server) with the connection information handed to the
// modules, release, abort, and the small predicates the presentation layer asks.

#include <sys/auxv.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "asf/al/alcs.h"
#include "asf/asfcss/asfcss_internal.h"
#include "asf/pfslsqi/present.h"
#include "asf/tl/transport.h"
#include "envtable.h"
#include "errnums.h"
#include "msgfile.h"
#include "oslib/control/ostcb.h"
#include "oslib/hosts/users.h"

namespace asfcss {
namespace {

// The glue's memory class.
constexpr int kMemClass = 1;

// Static because info keeps a pointer to it after openContext has returned.
csm_import_fv g_imports = {_oschkinternet, rgetmsg};

// Null means either that the process has no global block or that no initialisation has succeeded
// yet; is_css_library_initialized reports both as 0.
csslibctx *libraryContext()
{
    asfglbctl *glb = getASFGLBCTL();
    return glb != nullptr ? static_cast<csslibctx *>(glb->csscontext) : nullptr;
}

// The configuration file. A set-user-id or set-group-id program ignores TESSARANCONCSMCFG: it would let
// its caller choose the libraries that the program loads.
bool configPath(std::string &path)
{
    const char *named = getauxval(AT_SECURE) != 0 ? nullptr : ggetenv("TESSARANCONCSMCFG");
    // A variable that is set but empty counts as unset, so the installation's file is used.
    if (named != nullptr && named[0] != '\0') {
        path = named;
        return true;
    }
    char dir[1024];
    if (css_install_dir(dir, sizeof dir) != 0)
        return false;
    // An install directory of /opt/x gives /opt/x/etc/concsm.cfg.
    path = std::string(dir) + "/etc/concsm.cfg";
    return true;
}

// Overwrites the whole record, so anything the caller put into info beforehand is lost. The
// pointers are borrowed, not copied: what they name must live as long as info is read.
void set_asf_csm_info(csm_conn_info *info, asfAuth *auth, asfPInfo *own, asfBParms *ownBlock, asfAuth *peerAuth,
              asfPInfo *peer, asfBParms *peerBlock, const char *server, tladdrrec *address, NSEntry *entry)
{
    *info = csm_conn_info{};
    info->auth = auth;
    info->bparms = ownBlock;
    info->pinfo = own;
    info->peer_auth = peerAuth;
    info->peer_bparms = peerBlock;
    info->peer_pinfo = peer;
    info->server = server;
    info->address = address;
    info->entry = entry;
    // -1 marks the ids as not filled in; 0 would be the id of root.
    info->uid = info->gid = -1;
    info->imports = &g_imports;
}

// Detaches the context before freeing it, so that the presentation part never points at freed
// memory. The services' own context is not ended here; release and abort do that first.
void freeContext(svcexec *status, SupportContext *ctx)
{
    setContext(status, nullptr);
    asf_css_context_free(ctx);
}

// Common path of creation and acceptance. It checks the arguments, attaches a fresh context, fills
// info, and runs the services' handshake through the callbacks in ioref. The state goes from
// kOpening to kReady on success; if the services fail, their error is copied to status and the
// context is detached and freed.
int32_t openContext(svcexec *status, bool create, asfAuth *auth, asfPInfo *own, asfBParms *ownBlock,
                    asfAuth *peerAuth, asfPInfo *peer, asfBParms *peerBlock, const char *server,
                    const char *address, NSEntry *entry, const char *option, int32_t flags, csm_conn_info *info)
{
    if (status == nullptr)
        return -1;
    pfPart *part = pfPartOf(alCSfromId2(status->ascid));
    if (part == nullptr)
        return fail(status, ASF_E_NOASSOC);
    // The side that opens must know the client's authentication record: its own when creating, the
    // peer's when accepting.
    if ((create ? auth : peerAuth) == nullptr || info == nullptr)
        return fail(status, ASF_E_NULLARG);
    if (option == nullptr)
        return fail(status, errnum::kCsmNoOption);
    if (SupportContext *existing = contextOf(status)) {
        freeContext(status, existing);
        return fail(status, errnum::kCsmContextExists);
    }
    SupportContext *ctx = asf_css_context_alloc();
    if (ctx == nullptr)
        return fail(status, ASF_E_NOMEM);
    // From here on contextOf finds the context, also from callbacks that run during the handshake.
    // A failure exit after this point has to go through freeContext, or the association would keep
    // a half-opened context.
    setContext(status, ctx);
    set_ioref(ctx, status);
    // The modules read the server's address as a record of its kind and text, during this call only.
    tladdrrec addressRecord{};
    // Without an entry, or with an entry whose kind is 0, the address is taken as kind 1. The text
    // is cut to fit the record if it is too long.
    addressRecord.kind = entry != nullptr && entry->addrkind != 0 ? entry->addrkind : 1;
    std::snprintf(addressRecord.text, sizeof addressRecord.text, "%s", address != nullptr ? address : "");
    set_asf_csm_info(info, auth, own, ownBlock, peerAuth, peer, peerBlock, server,
                     address != nullptr ? &addressRecord : nullptr, entry);
    ctx->state = kOpening;
    css_status st;
    init_css_status(&st);
    const int rc = create ? css_create_context(&ctx->services, libraryContext(), &ctx->ioref, info, option, flags,
                                               &ctx->moduleFlags, &st)
                          : css_accept_context(&ctx->services, libraryContext(), &ctx->ioref, info, option,
                                               &ctx->moduleFlags, &st);
    // The record is a local variable while info belongs to the caller, so the pointer is cleared
    // before either return.
    info->address = nullptr;
    if (rc != 0) {
        asf_css_err(status, st);
        freeContext(status, ctx);
        return -1;
    }
    // Result 1 can accompany a zero return, so the open still succeeds; the bit in pending keeps
    // the fact once st is gone.
    if (st.result == 1)
        ctx->pending |= 1;
    ctx->state = kReady;
    return 0;
}

}  // namespace

SupportContext *contextOf(svcexec *status)
{
    pfPart *part = status != nullptr ? pfPartOf(alCSfromId2(status->ascid)) : nullptr;
    return part != nullptr ? static_cast<SupportContext *>(part->cssctx) : nullptr;
}

bool hasAssociation(svcexec *status)
{
    return status != nullptr && pfPartOf(alCSfromId2(status->ascid)) != nullptr;
}

// Does nothing when the association has no presentation part; openContext has checked for one
// before it relies on this.
void setContext(svcexec *status, SupportContext *ctx)
{
    if (pfPart *part = status != nullptr ? pfPartOf(alCSfromId2(status->ascid)) : nullptr)
        part->cssctx = ctx;
}

// Copies the services' error into the caller's status, with at most 256 characters of text. It
// returns -1 so that a caller can return the call itself.
int32_t asf_css_err(svcexec *status, const css_status &st)
{
    status->asfcode = st.code;
    status->oserr = st.oserr;
    std::snprintf(status->errstr, sizeof status->errstr, "%.256s", st.text);
    return -1;
}

// Sets the code and clears the system error; errstr keeps what it held.
int32_t fail(svcexec *status, int32_t code)
{
    status->asfcode = code;
    status->oserr = 0;
    return -1;
}

// The callbacks get the address of ctx->io, a field of the context itself, so a context must not
// be moved once this has run. The status stored here belongs to the current caller and has to be
// replaced when a later call comes with another one.
void set_ioref(SupportContext *ctx, svcexec *status)
{
    ctx->ioref.user = &ctx->io;
    ctx->ioref.send = asf_css_send;
    ctx->ioref.recv = asf_css_recv;
    ctx->ioref.done = asf_css_done;
    ctx->io.status = status;
}

}  // namespace asfcss

using namespace asfcss;

extern "C" {

void *asf_css_alloc(size_t size)
{
    return meAlloc(kMemClass, size);
}

int32_t asf_css_free(void *p)
{
    return meFree(kMemClass, p);
}

asf_css_context *asf_css_context_alloc(void)
{
    // meAlloc gives raw memory only; the placement new constructs the fields in it, and must not
    // be reached with a null pointer.
    void *raw = asf_css_alloc(sizeof(asf_css_context));
    return raw != nullptr ? new (raw) asf_css_context : nullptr;
}

int32_t asf_css_context_init(asf_css_context *ctx)
{
    if (ctx == nullptr)
        return -1;
    *ctx = asf_css_context{};
    return 0;
}

int32_t asf_css_context_free(asf_css_context *ctx)
{
    if (ctx == nullptr)
        return -1;
    // The destructor runs by hand because asf_css_free only returns the memory; without it,
    // whatever the fields own would leak.
    ctx->~asf_css_context();
    return asf_css_free(ctx);
}

int32_t init_css_status(css_status *st)
{
    if (st == nullptr)
        return -1;
    *st = css_status{};
    return 0;
}

// Takes no lock itself; asf_css_init_once calls it with the global lock held.
int32_t asf_css_init(svcexec *status)
{
    if (status == nullptr)
        return -1;
    asfglbctl *glb = getASFGLBCTL();
    if (glb == nullptr)
        return fail(status, ASF_E_INTERNAL);
    std::string path;
    if (!configPath(path))
        return -1;
    csslibctx *lib = nullptr;
    css_status st;
    init_css_status(&st);
    if (css_init(&lib, path.c_str(), &st) != 0) {
        // Left null after a failure, so the next asf_css_init_once tries again.
        glb->csscontext = nullptr;
        return asf_css_err(status, st);
    }
    glb->csscontext = lib;
    return 0;
}

int32_t asf_css_init_once(svcexec *status)
{
    asfglbctl *glb = getASFGLBCTL();
    if (glb == nullptr || tsnOS_mutexLock(glb->lock) != 0)
        return -1;
    // The test and the initialisation share one hold of the lock, so two threads cannot both find
    // the pointer null and read the configuration twice.
    const int32_t rc = glb->csscontext != nullptr ? 0 : asf_css_init(status);
    tsnOS_mutexUnLock(glb->lock);
    return rc;
}

int32_t asf_css_terminate(svcexec *status)
{
    asfglbctl *glb = getASFGLBCTL();
    if (glb == nullptr || glb->csscontext == nullptr)
        return 0;
    // Works on a copy of the pointer: if the services refuse, the global one stays set and
    // termination can be tried again.
    auto *lib = static_cast<csslibctx *>(glb->csscontext);
    css_status st;
    init_css_status(&st);
    if (css_terminate(&lib, &st) != 0) {
        if (status != nullptr)
            asf_css_err(status, st);
        return -1;
    }
    glb->csscontext = nullptr;
    return 0;
}

int32_t is_css_library_initialized(void)
{
    return libraryContext() != nullptr;
}

int32_t asf_css_create_context(svcexec *status, asfAuth *auth, asfPInfo *own, asfBParms *ownBlock,
                               asfAuth *peerAuth, asfPInfo *peer, asfBParms *peerBlock, const char *server,
                               const char *address, NSEntry *entry, const char *option, int32_t flags,
                               csm_conn_info *info)
{
    return openContext(status, true, auth, own, ownBlock, peerAuth, peer, peerBlock, server, address, entry, option,
                       flags, info);
}

int32_t asf_css_accept_context(svcexec *status, asfAuth *auth, asfPInfo *own, asfBParms *ownBlock,
                               asfAuth *peerAuth, asfPInfo *peer, asfBParms *peerBlock, const char *server,
                               const char *address, NSEntry *entry, const char *option, csm_conn_info *info)
{
    // Acceptance has no flags of its own; the 0 is not passed on to css_accept_context.
    return openContext(status, false, auth, own, ownBlock, peerAuth, peer, peerBlock, server, address, entry,
                       option, 0, info);
}

// Orderly end of a context. When the state is wrong or the services fail, the context stays
// attached in state kFailed, which a second release refuses; asf_css_abort_context is then the way
// to remove it.
int32_t asf_css_release_context(svcexec *status)
{
    if (status == nullptr)
        return -1;
    if (pfPartOf(alCSfromId2(status->ascid)) == nullptr)
        return fail(status, ASF_E_NULLARG);
    SupportContext *ctx = contextOf(status);
    if (ctx == nullptr)
        return fail(status, errnum::kCsmNoContext);
    if (ctx->services == nullptr)
        return 0;
    if (ctx->state != kReady && ctx->state != kPeerClosed) {
        ctx->state = kFailed;
        return fail(status, errnum::kCsmBadState);
    }
    // The services may call back during the release, and the callbacks must see this caller's
    // status rather than the one from an earlier call.
    ctx->io.status = status;
    // Must come before the release, while the services' context that the buffer came from still
    // exists.
    free_last_user_buf(ctx);
    css_status st;
    init_css_status(&st);
    if (css_release_context(&ctx->services, &st) != 0) {
        ctx->state = kFailed;
        return asf_css_err(status, st);
    }
    freeContext(status, ctx);
    return 0;
}

// Removes the context whatever its state. A failure of the services is recorded in status, yet the
// context is freed and the result is still 0; having no context at all is also success.
int32_t asf_css_abort_context(svcexec *status)
{
    if (status == nullptr)
        return -1;
    if (pfPartOf(alCSfromId2(status->ascid)) == nullptr)
        return fail(status, ASF_E_NULLARG);
    SupportContext *ctx = contextOf(status);
    if (ctx == nullptr)
        return 0;
    ctx->state = kFailed;
    if (ctx->services != nullptr) {
        free_last_user_buf(ctx);
        css_status st;
        init_css_status(&st);
        if (css_abort_context(&ctx->services, nullptr, &st) != 0)
            asf_css_err(status, st);
    }
    freeContext(status, ctx);
    return 0;
}

int32_t asf_css_free_send_buffer(svcexec *status, rscbufctl *buf)
{
    if (status == nullptr)
        return -1;
    if (buf == nullptr)
        return fail(status, ASF_E_NULLARG);
    alCS *assoc = alCSfromId2(status->ascid);
    rscbufctl *registered = nullptr;
    // If the slot already holds this buffer, only its data window is reset to the full room behind
    // the offset: with lbuff 2048 and p_offset 30, p is buff + 30 and size 2018. Another buffer is
    // registered instead.
    if (bufGet(assoc, ASF_BUF_SEND | ASF_BUF_PEEK, &registered) == 0 && registered == buf) {
        buf->p = buf->buff + buf->p_offset;
        buf->size = buf->lbuff - buf->p_offset;
        return 0;
    }
    return bufReg(assoc, ASF_BUF_SEND, buf) == 0 ? 0 : fail(status, ASF_E_NULLARG);
}

int32_t asf_css_free_recv_buffer(svcexec *status, int32_t flag)
{
    if (status == nullptr)
        return -1;
    // With flag 0 the answer comes before the association is looked at, so an invalid ascid does
    // not matter.
    if (flag == 0)
        return 0;
    if (pfPartOf(alCSfromId2(status->ascid)) == nullptr)
        return fail(status, ASF_E_NULLARG);
    return contextOf(status) != nullptr ? 0 : fail(status, errnum::kCsmNoContext);
}

int32_t asf_css_buffer_done(svcexec *status, csm_buffer *buffer, int32_t direction)
{
    if (status == nullptr)
        return -1;
    if (buffer == nullptr)
        return fail(status, ASF_E_NULLARG);
    if (pfPartOf(alCSfromId2(status->ascid)) == nullptr)
        return fail(status, ASF_E_NOASSOC);
    SupportContext *ctx = contextOf(status);
    if (ctx == nullptr || ctx->services == nullptr)
        return fail(status, errnum::kCsmNoContext);
    css_status st;
    init_css_status(&st);
    // On failure lastOut is left alone, so the glue still counts the buffer as its own to hand
    // back.
    if (css_buffer_done(ctx->services, buffer, direction, &st) != 0)
        return asf_css_err(status, st);
    // The glue hands its last incoming output back itself unless the caller already did.
    if (direction == 0 && buffer == ctx->lastOut)
        ctx->lastOut = nullptr;
    return 0;
}

// An attached context is not enough: the services must have set their own part of it.
int32_t is_css_context_established(svcexec *status)
{
    const SupportContext *ctx = contextOf(status);
    return ctx != nullptr && ctx->services != nullptr;
}

// Only a null option means no request; the text is not examined here.
int32_t is_css_processing_requested(const NSEntry *entry)
{
    return get_csm_conn_spec(entry) != nullptr;
}

// Tests the flags that the services filled in when the context was opened. The directions are
// independent: with only CSM_CONN_OUTGOING set, this gives 1 and is_css_recv_enabled gives 0.
int32_t is_css_send_enabled(svcexec *status)
{
    const SupportContext *ctx = contextOf(status);
    return ctx != nullptr && (ctx->moduleFlags & CSM_CONN_OUTGOING) != 0;
}

int32_t is_css_recv_enabled(svcexec *status)
{
    const SupportContext *ctx = contextOf(status);
    return ctx != nullptr && (ctx->moduleFlags & CSM_CONN_INCOMING) != 0;
}

const char *get_csm_conn_spec(const NSEntry *entry)
{
    return entry != nullptr ? entry->options.csm : nullptr;
}

}  // extern "C"
