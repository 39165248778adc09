// nsregfree.cpp - freeing a candidate-server list handed to a caller of the directory request.

#include "asf/al/alcs.h"

namespace {

constexpr int32_t kMemClass = 1;

void freeText(char *&text)
{
    if (text != nullptr)
        meFree(kMemClass, text);
    text = nullptr;
}

}  // namespace

extern "C" int32_t ASF_FreeNSReg(NSReg *list)
{
    if (list == nullptr)
        return 0;
    // Clamping keeps the loop within NSREG_MAX entries even if the count is out of range: -3 frees
    // no entry, and NSREG_MAX + 5 frees NSREG_MAX of them.
    const int32_t count = list->count < 0 ? 0 : list->count > NSREG_MAX ? NSREG_MAX : list->count;
    for (int32_t i = 0; i < count; ++i) {
        NSEntry &entry = list->entry[i];
        freeText(entry.server);
        freeText(entry.database);
        freeText(entry.address);
        freeText(entry.user);
        freeText(entry.password);
        freeText(entry.options.csm);
        freeText(entry.options.pam_serv);
    }
    // The texts go first, because their pointers are reached through the list itself.
    meFree(kMemClass, list);
    return 0;
}
