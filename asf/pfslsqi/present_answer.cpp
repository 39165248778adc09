// present_answer.cpp - the listening side's answers: the bind answer (code 110) that lets a
// communication support module continue the exchange, and the final answer that accepts or refuses
// the association (code 100, 111 after a bind answer, or the old form for a peer below level 60).

#include <cerrno>
#include <cstring>

#include "asf/asfcss/asfcss.h"
#include "asf/pfslsqi/present_internal.h"
#include "asf/pfslsqi/session.h"
#include "errnums.h"

using namespace pfsvc;

namespace {

constexpr int32_t kRefused = ASF_REFUSED;
constexpr int32_t kAbortKind = 10;
constexpr int32_t kRefusalPause = 3;   // seconds a refused peer is given to read its answer
constexpr int32_t kSessionClassStatus = 1;
constexpr int32_t kSessionClassOther = 2;

// Takes the answer's level and last word from the request when it gives them, else the remembered ones.
void applyLevels(pfPart *part, const asfRespReq *req)
{
    if (req == nullptr)
        return;
    if (req->level != -1)
        part->anslevel = req->level;
    if (req->lastword != -1 && req->lastword != 0)
        part->answord = req->lastword;
}

// The service block of the answer: the caller's (or an empty one) carrying the listener's prefix block.
asfBParms answerBlock(const pfPart *part, const asfRespReq *req)
{
    asfBParms bp{};
    if (req != nullptr && req->bparms != nullptr)
        bp = *req->bparms;
    std::memcpy(bp.prefix, part->pb.prefix, sizeof bp.prefix);
    bp.preslevel = part->pb.preslevel;
    std::memcpy(bp.protocol, part->pb.protocol, sizeof bp.protocol);
    bp.lastword = part->answord;
    return bp;
}

// An answer buffer with the session header's room in front of its data.
bool allocateAnswer(MessageBuffer &answer)
{
    if (!answer.allocate(kMessageSize + SL_HDRLEN))
        return false;
    answer.buf->p += SL_HDRLEN;
    answer.buf->p_offset = SL_HDRLEN;
    answer.buf->size = 0;
    return true;
}

const asfRespRec *responseRecord(const asfConKind *conkind)
{
    if (conkind == nullptr || conkind->form != 2)
        return nullptr;
    return static_cast<const asfRespRec *>(conkind->rec);
}

}  // namespace

extern "C" int32_t pfConBind(svcexec *st, asfRespReq *bind, asfPInfo *pinfo)
{
    if (st == nullptr)
        return -1;
    setCode(st, 0);
    pfPart *part = partOfStatus(st);
    if (part == nullptr)
        return fail(st, ASF_E_NOASSOC);
    if (part->state == PF_ST_ANSWERONLY)
        return fail(st, ASF_E_LISTENKIND);
    if (part->state != PF_ST_INDREAD)
        return fail(st, ASF_E_NOASSOC);
    if (part->peerlevel == PF_LEVEL_DIRECT) {
        part->state = PF_ST_CONNECTED;
        return 0;
    }
    applyLevels(part, bind);
    const asfBParms bp = answerBlock(part, bind);
    MessageBuffer answer;
    if (!allocateAnswer(answer))
        return fail(st, ASF_E_NOMEM, ENOMEM);
    int32_t len = 0;
    if (ascBuildResponse(st, ASC_CODE_BIND, 0, part->reqkind, answer.buf->p, kMessageSize, &len, part->anslevel,
                         &bp, nullptr, nullptr, pinfo) != 0)
        return -1;
    answer.buf->size = len;
    part->state = PF_ST_BINDSENDING;
    if (slSQIrsp(st, kSessionClassStatus, 0, answer.buf) != 0) {
        part->state = PF_ST_FAILED;
        return -1;
    }
    part->state = PF_ST_BINDSENT;
    return 0;
}

extern "C" int32_t pfConRes(svcexec *st, asfRespReq *resp, asfPInfo *pinfo)
{
    if (st == nullptr)
        return -1;
    setCode(st, 0);
    pfPart *part = partOfStatus(st);
    if (part == nullptr)
        return fail(st, ASF_E_NOASSOC);
    const uint32_t state = part->state;
    if (state != PF_ST_ANSWERONLY && state != PF_ST_INDREAD && state != PF_ST_BINDSENT)
        return fail(st, ASF_E_NOASSOC);
    if (part->peerlevel == PF_LEVEL_DIRECT) {
        part->state = PF_ST_CONNECTED;
        return 0;
    }
    applyLevels(part, resp);
    const asfBParms bp = answerBlock(part, resp);
    const int32_t code = resp != nullptr && resp->kind == kRefused ? kRefused : 0;
    const asfConKind *conkind = resp != nullptr ? resp->conkind : nullptr;
    const asfRespRec *record = responseRecord(conkind);
    const bool oldForm = part->peerlevel < ASC_LEVEL_BINARY;
    const bool listAnswer = record != nullptr && record->form == 1;
    const int32_t sessclass = (record == nullptr || record->form != 2 || part->reqkind == ASC_REQ_P ||
                               part->reqkind == ASC_REQ_L)
                                  ? kSessionClassOther
                                  : kSessionClassStatus;
    if (oldForm && record == nullptr)
        return fail(st, errnum::kNoResponseRecord);

    MessageBuffer answer;
    if (!allocateAnswer(answer))
        return fail(st, ASF_E_NOMEM, ENOMEM);
    const bool afterBind = state == PF_ST_BINDSENT;
    const int32_t msgcode = oldForm ? 0 : afterBind ? ASC_CODE_FINAL : ASC_CODE_REQUEST;
    const int32_t status = code == kRefused ? 1 : 0;
    const struct evlist *evl = resp != nullptr ? resp->evl : nullptr;
    int32_t len = 0;
    if (ascBuildResponse(st, msgcode, status, part->reqkind, answer.buf->p, kMessageSize, &len, part->anslevel,
                         &bp, conkind, evl, pinfo) != 0) {
        part->state = PF_ST_FAILED;
        return -1;
    }
    answer.buf->size = len;

    int32_t result;
    if (afterBind) {
        part->state = PF_ST_FINALSENDING;
        result = supportSends(st) ? asf_css_process_out_message(st, answer.buf)
                                                : slSQIsend(st, answer.buf);
    } else {
        part->state = PF_ST_ANSWERING;
        const int32_t reject = oldForm && listAnswer ? 0 : code;
        result = slSQIrsp(st, sessclass, reject, answer.buf);
    }
    if (code != 0 && (afterBind || (oldForm && listAnswer))) {
        // The refused peer reads its answer before the association goes.
        tsnOS_sleep(kRefusalPause);
        svcexec ending = *st;
        slSQIdiscon(&ending, kAbortKind, nullptr);
    }
    part->state = result != 0 || code != 0 ? PF_ST_FAILED : PF_ST_CONNECTED;
    return result;
}
