// child_number.h: the program run again as a fresh process for one sample: the child's arguments, its
// standard output read back as one number. With TSN_BENCH_CALLGRIND=<file prefix> the child runs under
// valgrind's callgrind, which writes its instruction counts to <prefix>.<pid>.
#ifndef TSN_BENCH_SUPPORT_CHILD_NUMBER_H
#define TSN_BENCH_SUPPORT_CHILD_NUMBER_H

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace tsnbench {

// Runs command (its first word found on PATH) as a child whose standard output is read whole into *reply;
// true when it ran and exited with status 0, with its resource use in *usage.
inline bool outputOfChild(std::vector<std::string> command, std::string *reply, rusage *usage)
{
    std::vector<char *> argv;
    for (std::string &word : command)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0)
        return false;
    const pid_t pid = fork();
    if (pid < 0) {
        close(out[0]);
        close(out[1]);
        return false;
    }
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    char buffer[256];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        reply->append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    return wait4(pid, &status, 0, usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The number the child (program self with args) printed, or -1 when it could not run, failed (a nonzero
// exit status) or printed nothing. toggle: a callgrind --toggle-collect pattern for the runs under
// callgrind, or nullptr to count the whole child.
inline double numberFromChild(const std::string &self, const std::vector<std::string> &args, const char *toggle)
{
    std::vector<std::string> command;
    if (const char *profile = std::getenv("TSN_BENCH_CALLGRIND")) {
        command = {"valgrind", "--tool=callgrind", std::string("--callgrind-out-file=") + profile + ".%p"};
        if (toggle != nullptr)
            command.push_back(std::string("--toggle-collect=") + toggle);
    }
    command.push_back(self);
    command.insert(command.end(), args.begin(), args.end());
    std::string reply;
    rusage usage{};
    if (!outputOfChild(std::move(command), &reply, &usage) || reply.empty())
        return -1;
    return std::atof(reply.c_str());
}

} // namespace tsnbench

#endif // TSN_BENCH_SUPPORT_CHILD_NUMBER_H
