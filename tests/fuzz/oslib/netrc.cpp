// Fuzz target for the readers of the user's .netrc and of the host trust files: any bytes must be read
// without overrun, and what is stored in the callers' buffers must fit them.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "oslib/files/linereader.h"
#include "oslib/hosts/users.h"

namespace {

const std::string &scratchFile()
{
    static std::string path = [] {
        char tmpl[] = "/tmp/tsn-fuzz-netrc-XXXXXX";
        int fd = mkstemp(tmpl);
        if (fd >= 0)
            close(fd);
        return std::string(tmpl);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &path = scratchFile();
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);

    for (const char *host : {"srv1", "machine", ""}) {
        asf_fbuf *reader = asf_opfbuf(path.c_str(), "r", 1);
        if (!reader)
            return 0;
        char login[OS_NRCVALLEN];
        char password[OS_NRCVALLEN];
        if (_osnrcpwd(reader, host, login, password) == 0 &&
            (strnlen(login, sizeof login) == sizeof login || strnlen(password, sizeof password) == sizeof password))
            abort();
        asf_clfbuf(reader);
    }

    char host[] = "client1  ";
    check_rights(path.c_str(), host, "alice");
    return 0;
}
