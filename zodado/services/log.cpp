// log.cpp: the locale library's log. GLSLOG=on appends each message to "rir.log" in the current
// directory, GLSDEBUG=on prints it behind "RIR: "; both switches are read once, at the first message.

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "zodado/services/extfunc.h"
#include "zodado/services/libsvc.h"

extern "C" {
int rir_debug_initialized = 0;
int rir_logging = 0;
int rir_popups = 0;
FILE *rir_log_file = nullptr;
int pg_have_debug_file = 0;
FILE *pg_debug_file = nullptr;
}

namespace {

constexpr const char *kLogName = "rir.log";

bool switchedOn(const char *name)
{
    const char *value = std::getenv(name);
    return value != nullptr && std::tolower(static_cast<unsigned char>(value[0])) == 'o' &&
           std::tolower(static_cast<unsigned char>(value[1])) == 'n';
}

// The log is created private to the user and never through a symbolic link, since it may sit in a
// directory others can write.
FILE *openLog()
{
    const int fd = open(kLogName, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    FILE *log = fdopen(fd, "a");
    if (log == nullptr)
        close(fd);
    return log;
}

} // namespace

extern "C" {

void gl_init_debug(void)
{
    if (switchedOn("GLSLOG")) {
        rir_logging = 1;
        if (FILE *log = openLog()) {
            const std::time_t now = std::time(nullptr);
            char stamp[64] = "?\n";
            ctime_r(&now, stamp);
            std::fprintf(log, "----\nRIR log started %s----\n", stamp);
            std::fclose(log);
        }
    }
    if (switchedOn("GLSDEBUG"))
        rir_popups = 1;
}

int gl_messages_wanted(void)
{
    if (!rir_debug_initialized) {
        rir_debug_initialized = 1;
        gl_init_debug();
    }
    return rir_logging || rir_popups;
}

void gl_message(const char *text)
{
    if (!gl_messages_wanted() || text == nullptr)
        return;
    if (rir_logging) {
        rir_log_file = openLog();
        if (rir_log_file != nullptr) {
            std::fprintf(rir_log_file, "%s\n", text);
            std::fclose(rir_log_file);
            rir_log_file = nullptr;
        }
    }
    if (rir_popups)
        std::printf("%s: %s\n", "RIR", text);
}

void _gl_exit_utilities(void)
{
    if (!pg_have_debug_file)
        return;
    if (pg_debug_file != nullptr)
        _gl_ext_fclose(pg_debug_file);
    pg_debug_file = nullptr;
    pg_have_debug_file = 0;
}

} // extern "C"
