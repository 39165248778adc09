// Fuzz target for the stream-pipe driver's address reader: any address text is parsed or refused
// without overrun, and an accepted one names a pipe inside the folder that fits the driver's buffers.
#include <stdlib.h>
#include <string.h>

#include <cstdint>
#include <string>

#include "asf.h"
#include "asf/net/strpipedriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool folderSet = setenv("TSN_LOCAL_DIR", "/tmp/tsn-fuzz-str", 1) == 0;
    (void)folderSet;
    std::string text(reinterpret_cast<const char *>(data), size);
    svcexec st{};
    tladdr addr{};
    if (unixcons2tladdr(text.c_str(), &addr, &st, nullptr) == 0) {
        const char *path = strpipe_path();
        if (strlen(path) >= TL_ADDRTEXTLEN || strncmp(path, "/tmp/tsn-fuzz-str/", 18) != 0 ||
            strchr(path + 18, '/') != nullptr || addr.service[sizeof addr.service - 1] != '\0')
            abort();
    } else if (st.asfcode != -25591) {
        abort();
    }
    return 0;
}
