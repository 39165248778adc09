// How the pipe driver handles SIGCHLD: taken over only when the first initialisation asks for it,
// switched between collecting and ignoring, and collecting the started engines and nothing else. Each
// test runs in a subprocess, so that the test program's own signal handling stays as it was.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "pipe_fixture.h"

using pipetest::enginePath;
using pipetest::inSubprocess;
using pipetest::PipeClient;

namespace {

// What SIGCHLD does now: "default", "ignore", "ignore-nozombies", "collect" or "other".
std::string childSignal()
{
    struct sigaction sa;
    // A null new action makes this a pure query, so a test can look between two switches without
    // disturbing what the driver installed.
    sigaction(SIGCHLD, nullptr, &sa);
    if (sa.sa_handler == SIG_DFL)
        return "default";
    // Both forms discard the signal. The flag tells them apart: with SA_NOCLDWAIT an ended child
    // leaves no zombie behind.
    if (sa.sa_handler == SIG_IGN)
        return (sa.sa_flags & SA_NOCLDWAIT) ? "ignore-nozombies" : "ignore";
    return sa.sa_handler == p_waitforchild ? "collect" : "other";
}

// Each call passes a fresh request and a fresh svcexec, so only process-wide driver state carries
// over from one call to the next. The tests ignore the return code and judge by the SIGCHLD
// disposition.
int32_t initialise(int32_t flags)
{
    asfInitReq body{};
    body.initflags = flags;
    svcexec st{};
    return initpip(&st, &body, TL_PROTO_PIPE, "ipcpip");
}

// The signal masks of this process's threads other than the calling one, from /proc.
std::vector<unsigned long long> otherThreadMasks()
{
    std::vector<unsigned long long> masks;
    // The entries of /proc/self/task are named by thread id, so the calling thread is recognised
    // by comparing text.
    const std::string self = std::to_string(gettid());
    if (DIR *tasks = opendir("/proc/self/task")) {
        while (const dirent *entry = readdir(tasks)) {
            if (entry->d_name[0] == '.' || self == entry->d_name)
                continue;
            // If a thread ends between the listing and this open, the stream fails, the loop reads
            // nothing and the thread adds no mask.
            std::ifstream status(std::string("/proc/self/task/") + entry->d_name + "/status");
            for (std::string line; std::getline(status, line);)
                if (line.rfind("SigBlk:", 0) == 0)
                    masks.push_back(std::strtoull(line.c_str() + 7, nullptr, 16));
        }
        closedir(tasks);
    }
    return masks;
}

// A match gives an empty string, so results can simply be appended and a clean run stays equal to
// "". A mismatch reads like "mode 1: collect instead of ignore-nozombies; ".
std::string expect(const std::string &what, const std::string &got, const std::string &want)
{
    return got == want ? "" : what + ": " + got + " instead of " + want + "; ";
}

TEST(PipeSignals, SwitchHasNoEffectUnlessTheFirstInitialisationAskedForCollecting)
{
    // The order of the steps matters, because each one builds on the driver state left by those
    // before it. The forked child inherits the test program's SIGCHLD disposition, so the first
    // check also relies on that being the default.
    EXPECT_EQ(inSubprocess([] {
                  std::string problems;
                  ASF_SigSwitch(PIPE_SIG_IGNORE);
                  problems += expect("before any initialisation", childSignal(), "default");
                  initialise(ASF_INIT_FIRST);
                  ASF_SigSwitch(PIPE_SIG_IGNORE);
                  problems += expect("initialised without asking", childSignal(), "default");
                  initialise(PIPE_INIT_REAP);
                  problems += expect("asked, but not the first initialisation", childSignal(), "default");
                  return problems;
              }),
              "");
}

TEST(PipeSignals, SwitchMovesBetweenCollectingAndIgnoringWithoutZombies)
{
    EXPECT_EQ(inSubprocess([] {
                  std::string problems;
                  // Both flags have to be in the same call; the previous test shows that asking in
                  // a later one changes nothing.
                  initialise(ASF_INIT_FIRST | PIPE_INIT_REAP);
                  problems += expect("first initialisation", childSignal(), "collect");
                  ASF_SigSwitch(PIPE_SIG_IGNORE);
                  problems += expect("mode 1", childSignal(), "ignore-nozombies");
                  // Repeating a mode must leave it in place rather than toggle it back to
                  // collecting.
                  ASF_SigSwitch(PIPE_SIG_IGNORE);
                  problems += expect("mode 1 again", childSignal(), "ignore-nozombies");
                  ASF_SigSwitch(PIPE_SIG_REAP);
                  problems += expect("mode 2", childSignal(), "collect");
                  return problems;
              }),
              "");
}

// Whether a process exists at all (a zombie still does).
bool processExists(pid_t pid)
{
    struct stat sb;
    return stat(("/proc/" + std::to_string(pid)).c_str(), &sb) == 0;
}

TEST(PipeSignals, EndedEngineLeavesNoZombieAndOtherChildrenKeepTheirStatus)
{
    EXPECT_EQ(inSubprocess([] {
                  initialise(ASF_INIT_FIRST | PIPE_INIT_REAP);
                  // A child of the application's own, ended before the engine starts.
                  pid_t own = fork();
                  // _exit ends the forked copy without running the test program's exit handlers or
                  // flushing its inherited buffers. The status 7 cannot be confused with an
                  // ordinary success of 0.
                  if (own == 0)
                      _exit(7);
                  pipetest::pause(50);

                  pid_t engine = -1;
                  {
                      // The inner block ends the client's life before the wait below, so its
                      // release and the freeing of the association are already done by then.
                      PipeClient client("exit");
                      if (client.connect(enginePath()) != 0)
                          return std::string("no connection");
                      engine = client.engine;
                      // With -1 here the client's destructor skips reapWithin. Otherwise the
                      // fixture itself would collect the engine, and the test could not tell
                      // whether the driver did.
                      client.engine = -1;
                      std::string reply;
                      client.send("hello");
                      if (client.receive(reply) != -1 || client.st.asfcode != -25587)
                          return std::string("the engine did not end");
                  }
                  // A zombie keeps its /proc entry until it is collected, so the entry's
                  // disappearance proves the collection. The loop polls every 10 ms for about 10
                  // seconds at most.
                  for (int waited = 0; processExists(engine) && waited < 10000; waited += 10)
                      pipetest::pause(10);
                  std::string problems;
                  if (processExists(engine))
                      problems += "the ended engine was not collected; ";
                  int status = 0;
                  // Had the driver waited for just any child, this one would already be gone and
                  // waitpid would return -1 instead of its pid.
                  if (waitpid(own, &status, 0) != own || !WIFEXITED(status) || WEXITSTATUS(status) != 7)
                      problems += "the application's child lost its status; ";
                  return problems;
              }),
              "");
}

// Without the SIGCHLD handler, a release returns while its engine still works after the end of its
// input: the engine is neither waited for nor signalled, finishes its work, and is collected when it ends.
TEST(PipeSignals, ReleaseReturnsAtOnceAndTheEngineIsCollectedWhenItEnds)
{
    EXPECT_EQ(inSubprocess([] {
                  pid_t own = fork();
                  if (own == 0)
                      _exit(7);
                  pipetest::pause(50);
                  // mkdtemp writes the final name over the X characters, so this must be a
                  // writable array and not a pointer to a literal.
                  char dir[] = "/tmp/pipereleaseXXXXXX";
                  if (!mkdtemp(dir))
                      return std::string("no directory");
                  const std::string gate = std::string(dir) + "/gate";
                  // The variable is set before any engine starts, so that the engines can inherit
                  // it. The file it names does not exist yet.
                  setenv("TSN_PIPE_ENGINE_GATE", gate.c_str(), 1);
                  std::string problems;
                  std::vector<pid_t> engines;
                  // The position of "finish" matters: engines[1] below refers to it. It is
                  // released between two "echo" engines.
                  for (const char *mode : {"echo", "finish", "echo"}) {
                      PipeClient client(mode);
                      if (client.connect(enginePath()) != 0 || client.exchange("hello").empty())
                          return problems + mode + ": no connection";
                      engines.push_back(client.engine);
                      client.release(0);
                      // Clearing the pid keeps the destructor from waiting up to 10 seconds for
                      // the engine and then killing it, which would defeat the test.
                      client.engine = -1;
                  }
                  // The engine still works: the release neither waited for it nor stopped it.
                  if (!processExists(engines[1]))
                      problems += "the working engine did not outlive its release; ";
                  // The thread that collects it takes none of the application's signals.
                  const std::vector<unsigned long long> masks = otherThreadMasks();
                  // The masks were read while the gate file was still absent, since a thread that
                  // waits for the engine may be gone once the engine ends.
                  if (masks.empty())
                      problems += "no thread collects the working engine; ";
                  // Signal n is bit n - 1 of the mask: SIGTERM is 15, so its bit is 1 << 14, or
                  // 0x4000. A clear bit means that the thread could be chosen to handle a signal
                  // sent to the process.
                  for (int sig : {SIGINT, SIGTERM, SIGCHLD, SIGUSR1, SIGALRM, SIGPIPE})
                      for (unsigned long long mask : masks)
                          if ((mask & (1ULL << (sig - 1))) == 0)
                              problems += "a collecting thread takes signal " + std::to_string(sig) + "; ";
                  // Only the existence of the file counts, so it is created empty and closed at
                  // once.
                  FILE *open = fopen(gate.c_str(), "w");
                  if (open)
                      fclose(open);
                  const std::string done = gate + ".done";
                  struct stat sb;
                  for (int waited = 0; stat(done.c_str(), &sb) != 0 && waited < 20000; waited += 10)
                      pipetest::pause(10);
                  if (stat(done.c_str(), &sb) != 0)
                      problems += "the released engine could not finish its work; ";
                  for (pid_t engine : engines) {
                      for (int waited = 0; processExists(engine) && waited < 20000; waited += 10)
                          pipetest::pause(10);
                      if (processExists(engine)) {
                          problems += "a released engine was not collected; ";
                          // The failure is already recorded; the kill keeps a stuck engine from
                          // outliving the test.
                          kill(engine, SIGKILL);
                      }
                  }
                  int status = 0;
                  if (waitpid(own, &status, 0) != own || !WIFEXITED(status) || WEXITSTATUS(status) != 7)
                      problems += "the application's child lost its status; ";
                  // rmdir removes only an empty directory, so both files have to go first.
                  std::remove(done.c_str());
                  std::remove(gate.c_str());
                  rmdir(dir);
                  return problems;
              }),
              "");
}

}  // namespace
