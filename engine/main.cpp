/*
 * tsnengine: the stand-in database server.
 *
 *   tsnengine -l <port>          listens on 127.0.0.1:<port> and serves every client; port 0 lets the
 *                                system choose, and the port listened on is printed on standard output
 *   tsnengine -s <service>       publishes the stream pipe <service> of this host and serves every client
 *                                that opens it; prints an empty line on standard output once it is up
 *   tsnengine -m <service>       publishes a shared-memory area under the message file of <service> and
 *                                serves every client that connects through it; prints an empty line once
 *                                it is up
 *   tsnengine <server> <host>    the form a client's pipe driver starts: serves that client on standard
 *                                input and output
 *
 * Settings come from the environment, which a started engine inherits from its client:
 *   TSN_ENGINE_DATA   the folder of the database files (default $RIRAVAROVIR/data)
 *   TSN_ENGINE_PAM    a file (the engine user's own, readable by no one else) whose first line is the
 *                     answer every session must give to the engine's PAM challenge; unset: no PAM
 *   TSN_ENGINE_CONNECT_TIMEOUT, TSN_ENGINE_SESSIONS   the listener's deadline for a connection request
 *                     and its limit of sessions at once (see listener.h)
 *   TSN_ENGINE_CSM    the communication support modules of the TCP listener, as the csm option of a
 *                     zavevozu entry: a name of concsm.cfg, whose server= library the engine loads
 */
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "css/css.h"
#include "engine/listener/listener.h"

namespace {

constexpr char kUsage[] = "usage: tsnengine -l <port> | -s <service> | -m <service> | -x <service>\n";
constexpr size_t kPamAnswerMax = 256;

// The PAM answer from the file the setting names: empty text with ok set when the setting is absent;
// ok false when the file is not one the engine may trust with a secret.
std::string pamAnswer(bool &ok)
{
    ok = true;
    const char *path = std::getenv("TSN_ENGINE_PAM");
    if (path == nullptr || *path == '\0')
        return {};
    ok = false;
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st {};
    std::string answer;
    char buffer[kPamAnswerMax + 1];
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            answer.assign(buffer, static_cast<size_t>(n));
            answer.resize(std::min(answer.find('\n'), answer.size()));
            ok = !answer.empty() && answer.size() <= kPamAnswerMax;
        }
        explicit_bzero(buffer, sizeof buffer);
    }
    close(fd);
    return ok ? answer : std::string();
}

// Tells the caller that the listener is ready (the port, or an empty line), then lets go of standard
// output: a caller that reads it to its end (a command substitution of a background engine) is not held
// for as long as the engine serves.
void announce(const std::string &text)
{
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    if (int null = open("/dev/null", O_WRONLY | O_CLOEXEC); null >= 0) {
        dup2(null, STDOUT_FILENO);
        close(null);
    }
}

bool portOf(std::string_view text, int &port)
{
    if (text.empty() || text.size() > 5)
        return false;
    port = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        port = port * 10 + (c - '0');
    }
    return port <= 65535;
}

} // namespace

int main(int argc, char **argv)
{
    // A write past the file-size limit fails with EFBIG, which a session reports as the disk-full error,
    // instead of killing the engine in the middle of its client's work.
    signal(SIGXFSZ, SIG_IGN);
    // The engine's own number texts (SQLite's values, decimal digits between its layers) are written with
    // '.': its conversions keep that form whatever locale or DBMONEY the client's environment passes on.
    setenv("DBMONEY", "$.", 1);
    // SQLite's count of the memory it holds is read by no one here, and keeping it takes a process-wide
    // lock on every allocation of every statement. Set before SQLite starts, as it must be.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    tsn::engine::EngineSettings settings;
    bool pamOk = true;
    settings.pamAnswer = pamAnswer(pamOk);
    if (!pamOk) {
        std::fputs("tsnengine: TSN_ENGINE_PAM must name a file of the engine's user, readable by no one else, "
                   "whose first line is the answer\n",
                   stderr);
        return 1;
    }

    if (const char *csm = std::getenv("TSN_ENGINE_CSM"); csm != nullptr && *csm != '\0') {
        settings.csm = csm;
        css_set_caller_kind("server");
    }

    if (argc == 3 && std::string_view(argv[1]) == "-l") {
        int port = 0;
        if (!portOf(argv[2], port)) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        return tsn::engine::runTcpListener(settings, port, [](int bound) { announce(std::to_string(bound) + "\n"); });
    }
    if (argc == 3 && (std::string_view(argv[1]) == "-s" || std::string_view(argv[1]) == "-m" ||
                      std::string_view(argv[1]) == "-x")) {
        if (*argv[2] == '\0' || std::strpbrk(argv[2], "|/") != nullptr) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        const char *protocol = argv[1][1] == 's' ? "|ipcstr" : argv[1][1] == 'm' ? "|ipcshm" : "|tlispx";
        return tsn::engine::runListener(settings, std::string("localhost|") + argv[2] + protocol,
                                        [](int) { announce("\n"); });
    }
    if (argc == 3 && argv[1][0] != '-')
        return tsn::engine::runPipeEngine(settings, argv[1], argv[2]);
    std::fputs(kUsage, stderr);
    return 2;
}
