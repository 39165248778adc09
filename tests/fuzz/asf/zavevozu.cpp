// Fuzz target for the zavevozu reader: the input is the connectivity file. Every entry is read, checked
// and its options parsed; the first group entry is expanded; the options grammar also gets the raw
// input as one options text.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "asf.h"
#include "asf/net/zavevozu.h"

namespace {

std::string filePath;

bool setUp()
{
    char pattern[] = "/tmp/tsn_fuzz_zavevozu_XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    filePath = std::string(pattern) + "/zavevozu";
    setenv("TESSARANZAVEVOZU", filePath.c_str(), 1);
    unsetenv("TESSARANSERVER");
    return true;
}

void writeFile(const uint8_t *data, size_t size)
{
    FILE *f = std::fopen(filePath.c_str(), "wb");
    if (f == nullptr)
        return;
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = setUp();
    if (!ready)
        return 0;
    writeFile(data, size);

    asf_fbuf *reader = ASF_OpenHosts(0);
    if (reader == nullptr)
        return 0;
    SvrInfo entry;
    SvrInfo group{};
    bool haveGroup = false;
    while (ASF_ReadHosts(reader, &entry) == 0) {
        ASF_ChkSvrInfo(&entry);
        SqlhOptions options;
        if (ASF_ParseSqlhOptions(&entry, &options) == 0)
            ASF_FreeSqlhOptions(&options);
        if (!haveGroup && std::strcmp(entry.nettype, "group") == 0) {
            group = entry;
            haveGroup = true;
        }
    }
    if (haveGroup) {
        SvrGroup members{};
        if (ASF_GetSvrGroup(reader, group.name, &group, &members) == 0)
            ASF_FreeSvrGroup(&members);
        SvrInfo found;
        ASF_GetSvrInfo(reader, group.name, &found);
    }
    ASF_CloseHosts(reader);

    // The raw input as one options text.
    std::string text(reinterpret_cast<const char *>(data), size < 512 ? size : 512);
    text.push_back('\0');
    char *keys[32];
    char *values[32];
    ASF_parmslist_parse(32, keys, values, text.data());
    return 0;
}
