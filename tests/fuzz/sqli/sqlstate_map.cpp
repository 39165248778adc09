// Fuzz target for the SQLSTATE map file reader: any bytes as the map file must load or be refused with
// an error number, and a loaded map must answer every search and mapping without reading past it.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/support/scratch_folder.h"
#include "sqli/outcomes/sqlstatemap.h"

namespace {

// The file the inputs are written to, made once per process.
struct MapFile {
    MapFile()
    {
        path = scratchFolder() + "/sqlstate_map";
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            abort();
    }
    ~MapFile() { close(fd); }
    void write(const uint8_t *data, size_t size)
    {
        if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
            abort();
    }
    int fd = -1;
    std::string path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static MapFile file;
    file.write(data, size);
    if (sq_xtbl_loadfile(file.path.c_str()) == 0) {
        const sq_xtbl_entry *table = nullptr;
        int32_t count = 0, error = 0;
        if (ldxtbl(&table, &count, &error) == 0)
            for (int32_t code : {0, 100, -201, -1829, -2147483647 - 1, 2147483647})
                srchCODE(code, count, table);
        char state[6];
        for (int32_t code : {0, 100, -201, -400})
            MapSqlstate(state, code, nullptr, nullptr);
        MapSqlstate(state, 0, "01Q01", nullptr);
    }
    freextbl();
    return 0;
}
