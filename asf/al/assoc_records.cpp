// assoc_records.cpp - copies and frees of the records that the layers hand to one another: candidate
// entries of the name service and the records of the connect exchange.

#include <cstring>

#include "asf/al/assoc.h"
#include "asf/pfslsqi/connreq.h"

namespace {

// The texts a candidate entry owns, besides the two of its options.
constexpr char *NSEntry::*kEntryTexts[] = {&NSEntry::server, &NSEntry::database, &NSEntry::address,
                                            &NSEntry::user, &NSEntry::password};

// Takes the pointer by reference so the owner's field is nulled along with the free; freeing the
// texts of the same record a second time then does nothing.
void freeText(int32_t pool, char *&text)
{
    if (text != nullptr)
        meFree(pool, text);
    text = nullptr;
}

}  // namespace

extern "C" NSEntry *dupNSEntry(int32_t pool, const NSEntry *entry)
{
    if (entry == nullptr)
        return nullptr;
    auto *copy = static_cast<NSEntry *>(meAlloc(pool, sizeof(NSEntry)));
    if (copy == nullptr)
        return nullptr;
    // The plain copy brings over the scalar fields, but also the source's text pointers. Until the
    // statements below replace all seven, freeing the copy would free the source's texts.
    std::memcpy(copy, entry, sizeof *copy);
    bool ok = true;
    // The loop goes on after a failed copy instead of leaving early, so that each field ends up
    // holding its own text or null and frNSEntry can clean up a half-made copy.
    for (char *NSEntry::*field : kEntryTexts) {
        copy->*field = entry->*field != nullptr ? meStrDup(pool, entry->*field) : nullptr;
        // A null result counts as a failure only where the source had a text; a text absent in the
        // source stays absent.
        ok = ok && (entry->*field == nullptr || copy->*field != nullptr);
    }
    copy->options.csm = entry->options.csm != nullptr ? meStrDup(pool, entry->options.csm) : nullptr;
    copy->options.pam_serv = entry->options.pam_serv != nullptr ? meStrDup(pool, entry->options.pam_serv) : nullptr;
    ok = ok && (entry->options.csm == nullptr || copy->options.csm != nullptr);
    ok = ok && (entry->options.pam_serv == nullptr || copy->options.pam_serv != nullptr);
    if (!ok) {
        frNSEntry(pool, copy, 1);
        return nullptr;
    }
    return copy;
}

extern "C" int32_t frNSEntry(int32_t pool, NSEntry *entry, int32_t freeentry)
{
    if (entry == nullptr)
        return 0;
    for (char *NSEntry::*field : kEntryTexts)
        freeText(pool, entry->*field);
    freeText(pool, entry->options.csm);
    freeText(pool, entry->options.pam_serv);
    // Entries inside an NSReg are passed with 0, because their storage goes with the list.
    if (freeentry != 0)
        meFree(pool, entry);
    return 0;
}

extern "C" int32_t frNSReg(int32_t pool, NSReg *list)
{
    if (list == nullptr)
        return 0;
    // Clamps the count before it is used as an index: -3 frees no entry's texts, and NSREG_MAX + 5
    // stops at NSREG_MAX. The list itself is freed either way.
    const int32_t count = list->count < 0 ? 0 : list->count > NSREG_MAX ? NSREG_MAX : list->count;
    for (int32_t i = 0; i < count; ++i)
        frNSEntry(pool, &list->entry[i], 0);
    meFree(pool, list);
    return 0;
}

extern "C" int32_t frBParms(asfBParms *bparms)
{
    ascFreeBParms(bparms);
    return 0;
}

extern "C" int32_t frReq(asfConKind *conkind)
{
    ascFreeConKind(conkind);
    return 0;
}

extern "C" int32_t frResp(asfConKind *conkind)
{
    ascFreeConKind(conkind);
    return 0;
}

extern "C" int32_t frSqlEnv(asfSqlEnv *env)
{
    ascFreeSqlEnv(env);
    return 0;
}

extern "C" int32_t frPInfo(asfPInfo *pinfo)
{
    if (pinfo != nullptr)
        ascFreePInfoTexts(pinfo);
    return 0;
}
