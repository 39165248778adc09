// cmsave.cpp - the connection manager's records of an association handed to an executed program: the
// writers that put them into an operation buffer and the readers that take them back (see cmsave.h).
//
// Writers store each record's offset into the pointer field of its parent's image in the buffer, so a
// parent is written before what it points to. Readers go through the buffer in the same order and take
// each record only at the read position, which must equal the offset its parent recorded.

#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>

#include "asf/al/assoc.h"
#include "asf/al/cminternal.h"
#include "asf/al/cmsave.h"
#include "asf/pfslsqi/connreq.h"
#include "asf/pfslsqi/present.h"
#include "errnums.h"

namespace {

// Restored records and texts live in the memory class of the connect-exchange decoders, so that the
// same routines free them.
constexpr int32_t kRecordPool = 1;
constexpr int64_t kNone = -1;
constexpr int32_t kOffsetSize = static_cast<int32_t>(sizeof(int64_t));

// The saved response record: form 1 links its list record, form 2 its item array.
struct SavedResp {
    int32_t form;
    char    text[6];
    char    spare[2];
    int32_t errcode, errcode2, word3, nitems;
    int32_t spare2;
    int64_t link;
    char    unused[16];
};

struct SavedList {
    int32_t count;
    int32_t spare;
    int64_t texts;
};

struct SavedConKind {
    int16_t form;
    char    spare[6];
    int64_t rec;
};

static_assert(sizeof(void *) == sizeof(int64_t), "a pointer field holds a 64-bit offset");
static_assert(sizeof(SavedResp) == 56 && sizeof(SavedList) == 16 && sizeof(SavedConKind) == 16,
              "saved records of the connection kind");
static_assert(sizeof(asfConKind) == sizeof(SavedConKind) && offsetof(asfConKind, rec) == 8,
              "a connection kind is saved in its own layout");
static_assert(sizeof(asfReqRec) == 56 && sizeof(asfSqlEnv) == 24 && sizeof(asfPInfo) == 64 &&
                  sizeof(asfRespItem) == 16,
              "records saved in their own layout");

// Pointer fields of the records saved in their own layout, in the order their texts follow.
constexpr size_t kBParmsTexts[] = {offsetof(asfBParms, version), offsetof(asfBParms, family),
                                   offsetof(asfBParms, auth) + offsetof(asfAuth, user),
                                   offsetof(asfBParms, auth) + offsetof(asfAuth, password)};
constexpr size_t kReqTexts[] = {offsetof(asfReqRec, server),  offsetof(asfReqRec, database),
                                offsetof(asfReqRec, text2),   offsetof(asfReqRec, logtext),
                                offsetof(asfReqRec, grouptext), offsetof(asfReqRec, groupname)};
constexpr size_t kPInfoTexts[] = {offsetof(asfPInfo, authname), offsetof(asfPInfo, tty),
                                  offsetof(asfPInfo, host), offsetof(asfPInfo, cwd)};

// A record saved whole, followed by the texts its pointer fields name, in the table's order.
struct Shape {
    int64_t       size;
    const size_t *texts;
    size_t        ntexts;
};

template <size_t N>
constexpr Shape shapeOf(size_t size, const size_t (&texts)[N], size_t skip = 0)
{
    return {static_cast<int64_t>(size), texts + skip, N - skip};
}

constexpr Shape kBParmsShape = shapeOf(sizeof(asfBParms), kBParmsTexts);
constexpr Shape kReqShape = shapeOf(sizeof(asfReqRec), kReqTexts);
constexpr Shape kPInfoShape = shapeOf(sizeof(asfPInfo), kPInfoTexts);
// Without its authenticated part: the three texts after the authenticated name.
constexpr Shape kPlainPInfoShape = shapeOf(sizeof(asfPInfo), kPInfoTexts, 1);

void putOffset(char *slot, int64_t offset)
{
    std::memcpy(slot, &offset, sizeof offset);
}

int64_t offsetIn(const char *slot)
{
    int64_t offset = 0;
    std::memcpy(&offset, slot, sizeof offset);
    return offset;
}

char *&textField(void *record, size_t field)
{
    return *reinterpret_cast<char **>(static_cast<char *>(record) + field);
}

// ---------------------------------------------------------------------------------------------------
// Writers: false when the buffer has no room left (or a record cannot be written).
// ---------------------------------------------------------------------------------------------------

// Copies size bytes of image to the write position and records their offset in parentSlot (when
// given); the copy's address in the buffer, or null.
char *svRecord(opbuf *op, const void *image, int64_t size, char *parentSlot)
{
    int32_t at = -1;
    char *room = size > 0 && size <= op->length ? static_cast<char *>(opAlloc(op, static_cast<int32_t>(size), &at))
                                                : nullptr;
    if (parentSlot != nullptr)
        putOffset(parentSlot, room != nullptr ? at : kNone);
    if (room != nullptr)
        std::memcpy(room, image, static_cast<size_t>(size));
    return room;
}

// A text of n bytes and a NUL (absent when bytes is null), its offset recorded in slot.
bool svBytes(opbuf *op, const char *bytes, int64_t n, char *slot)
{
    const int64_t stored = bytes != nullptr && n >= 0 ? n + 1 : 0;
    int32_t at = -1;
    char *room = stored + 4 <= op->length ? static_cast<char *>(opAlloc(op, static_cast<int32_t>(stored + 4), &at))
                                          : nullptr;
    putOffset(slot, room != nullptr ? at : kNone);
    if (room == nullptr)
        return false;
    const int32_t length = static_cast<int32_t>(stored);
    std::memcpy(room, &length, sizeof length);
    if (stored > 0) {
        std::memcpy(room + 4, bytes, static_cast<size_t>(n));
        room[4 + n] = '\0';
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Readers: false for a record that is not at the read position, does not fit, or cannot be copied.
// ---------------------------------------------------------------------------------------------------

// The record of size bytes recorded at offset: it must start at the read position and fit.
const char *rsRecord(opbuf *op, int64_t offset, int64_t size)
{
    if (offset != op->used || size <= 0 || size > op->length - op->used)
        return nullptr;
    return static_cast<const char *>(opAlloc(op, static_cast<int32_t>(size), nullptr));
}

template <typename T>
T *newRecord(int64_t count = 1)
{
    const size_t size = sizeof(T) * static_cast<size_t>(count);
    void *rec = meAlloc(kRecordPool, size);
    if (rec != nullptr)
        std::memset(rec, 0, size);
    return static_cast<T *>(rec);
}

// Writes the record image whole, then the texts its pointer fields name (an absent one as length 0), each
// offset stored in the copy's field; the copy in the buffer, or null.
char *svShaped(opbuf *op, const void *image, const Shape &shape, char *slot);

// Copies the record image of the buffer into rec and reads its texts into rec's fields (null until
// read, so that rec can be freed whatever happens). 0 or -1.
int32_t rsShaped(opbuf *op, const char *image, const Shape &shape, void *rec);

// True for a record writer's or reader's success.
bool ok(int32_t rc) { return rc == 0; }

int32_t failWith(svcexec *status, int32_t code)
{
    status->asfcode = code;
    return -1;
}

}  // namespace

namespace {

char *svShaped(opbuf *op, const void *image, const Shape &shape, char *slot)
{
    char *rec = svRecord(op, image, shape.size, slot);
    for (size_t i = 0; rec != nullptr && i < shape.ntexts; ++i) {
        const size_t field = shape.texts[i];
        if (!ok(svOpStr(op, textField(const_cast<void *>(image), field), rec + field)))
            return nullptr;
    }
    return rec;
}

int32_t rsShaped(opbuf *op, const char *image, const Shape &shape, void *rec)
{
    std::memcpy(rec, image, static_cast<size_t>(shape.size));
    for (size_t i = 0; i < shape.ntexts; ++i)
        textField(rec, shape.texts[i]) = nullptr;
    for (size_t i = 0; i < shape.ntexts; ++i) {
        const size_t field = shape.texts[i];
        if (!ok(getOpStr(op, image + field, &textField(rec, field), nullptr)))
            return -1;
    }
    return 0;
}

}  // namespace

extern "C" int32_t svOpStr(opbuf *op, const char *text, char *slot)
{
    return svBytes(op, text, text != nullptr ? static_cast<int64_t>(std::strlen(text)) : -1, slot) ? 0 : -1;
}

extern "C" int32_t svBParms(opbuf *op, const asfBParms *bparms, char *slot)
{
    if (bparms == nullptr) {
        putOffset(slot, kNone);
        return 0;
    }
    asfBParms image = *bparms;
    image.auth.value = 0;   // a credentials handle means nothing in another program
    // The password stays behind: the association is authenticated already.
    image.auth.password = nullptr;
    return svShaped(op, &image, kBParmsShape, slot) != nullptr ? 0 : -1;
}

// A response record of form 1 (a list of texts) or 2 (a status with items); any other form fails.
extern "C" int32_t svResp(opbuf *op, const asfRespRec *resp, char *slot)
{
    SavedResp image{};
    image.form = resp->form;
    image.link = kNone;
    if (resp->form == 1) {
        const int32_t count = resp->u.list.count;
        if (count < 0 || count > ASF_RESP_MAXTEXTS)
            return -1;
        char *rec = svRecord(op, &image, sizeof image, slot);
        const SavedList list{count, 0, kNone};
        char *listrec = rec != nullptr ? svRecord(op, &list, sizeof list, rec + offsetof(SavedResp, link)) : nullptr;
        if (listrec == nullptr)
            return -1;
        if (count == 0)
            return 0;
        char *array = svRecord(op, std::string(static_cast<size_t>(count) * kOffsetSize, '\0').data(),
                               int64_t{count} * kOffsetSize, listrec + offsetof(SavedList, texts));
        if (array == nullptr)
            return -1;
        for (int32_t i = 0; i < count; ++i) {
            if (!ok(svOpStr(op, resp->u.list.texts[i], array + int64_t{i} * kOffsetSize)))
                return -1;
        }
        return 0;
    }
    if (resp->form != 2)
        return -1;
    const auto &status = resp->u.status;
    if (status.nitems < 0 || (status.nitems > 0 && status.items == nullptr))
        return -1;
    std::memcpy(image.text, status.text, sizeof image.text);
    image.errcode = status.errcode;
    image.errcode2 = status.errcode2;
    image.word3 = status.word3;
    image.nitems = status.nitems;
    char *rec = svRecord(op, &image, sizeof image, slot);
    if (rec == nullptr)
        return -1;
    if (status.nitems == 0)
        return 0;
    char *array = svRecord(op, status.items, int64_t{status.nitems} * static_cast<int64_t>(sizeof(asfRespItem)),
                           rec + offsetof(SavedResp, link));
    if (array == nullptr)
        return -1;
    for (int32_t i = 0; i < status.nitems; ++i) {
        const asfRespItem &item = status.items[i];
        char *itemslot = array + int64_t{i} * static_cast<int64_t>(sizeof(asfRespItem)) + offsetof(asfRespItem, bytes);
        if (!svBytes(op, item.bytes, item.len, itemslot))
            return -1;
    }
    return 0;
}

extern "C" int32_t svReq(opbuf *op, const asfReqRec *req, char *slot)
{
    return svShaped(op, req, kReqShape, slot) != nullptr ? 0 : -1;
}

// The connection kind of an association of role: a requester's carries the server's response (form 2),
// an accepted association's or a listener's the received request (form 1, the only form kept).
static bool svConKind(opbuf *op, const asfConKind *conkind, int32_t role, char *slot)
{
    if (conkind == nullptr) {
        putOffset(slot, kNone);
        return true;
    }
    const bool requester = role == ASF_ROLE_REQUESTER;
    if (!requester && conkind->form != 1)
        return false;
    const SavedConKind image{conkind->form, {}, kNone};
    char *rec = svRecord(op, &image, sizeof image, slot);
    if (rec == nullptr)
        return false;
    char *recslot = rec + offsetof(SavedConKind, rec);
    if (conkind->rec == nullptr || (requester && conkind->form != 2))
        return true;
    return requester ? ok(svResp(op, static_cast<const asfRespRec *>(conkind->rec), recslot))
                     : ok(svReq(op, static_cast<const asfReqRec *>(conkind->rec), recslot));
}

// The SQL environment. *consistent is cleared for a negative count or a count without its arrays,
// which is written as an empty environment.
extern "C" int32_t svSqlEnv(opbuf *op, const asfSqlEnv *env, char *slot, int32_t *consistent)
{
    if (env == nullptr) {
        putOffset(slot, kNone);
        return 0;
    }
    const bool whole = env->count >= 0 && (env->count == 0 || (env->names != nullptr && env->values != nullptr));
    if (consistent != nullptr)
        *consistent = whole ? 1 : 0;
    const int32_t count = whole ? env->count : 0;
    char image[sizeof(asfSqlEnv)] = {};
    std::memcpy(image, &count, sizeof count);
    putOffset(image + offsetof(asfSqlEnv, names), kNone);
    putOffset(image + offsetof(asfSqlEnv, values), kNone);
    char *rec = svRecord(op, image, sizeof image, slot);
    if (rec == nullptr)
        return -1;
    if (count == 0)
        return 0;
    const std::string zeros(static_cast<size_t>(count) * kOffsetSize, '\0');
    char *names = svRecord(op, zeros.data(), int64_t{count} * kOffsetSize, rec + offsetof(asfSqlEnv, names));
    char *values = names != nullptr
                       ? svRecord(op, zeros.data(), int64_t{count} * kOffsetSize, rec + offsetof(asfSqlEnv, values))
                       : nullptr;
    if (values == nullptr)
        return -1;
    for (int32_t i = 0; i < count; ++i) {
        if (!ok(svOpStr(op, env->names[i], names + int64_t{i} * kOffsetSize)) ||
            !ok(svOpStr(op, env->values[i], values + int64_t{i} * kOffsetSize)))
            return -1;
    }
    return 0;
}


// The text whose offset lies in slot, copied into *out (null when absent); *length its length.
extern "C" int32_t getOpStr(opbuf *op, const char *slot, char **out, int32_t *length)
{
    *out = nullptr;
    if (offsetIn(slot) != op->used)
        return -1;
    int32_t n = 0;
    *out = opStrDup(op, op->used, &n, 1);
    if (length != nullptr)
        *length = n < 0 ? 0 : n;
    return n >= -1 ? 0 : -1;
}

extern "C" int32_t rsBParms(opbuf *op, const char *slot, asfBParms **out)
{
    *out = nullptr;
    if (offsetIn(slot) == kNone)
        return 0;
    const char *image = rsRecord(op, offsetIn(slot), sizeof(asfBParms));
    asfBParms *bparms = image != nullptr ? newRecord<asfBParms>() : nullptr;
    if (bparms == nullptr)
        return -1;
    *out = bparms;
    const int32_t rc = rsShaped(op, image, kBParmsShape, bparms);
    bparms->auth.value = 0;
    bparms->progname[sizeof bparms->progname - 1] = '\0';
    return rc;
}

extern "C" int32_t rsResp(opbuf *op, const char *slot, asfRespRec **out)
{
    *out = nullptr;
    const char *image = rsRecord(op, offsetIn(slot), sizeof(SavedResp));
    asfRespRec *resp = image != nullptr ? newRecord<asfRespRec>() : nullptr;
    if (resp == nullptr)
        return -1;
    *out = resp;
    SavedResp saved;
    std::memcpy(&saved, image, sizeof saved);
    resp->form = saved.form;
    if (saved.form == 1) {
        const char *listimage = rsRecord(op, saved.link, sizeof(SavedList));
        if (listimage == nullptr)
            return -1;
        SavedList list;
        std::memcpy(&list, listimage, sizeof list);
        if (list.count < 0 || list.count > ASF_RESP_MAXTEXTS)
            return -1;
        resp->u.list.count = list.count;
        if (list.count == 0)
            return 0;
        const char *array = rsRecord(op, list.texts, int64_t{list.count} * kOffsetSize);
        if (array == nullptr)
            return -1;
        for (int32_t i = 0; i < list.count; ++i) {
            if (!ok(getOpStr(op, array + int64_t{i} * kOffsetSize, &resp->u.list.texts[i], nullptr)))
                return -1;
        }
        return 0;
    }
    if (saved.form != 2)
        return -1;
    auto &status = resp->u.status;
    std::memcpy(status.text, saved.text, sizeof status.text);
    status.errcode = saved.errcode;
    status.errcode2 = saved.errcode2;
    status.word3 = saved.word3;
    if (saved.nitems < 0)
        return -1;
    if (saved.nitems == 0)
        return 0;
    const int64_t itemsize = static_cast<int64_t>(sizeof(asfRespItem));
    const char *array = rsRecord(op, saved.link, int64_t{saved.nitems} * itemsize);
    status.items = array != nullptr ? newRecord<asfRespItem>(saved.nitems) : nullptr;
    if (status.items == nullptr)
        return -1;
    status.nitems = saved.nitems;
    for (int32_t i = 0; i < saved.nitems; ++i) {
        asfRespItem &item = status.items[i];
        std::memcpy(&item.code, array + i * itemsize + offsetof(asfRespItem, code), sizeof item.code);
        int32_t len = 0;
        std::memcpy(&len, array + i * itemsize + offsetof(asfRespItem, len), sizeof len);
        int32_t got = 0;
        if (!ok(getOpStr(op, array + i * itemsize + offsetof(asfRespItem, bytes), &item.bytes, &got)))
            return -1;
        // The length must be the bytes that came, so that nobody reads past them.
        if (got != len || (item.bytes == nullptr && len != 0))
            return -1;
        item.len = len;
    }
    return 0;
}

extern "C" int32_t rsReq(opbuf *op, const char *slot, asfReqRec **out)
{
    *out = nullptr;
    const char *image = rsRecord(op, offsetIn(slot), sizeof(asfReqRec));
    asfReqRec *req = image != nullptr ? newRecord<asfReqRec>() : nullptr;
    if (req == nullptr)
        return -1;
    *out = req;
    return rsShaped(op, image, kReqShape, req);
}

static bool rsConKind(opbuf *op, const char *slot, int32_t role, asfConKind **out)
{
    *out = nullptr;
    if (offsetIn(slot) == kNone)
        return true;
    const char *image = rsRecord(op, offsetIn(slot), sizeof(SavedConKind));
    asfConKind *conkind = image != nullptr ? newRecord<asfConKind>() : nullptr;
    if (conkind == nullptr)
        return false;
    SavedConKind saved;
    std::memcpy(&saved, image, sizeof saved);
    conkind->form = saved.form;
    *out = conkind;
    const bool requester = role == ASF_ROLE_REQUESTER;
    if (!requester && saved.form != 1)
        return false;
    if (saved.rec == kNone)
        return true;
    // A requester's connection kind points to a record only as a response.
    if (requester && saved.form != 2)
        return false;
    const char *recslot = image + offsetof(SavedConKind, rec);
    if (requester) {
        asfRespRec *resp = nullptr;
        const bool done = ok(rsResp(op, recslot, &resp));
        conkind->rec = resp;
        return done;
    }
    asfReqRec *req = nullptr;
    const bool done = ok(rsReq(op, recslot, &req));
    conkind->rec = req;
    return done;
}

extern "C" int32_t rsSqlEnv(opbuf *op, const char *slot, asfSqlEnv **out)
{
    *out = nullptr;
    if (offsetIn(slot) == kNone)
        return 0;
    const char *image = rsRecord(op, offsetIn(slot), sizeof(asfSqlEnv));
    asfSqlEnv *env = image != nullptr ? newRecord<asfSqlEnv>() : nullptr;
    if (env == nullptr)
        return -1;
    *out = env;
    int32_t count = 0;
    std::memcpy(&count, image, sizeof count);
    if (count < 0 || int64_t{count} * 2 * kOffsetSize > op->length)
        return -1;
    if (count == 0)
        return 0;
    const char *names = rsRecord(op, offsetIn(image + offsetof(asfSqlEnv, names)), int64_t{count} * kOffsetSize);
    const char *values =
        names != nullptr ? rsRecord(op, offsetIn(image + offsetof(asfSqlEnv, values)), int64_t{count} * kOffsetSize)
                         : nullptr;
    if (values == nullptr)
        return -1;
    env->names = newRecord<char *>(count);
    env->values = newRecord<char *>(count);
    if (env->names == nullptr || env->values == nullptr)
        return -1;
    env->count = count;
    for (int32_t i = 0; i < count; ++i) {
        if (!ok(getOpStr(op, names + int64_t{i} * kOffsetSize, &env->names[i], nullptr)) ||
            !ok(getOpStr(op, values + int64_t{i} * kOffsetSize, &env->values[i], nullptr)))
            return -1;
    }
    return 0;
}


extern "C" int32_t savBAttr(svcexec *status, apictl *api, opbuf *area)
{
    const bool requester = api->role == ASF_ROLE_REQUESTER;
    if (!requester && api->role != ASF_ROLE_ACCEPTED && api->role != ASF_ROLE_LISTENER)
        return failWith(status, ASF_E_NOASSOC);
    // The pair {service block, connection kind}, or the triple with the SQL environment.
    const int64_t slots = requester ? 2 : 3;
    const int64_t none[3] = {kNone, kNone, kNone};
    char *links = svRecord(area, none, slots * kOffsetSize, nullptr);
    int32_t consistent = 1;
    const bool written = links != nullptr && ok(svBParms(area, api->conndata, links)) &&
                         svConKind(area, api->conkind, api->role, links + kOffsetSize) &&
                         (requester || ok(svSqlEnv(area, api->sqlenv, links + 2 * kOffsetSize, &consistent)));
    if (!written)
        return failWith(status, ASF_E_NOMEM);
    return consistent ? 0 : failWith(status, errnum::kBadAssociationRequest);
}

extern "C" int32_t resBAttr(svcexec *status, apictl *api, opbuf *area)
{
    const bool requester = api->role == ASF_ROLE_REQUESTER;
    const int64_t slots = requester ? 2 : 3;
    const char *links = rsRecord(area, area->used, slots * kOffsetSize);
    const bool read = links != nullptr && ok(rsBParms(area, links, &api->conndata)) &&
                      rsConKind(area, links + kOffsetSize, api->role, &api->conkind) &&
                      (requester || ok(rsSqlEnv(area, links + 2 * kOffsetSize, &api->sqlenv)));
    return read ? 0 : failWith(status, ASF_E_NOMEM);
}

// A process information record and its texts; without the authenticated part its ids are -1 and its
// name is absent (offset -1, no text).
static int32_t writePInfo(opbuf *op, const asfPInfo *pinfo, bool withAuth)
{
    asfPInfo image = *pinfo;
    if (!withAuth) {
        image.authuid = image.authgid = -1;
        image.authname = nullptr;
    }
    char *rec = svShaped(op, &image, withAuth ? kPInfoShape : kPlainPInfoShape, nullptr);
    if (rec == nullptr)
        return -1;
    if (!withAuth)
        putOffset(rec + offsetof(asfPInfo, authname), kNone);
    return 0;
}

// Reads the record that writePInfo wrote into *pinfo, its texts in memory class 1.
static int32_t readPInfo(opbuf *op, asfPInfo *pinfo, bool withAuth)
{
    const char *image = rsRecord(op, op->used, sizeof(asfPInfo));
    if (image == nullptr)
        return -1;
    const int32_t rc = rsShaped(op, image, withAuth ? kPInfoShape : kPlainPInfoShape, pinfo);
    if (!withAuth) {
        pinfo->authname = nullptr;
        return rc == 0 && offsetIn(image + offsetof(asfPInfo, authname)) == kNone ? 0 : -1;
    }
    return rc;
}

extern "C" int32_t savPInfo(opbuf *area, const asfPInfo *pinfo)
{
    return area != nullptr && pinfo != nullptr ? writePInfo(area, pinfo, false) : -1;
}

extern "C" int32_t resPInfo(opbuf *area, asfPInfo *pinfo)
{
    if (area == nullptr || pinfo == nullptr)
        return -1;
    return readPInfo(area, pinfo, false);
}

extern "C" int32_t savAlAttr(svcexec *status, apictl *api, opbuf *area)
{
    return writePInfo(area, &api->peer, true) == 0 ? 0 : failWith(status, ASF_E_NOMEM);
}

extern "C" int32_t resAlAttr(svcexec *status, apictl *api, opbuf *area)
{
    asfPInfo &peer = api->peer;
    bool read = readPInfo(area, &peer, true) == 0;
    // The authenticated name belongs to the class of the authentication check that would have set it.
    char *authname = peer.authname;
    peer.authname = nullptr;
    if (authname != nullptr) {
        peer.authname = meStrDup(CM_PINFO_MEMCLASS, authname);
        read = read && peer.authname != nullptr;
        meFree(kRecordPool, authname);
    }
    return read ? 0 : failWith(status, ASF_E_NOMEM);
}

extern "C" void cmFreeRestored(apictl *api)
{
    if (api == nullptr)
        return;
    frBParms(api->conndata);
    frReq(api->conkind);   // frees a request or a response alike, by its form
    frSqlEnv(api->sqlenv);
    api->conndata = nullptr;
    api->conkind = nullptr;
    api->sqlenv = nullptr;
    frPInfo(&api->peer);
    if (api->peer.authname != nullptr)
        meFree(CM_PINFO_MEMCLASS, api->peer.authname);
    api->peer.authname = nullptr;
}

// The association's apictl for a save or restore, or null with asfcode set.
static apictl *apictlForHandover(svcexec *status, const opbuf *area)
{
    apictl *api = apictlOf(status->ascid);
    if (api == nullptr)
        return failWith(status, ASF_E_NOASSOC), nullptr;
    if (area == nullptr)
        return failWith(status, ASF_E_NULLARG), nullptr;
    return api;
}

extern "C" int32_t cmSave(svcexec *status, opbuf *area)
{
    if (status == nullptr)
        return -1;
    apictl *api = apictlForHandover(status, area);
    if (api == nullptr || savBAttr(status, api, area) != 0 || savAlAttr(status, api, area) != 0)
        return -1;
    return pfSave(status, area);
}

extern "C" int32_t cmRestore(svcexec *status, opbuf *area)
{
    if (status == nullptr)
        return -1;
    apictl *api = apictlForHandover(status, area);
    if (api == nullptr || resBAttr(status, api, area) != 0 || resAlAttr(status, api, area) != 0)
        return -1;
    return pfRestore(status, area);
}
