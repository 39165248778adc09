// Fuzz target for the name service: the input is a database target (first line), a DBPATH value
// (second line) and the connectivity file (the rest). The candidate list of the target is built
// (as a connect and as a listener's explicit address) and freed; the target texts are also parsed
// on their own.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "asf.h"
#include "asf/ns/nameservice.h"

namespace {

std::string filePath;

bool setUp()
{
    char pattern[] = "/tmp/tsn_fuzz_nameservice_XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    filePath = std::string(pattern) + "/zavevozu";
    setenv("TESSARANZAVEVOZU", filePath.c_str(), 1);
    setenv("TESSARANSERVER", "s", 1);
    return true;
}

std::string_view nextLine(std::string_view &rest)
{
    const size_t nl = rest.find('\n');
    const std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    return line;
}

void build(int32_t kind, const std::string &text)
{
    svcexec st{};
    // A password is given, so that no .netrc of the machine's user is read.
    asfAuth identity{1, const_cast<char *>("fuzz"), const_cast<char *>("pw"), 0, 0};
    asfDbSpec spec{kind, const_cast<char *>(text.c_str())};
    NSReg *reg = nullptr;
    if (nsGetRegistry(&st, 0, &identity, &spec, &reg, nullptr) == 0)
        ASF_FreeNSReg(reg);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = setUp();
    if (!ready)
        return 0;
    std::string_view rest(reinterpret_cast<const char *>(data), size);
    const std::string spec(nextLine(rest));
    const std::string dbpath(nextLine(rest));
    if (spec.find('\0') != std::string::npos || dbpath.find('\0') != std::string::npos)
        return 0;
    FILE *f = std::fopen(filePath.c_str(), "wb");
    if (f == nullptr)
        return 0;
    if (!rest.empty())
        std::fwrite(rest.data(), 1, rest.size(), f);
    std::fclose(f);
    setenv("DBPATH", dbpath.c_str(), 1);

    char server[NS_SERVER_MAX + 1];
    char database[NS_DATABASE_MAX + 1];
    parseDbenv(spec.c_str(), server, database);
    build(3, spec);
    build(1, spec);
    return 0;
}
