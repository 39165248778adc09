// present_connect.cpp - the requesting side of the connect exchange: the connection request to one
// candidate server and the server's answer, and the final answer that follows a bind answer.
//
// The caller's service block is completed from the candidate only for the attempt: whatever the outcome,
// its prefix block, its identity and the request record's server and database names are put back, so
// that the next candidate starts from what the caller gave.

#include <cerrno>
#include <cstring>

#include "asf/al/assoc.h"
#include "asf/asfcss/asfcss.h"
#include "asf/pfslsqi/present_internal.h"
#include "asf/pfslsqi/session.h"
#include "errnums.h"

using namespace pfsvc;

namespace {

// Distinct bits: requestClass picks one and exchange ORs it with the request form into the single
// word that slSQIreq receives.
constexpr int32_t kClassDefault = 1;
constexpr int32_t kClassList = 2;
constexpr int32_t kClassNoDatabase = 4;

// What pfConReq changes in the caller's records for one attempt, put back when it ends.
class AttemptScope {
public:
    // Copies the service block before anything is changed, so the scope must be built ahead of the
    // first write to it. parms->bparms is dereferenced here and must not be null. Server and
    // database are remembered only for a form 1 request that has a record.
    explicit AttemptScope(asfConParms *parms) : parms_(parms), bparms_(*parms->bparms)
    {
        if (parms->conkind != nullptr && parms->conkind->form == 1 && parms->conkind->rec != nullptr) {
            rec_ = static_cast<asfReqRec *>(parms->conkind->rec);
            server_ = rec_->server;
            database_ = rec_->database;
        }
    }
    AttemptScope(const AttemptScope &) = delete;
    AttemptScope &operator=(const AttemptScope &) = delete;
    // Runs on every way out of pfConReq once the scope exists, early failures included. Only the
    // fields that the attempt overwrites are put back; the saved pointers are reassigned and
    // nothing is freed.
    ~AttemptScope()
    {
        asfBParms *bp = parms_->bparms;
        std::memcpy(bp->prefix, bparms_.prefix, sizeof bp->prefix);
        bp->preslevel = bparms_.preslevel;
        std::memcpy(bp->protocol, bparms_.protocol, sizeof bp->protocol);
        bp->lastword = bparms_.lastword;
        bp->auth = bparms_.auth;
        if (rec_ != nullptr) {
            rec_->server = server_;
            rec_->database = database_;
        }
    }
    asfReqRec *request() const { return rec_; }

private:
    asfConParms *parms_;
    asfBParms bparms_;
    // Stays null when there is no form 1 record; the destructor then leaves server and database
    // alone.
    asfReqRec *rec_ = nullptr;
    char *server_ = nullptr;
    char *database_ = nullptr;
};

pfPrefix prefixOf(const asfBParms &bp)
{
    pfPrefix pb{};
    std::memcpy(pb.prefix, bp.prefix, sizeof pb.prefix);
    pb.preslevel = bp.preslevel;
    std::memcpy(pb.protocol, bp.protocol, sizeof pb.protocol);
    pb.lastword = bp.lastword;
    return pb;
}

void storePrefix(asfBParms &bp, const pfPrefix &pb)
{
    std::memcpy(bp.prefix, pb.prefix, sizeof bp.prefix);
    bp.preslevel = pb.preslevel;
    std::memcpy(bp.protocol, pb.protocol, sizeof bp.protocol);
    bp.lastword = pb.lastword;
}

// The layout an old server's answer takes, by request kind.
int32_t requestClass(const asfReqRec *rec)
{
    if (rec == nullptr)
        return kClassDefault;
    switch (rec->kind) {
    case ASC_REQ_P: return kClassNoDatabase;
    case ASC_REQ_L: return kClassList;
    case ASC_REQ_CONNECT:
        // pfConReq has already put the candidate's database into the record, so that name decides
        // here, not the caller's. A connect request with a null or empty database gives 4, one
        // with a database "SALES" gives 1.
        return rec->database == nullptr || rec->database[0] == '\0' ? kClassNoDatabase : kClassDefault;
    default: return kClassDefault;
    }
}

bool isProgram(const asfBParms &bp, const char *name)
{
    return std::strncmp(bp.progname, name, sizeof bp.progname) == 0;
}

// The ASCII form serves only the server and its own client, and only when every text travels as a word.
int32_t requestForm(const asfConParms *parms)
{
    // conkind is dereferenced without a test; exchange rejects a null one before calling.
    const asfBParms &bp = *parms->bparms;
    const bool asciiProgram = isProgram(bp, ASC_PROG_SERVER) || isProgram(bp, ASC_PROG_OWNCLIENT);
    if (parms->conkind->form == 1 && asciiProgram && needAscBinary(parms) == 0)
        return ASC_FORM_TEXT;
    return ASC_FORM_BINARY;
}

// Digs the error code out of a status response: the connection kind must have form 2 and a record,
// and that record form 2 as well. Anything else, such as a list answer of form 1, yields the
// fallback.
int32_t responseErrorCode(const asfConKind *conkind, int32_t fallback)
{
    if (conkind == nullptr || conkind->form != 2 || conkind->rec == nullptr)
        return fallback;
    const auto *resp = static_cast<const asfRespRec *>(conkind->rec);
    return resp->form == 2 ? resp->u.status.errcode : fallback;
}

// Hands a decoded answer's records to the connect parameters.
void deliverAnswer(ascMessage &msg, asfConParms *parms)
{
    parms->srvbparms = msg.bparms;
    parms->srvconkind = msg.conkind;
    parms->srvenv = msg.env;
    // Ownership has moved to parms; the pointers are cleared so that the ascFreeMessage that
    // follows does not release records the caller now holds.
    msg.bparms = nullptr;
    msg.conkind = nullptr;
    msg.env = nullptr;
}

void clearPeer(asfPInfo *peer)
{
    if (peer == nullptr)
        return;
    ascFreePInfoTexts(peer);
    ascPInfoUnknown(peer);
}

// A server of the direct kinds is reached at the transport with no connection request.
int32_t connectDirect(svcexec *st, pfPart *part, tlconarg *args, asfConParms *parms, asfPInfo *peer)
{
    // Cleared before connecting, so that on failure as well as success the caller finds no records
    // left from an earlier candidate.
    parms->srvbparms = nullptr;
    parms->srvconkind = nullptr;
    parms->srvenv = nullptr;
    if (tlConnect(st, args) != 0) {
        part->state = PF_ST_FAILED;
        return -1;
    }
    part->state = PF_ST_CONNECTED;
    // This level is what later makes pfSendOn and pfRecvOn use the transport and pfRouteOf leave
    // out the session part.
    part->peerlevel = PF_LEVEL_DIRECT;
    part->anslevel = PF_LEVEL_DIRECT;
    clearPeer(peer);
    part->fmt = asfPeerFmt{};
    return 0;
}

// Sends the request through the session layer and decodes the answer.
int32_t exchange(svcexec *st, pfPart *part, tlconarg *args, asfConParms *parms, asfPInfo *own, asfPInfo *peer,
                 alCS *share, const asfReqRec *rec)
{
    MessageBuffer request;
    if (!request.allocate(kMessageSize)) {
        part->state = PF_ST_FAILED;
        return fail(st, ASF_E_NOMEM, ENOMEM);
    }
    // Has to come before requestForm, which reads conkind->form. Only forms 1 and -1 can be sent
    // as a request.
    if (parms->conkind == nullptr || (parms->conkind->form != 1 && parms->conkind->form != -1)) {
        part->state = PF_ST_FAILED;
        return fail(st, ASF_E_NULLARG);
    }
    const int32_t reqform = requestForm(parms);
    int32_t len = 0;
    if (ascBuildRequest(st, reqform, request.buf->p, kMessageSize, &len, part->pb.preslevel, parms->bparms,
                        parms->conkind, parms->evl, own) != 0) {
        part->state = PF_ST_FAILED;
        return -1;
    }
    request.buf->size = len;
    // Kept in the part because the answer is decoded by request kind, both below and later in
    // pfConGetResp.
    part->reqkind = rec != nullptr ? static_cast<int32_t>(rec->kind) : -1;

    MessageBuffer reply;
    const uint32_t formbits = static_cast<uint32_t>(reqform | requestClass(rec));
    const int32_t sent = slSQIreq(st, formbits, args, part->pb.preslevel, request.buf, &reply.buf, share);
    // A refusal is not a failure to stop at: its answer still has to be decoded for the error code
    // and records, so only other errors leave here.
    if (sent != 0 && st->asfcode != ASF_REFUSED) {
        part->state = PF_ST_FAILED;
        if (st->asfcode == errnum::kServerUnreachable && rec != nullptr && rec->server != nullptr) {
            std::strncpy(st->errstr, rec->server, kMaxErrText);
            // strncpy writes no terminator when the server name has kMaxErrText characters or
            // more.
            st->errstr[kMaxErrText] = '\0';
        }
        return -1;
    }
    // Read now, because the status code of st is overwritten further down.
    const bool rejected = st->asfcode == ASF_REFUSED;

    // Decoding works on a copy with a cleared code, so the session layer's outcome in st stays
    // apart from what the decoder reports.
    svcexec decode = *st;
    setCode(&decode, 0);
    ascMessage msg{};
    clearPeer(peer);
    const char *data = reply.buf != nullptr ? reply.buf->p : nullptr;
    const int32_t size = reply.buf != nullptr ? reply.buf->size : 0;
    if (ascDecodeResponse(&decode, part->reqkind, data, size, &msg, peer) != 0) {
        part->state = PF_ST_FAILED;
        // A decoder that fails without setting a code is reported as an unexpected reply.
        return fail(st, decode.asfcode != 0 ? decode.asfcode : errnum::kUnexpectedReply, decode.oserr);
    }
    part->peerlevel = msg.preslevel;
    part->fmt = msg.fmt;
    const int32_t code = msg.code;
    // Must precede deliverAnswer, which empties msg.conkind; afterwards only the fallback could
    // come back.
    const int32_t refusalCode = responseErrorCode(msg.conkind, decode.oserr);
    deliverAnswer(msg, parms);
    ascFreeMessage(&msg);

    int32_t result = 0;
    // The refusal can show in either place: reported by the session layer, or found by the decoder
    // in the answer itself.
    if (rejected || decode.asfcode == ASF_REFUSED) {
        part->state = PF_ST_FAILED;
        setCode(st, ASF_REFUSED, refusalCode);
        result = -1;
    } else {
        part->state = PF_ST_CONNECTED;
        setCode(st, 0);
    }
    // Comes last to replace the state set above: data transfer needs PF_ST_CONNECTED and stays
    // barred, while pfConGetResp accepts only PF_ST_BOUND.
    if (code == ASC_CODE_BIND)
        part->state = PF_ST_BOUND;
    return result;
}

}  // namespace

extern "C" int32_t pfConReq(svcexec *st, NSEntry *candidate, asfConParms *parms, asfPInfo *own, asfPInfo *peer,
                            alCS *share)
{
    if (st == nullptr)
        return -1;
    setCode(st, 0);
    if (candidate == nullptr || parms == nullptr || parms->bparms == nullptr)
        return fail(st, ASF_E_NULLARG);

    AttemptScope scope(parms);
    asfBParms *bp = parms->bparms;
    pfPrefix pb = prefixOf(*bp);
    completePrefix(pb, *candidate);
    storePrefix(*bp, pb);
    // The identity is borrowed from the candidate by pointer, as are the server and database
    // below, so the candidate must outlive the attempt.
    bp->auth.kind = candidate->idkind;
    bp->auth.user = candidate->user;
    bp->auth.password = candidate->password;
    asfReqRec *rec = scope.request();
    if (rec != nullptr) {
        rec->server = candidate->server;
        rec->database = candidate->database;
    }

    // Makes the SQL part that holds the presentation part, so partOfStatus can find it only after
    // this call.
    if (sqlCSalloc(st, 1, pb.prefix, pb.protocol) != 0)
        return -1;
    pfPart *part = partOfStatus(st);
    if (part == nullptr)
        return fail(st, ASF_E_NOASSOC);
    *part = pfPart{};
    part->state = PF_ST_REQSENDING;
    part->reqkind = -1;
    part->pb = pb;

    std::string address;
    if (!withProtocol(candidate->address, pb.protocol, address)) {
        part->state = PF_ST_FAILED;
        return fail(st, ASF_E_NULLARG);
    }
    // args points into the local address string, which therefore has to live until the connect
    // call returns.
    tlconarg args{1, address.c_str(), &candidate->options};

    int32_t result;
    if (isDirectKind(pb.prefix))
        result = connectDirect(st, part, &args, parms, peer);
    else
        result = exchange(st, part, &args, parms, own, peer, share, rec);
    // Reached on success and on a failed exchange alike, but not after the early returns above,
    // which leave parms->prefix as it was.
    std::memcpy(parms->prefix, pb.prefix, sizeof parms->prefix);
    return result;
}

extern "C" int32_t pfConGetResp(svcexec *st, asfConKind **resp, asfSqlEnv **env, asfPInfo *peer,
                                asfConParms *parms)
{
    if (st == nullptr)
        return -1;
    setCode(st, 0);
    pfPart *part = partOfStatus(st);
    if (part == nullptr || part->state != PF_ST_BOUND)
        return fail(st, ASF_E_NOASSOC);
    if (part->peerlevel == PF_LEVEL_DIRECT) {
        part->state = PF_ST_CONNECTED;
        return 0;
    }
    rscbufctl *piece = nullptr;
    const int32_t received =
        supportReceives(st) ? asf_css_process_in_message(st, &piece) : asf_css_recv_unprocessed(st, &piece);
    if (received != 0)
        return -1;
    const auto *bytes = piece != nullptr ? reinterpret_cast<const unsigned char *>(piece->p) : nullptr;
    // The message code is the first two bytes, high byte first: 0x00 0x6F gives 0 * 256 + 111 =
    // 111, the final answer. Shorter pieces are rejected before the bytes are read.
    if (bytes == nullptr || piece->size < 2 || ((bytes[0] << 8) | bytes[1]) != ASC_CODE_FINAL)
        return fail(st, errnum::kUnexpectedReply);

    ascMessage msg{};
    clearPeer(peer);
    if (ascDecodeResponse(st, part->reqkind, piece->p, piece->size, &msg, peer) != 0) {
        part->state = PF_ST_FAILED;
        return -1;
    }
    part->fmt = msg.fmt;
    const int32_t status = msg.status;
    // Taken before conkind may be handed to the caller and cleared in msg.
    const int32_t refusalCode = responseErrorCode(msg.conkind, 0);
    if (parms != nullptr) {
        // The final answer's service block replaces the one of the bind answer.
        frBParms(parms->srvbparms);
        parms->srvbparms = msg.bparms;
        msg.bparms = nullptr;
    }
    if (resp != nullptr) {
        *resp = msg.conkind;
        msg.conkind = nullptr;
    }
    if (env != nullptr) {
        *env = msg.env;
        msg.env = nullptr;
    }
    // Frees whatever was not handed over, such as the connection kind when resp is null.
    ascFreeMessage(&msg);
    // Tested only after the hand-over, so a refused caller also receives the records and has to
    // free them.
    if (status != 0) {
        part->state = PF_ST_FAILED;
        return fail(st, ASF_REFUSED, refusalCode);
    }
    part->state = PF_ST_CONNECTED;
    setCode(st, 0);
    return 0;
}
