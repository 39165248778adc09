// svrinfo_group.cpp - expanding a server group of the zavevozu file into its member entries.
//
// A group entry has the network type "group"; its members are the lines after it whose g option names
// the group. The group's e option names the last line to look at, and c=1 starts the member list at a
// random member, keeping the order cyclic.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "asf/net/zavevozu.h"
#include "oslib/control/ostcb.h"

namespace {

constexpr int32_t kMemClass = 1;

SvrMember *newMember()
{
    return static_cast<SvrMember *>(meAlloc(kMemClass, sizeof(SvrMember)));
}

void freeChain(SvrMember *member, int count)
{
    for (int i = 0; i < count && member != nullptr; ++i) {
        SvrMember *next = member->next;
        meFree(kMemClass, member);
        member = next;
    }
}

// The g value of an entry's options, or empty when the options do not parse.
void groupOf(const SvrInfo &entry, char (&group)[SVR_NAME_LEN + 1])
{
    SqlhOptions options{};
    group[0] = '\0';
    if (ParseSqlhOptions(&entry, &options) == 0)
        std::memcpy(group, options.group, sizeof group);
    ASF_FreeSqlhOptions(&options);
}

// Makes member n (1-based) the first, keeping the order cyclic.
void rotate(SvrGroup *result, int n)
{
    SvrMember *last = result->first;
    while (last->next != nullptr)
        last = last->next;
    SvrMember *before = result->first;
    for (int i = 1; i < n - 1; ++i)
        before = before->next;
    last->next = result->first;
    result->first = before->next;
    before->next = nullptr;
}

// Reads the members that follow the group's own line. 0 or an error number; the members found are
// linked from result->first.
int collectMembers(asf_fbuf *file, const char *group, const SqlhOptions &groupOptions, SvrGroup *result)
{
    SvrMember *current = newMember();
    if (current == nullptr)
        return ASF_E_NOMEM;
    SvrMember **link = &result->first;
    int err = 0;
    bool found = false;
    while (readZavevozu(file, &current->info) == 0) {
        if (std::strcmp(current->info.name, group) == 0) {
            found = true;
            if (chkSvrInfo(&current->info) != 0)
                err = ASF_E_BADENTRY;
            break;
        }
    }
    while (err == 0 && found && readZavevozu(file, &current->info) == 0) {
        if (chkSvrInfo(&current->info) != 0) {
            err = ASF_E_BADENTRY;
            break;
        }
        char memberGroup[SVR_NAME_LEN + 1];
        groupOf(current->info, memberGroup);
        const bool isEnd = groupOptions.endgroup[0] != '\0' &&
                           std::strcmp(groupOptions.endgroup, current->info.name) == 0;
        if (std::strcmp(memberGroup, group) == 0) {
            SvrMember *spare = newMember();
            if (spare == nullptr) {
                err = ASF_E_NOMEM;
                break;
            }
            *link = current;
            link = &current->next;
            ++result->count;
            current = spare;
        }
        if (isEnd)
            break;
    }
    *link = nullptr;
    meFree(kMemClass, current);
    return err;
}

}  // namespace

extern "C" int asf_rand(void)
{
    const int64_t value = static_cast<int64_t>(rand()) * static_cast<int64_t>(time(nullptr)) /
                          static_cast<int64_t>(getpid());
    const auto cut = static_cast<int32_t>(static_cast<uint32_t>(value));
    return cut == INT32_MIN ? INT32_MAX : std::abs(cut);
}

extern "C" void ASF_FreeSvrGroup(SvrGroup *group)
{
    if (group == nullptr)
        return;
    freeChain(group->first, group->count);
    group->first = nullptr;
    group->count = 0;
}

extern "C" int GetSvrGroup(asf_fbuf *reader, const char *group, SvrInfo *groupentry, SvrGroup *result)
{
    if (result == nullptr)
        return -1;
    result->count = 0;
    result->first = nullptr;
    const char *name = nullptr;
    int fromEnvironment = 0;
    if (const int err = zavevozuServerName(group, &name, &fromEnvironment); err != 0)
        return err;

    asf_fbuf *file = reader;
    if (file != nullptr) {
        if (asf_rwfbuf(file) != 0)
            return ASF_E_NOHOSTSFILE;
    } else if ((file = openZavevozu(0)) == nullptr) {
        return ASF_E_NOHOSTSFILE;
    }

    int err = 0;
    SqlhOptions options{};
    if (groupentry == nullptr)
        err = -1;
    else
        err = ParseSqlhOptions(groupentry, &options);
    if (err == 0)
        err = collectMembers(file, name, options, result);
    ASF_FreeSqlhOptions(&options);
    if (file != reader)
        closeZavevozu(file);

    if (err == 0 && result->count == 0)
        err = fromEnvironment ? ASF_E_ENVSERVER : ASF_E_NOSERVER;
    if (err != 0) {
        freeChain(result->first, result->count);
        result->first = nullptr;
        result->count = 0;
        return err;
    }
    if (options.randstart & 0x1) {
        const int n = asf_rand() % result->count + 1;
        if (n > 1)
            rotate(result, n);
    }
    return 0;
}

extern "C" int ASF_GetSvrGroup(asf_fbuf *reader, const char *group, SvrInfo *groupentry, SvrGroup *result)
{
    return GetSvrGroup(reader, group, groupentry, result);
}
