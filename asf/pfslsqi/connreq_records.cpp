// connreq_records.cpp - allocation and release of the records that the connect-exchange decoders make.
//
// Every record and every text is its own allocation in memory class 1, so that one routine per record
// kind frees what any decoder made, whichever fields the message filled.

#include <cstring>
#include <initializer_list>

#include "asf/pfslsqi/connreq.h"
#include "asf/pfslsqi/wire.h"

namespace ascwire {

char *dupBytes(const char *bytes, int32_t n)
{
    if (n < 0)
        return nullptr;
    auto *copy = static_cast<char *>(meAlloc(kMemClass, static_cast<size_t>(n) + 1));
    if (copy && n > 0)
        std::memcpy(copy, bytes, static_cast<size_t>(n));
    return copy;
}

char *dupText(const char *text) { return text ? dupBytes(text, textLength(text)) : nullptr; }

asfBParms *newBParms() { return static_cast<asfBParms *>(meAlloc(kMemClass, sizeof(asfBParms))); }

asfConKind *newConKind(int16_t form, void *rec)
{
    auto *kind = static_cast<asfConKind *>(meAlloc(kMemClass, sizeof(asfConKind)));
    if (kind) {
        kind->form = form;
        kind->rec = rec;
    }
    return kind;
}

bool isServerVariable(const char *name) { return name && std::strcmp(name, "TESSARANSERVER") == 0; }

bool travels(const char *name, const char *value) { return name && value && !isServerVariable(name); }

}  // namespace ascwire

namespace {

void freeText(char *text)
{
    if (text)
        meFree(ascwire::kMemClass, text);
}

void freeRequest(asfReqRec *rec)
{
    if (!rec)
        return;
    for (char *text : {rec->server, rec->database, rec->text2, rec->logtext, rec->grouptext, rec->groupname})
        freeText(text);
    meFree(ascwire::kMemClass, rec);
}

void freeResponse(asfRespRec *rec)
{
    if (!rec)
        return;
    if (rec->form == 1) {
        const int32_t n = rec->u.list.count < ASF_RESP_MAXTEXTS ? rec->u.list.count : ASF_RESP_MAXTEXTS;
        for (int32_t i = 0; i < n; ++i)
            freeText(rec->u.list.texts[i]);
    } else if (rec->form == 2 && rec->u.status.items) {
        for (int32_t i = 0; i < rec->u.status.nitems; ++i)
            freeText(rec->u.status.items[i].bytes);
        meFree(ascwire::kMemClass, rec->u.status.items);
    }
    meFree(ascwire::kMemClass, rec);
}

void freeOpaque(asfOpaque *rec)
{
    if (!rec)
        return;
    if (rec->bytes)
        meFree(ascwire::kMemClass, rec->bytes);
    meFree(ascwire::kMemClass, rec);
}

}  // namespace

extern "C" {

void ascFreeBParms(asfBParms *bparms)
{
    if (!bparms)
        return;
    freeText(bparms->version);
    freeText(bparms->family);
    freeText(bparms->auth.user);
    freeText(bparms->auth.password);
    meFree(ascwire::kMemClass, bparms);
}

void ascFreeConKind(asfConKind *conkind)
{
    if (!conkind)
        return;
    switch (conkind->form) {
    case 1: freeRequest(static_cast<asfReqRec *>(conkind->rec)); break;
    case -1: freeOpaque(static_cast<asfOpaque *>(conkind->rec)); break;
    case 2: freeResponse(static_cast<asfRespRec *>(conkind->rec)); break;
    default: break;
    }
    meFree(ascwire::kMemClass, conkind);
}

void ascFreeSqlEnv(asfSqlEnv *env)
{
    if (!env)
        return;
    for (int32_t i = 0; i < env->count; ++i) {
        if (env->names)
            freeText(env->names[i]);
        if (env->values)
            freeText(env->values[i]);
    }
    if (env->names)
        meFree(ascwire::kMemClass, env->names);
    if (env->values)
        meFree(ascwire::kMemClass, env->values);
    meFree(ascwire::kMemClass, env);
}

void ascFreePInfoTexts(asfPInfo *pinfo)
{
    if (!pinfo)
        return;
    freeText(pinfo->host);
    freeText(pinfo->tty);
    freeText(pinfo->cwd);
    pinfo->host = pinfo->tty = pinfo->cwd = nullptr;
}

void ascPInfoUnknown(asfPInfo *pinfo)
{
    if (!pinfo)
        return;
    pinfo->kind = 0;
    pinfo->pid = pinfo->tid = -1;
    pinfo->host = pinfo->tty = pinfo->cwd = nullptr;
    pinfo->uid = pinfo->gid = -1;
    // A received record never carries an authenticated identity; the name, when there is one, belongs
    // to the authentication check that set it and is freed there.
    pinfo->authuid = pinfo->authgid = -1;
}

void ascFreeMessage(ascMessage *msg)
{
    if (!msg)
        return;
    ascFreeBParms(msg->bparms);
    ascFreeConKind(msg->conkind);
    ascFreeSqlEnv(msg->env);
    std::memset(msg, 0, sizeof *msg);
}

}  // extern "C"
