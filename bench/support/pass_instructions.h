// pass_instructions.h: the instructions of each call of one function of a program, counted by valgrind's
// callgrind in a child: the program run again with the given arguments, the counts dumped before each call
// of the function, so that each dump but the first holds one call (and the few instructions of the
// caller's loop between two calls). The program calls the function once more after its last counted call,
// with nothing to do, to close that call's dump. (Dumping after each call, with collection only inside the
// function, would be exact, but callgrind 3.19 does not dump after calls while it toggles collection.)
// The machine has no hardware counters; callgrind's counts are also the same from run to run, where times
// move with the machine's load.
#ifndef TSN_BENCH_SUPPORT_PASS_INSTRUCTIONS_H
#define TSN_BENCH_SUPPORT_PASS_INSTRUCTIONS_H

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "child_number.h"

namespace tsnbench {

// The instruction count of each call of function (a callgrind function pattern, e.g. "*countedPass*") in
// the run of self with args but the closing one, in the order of the calls; empty when the child could not
// run or failed.
inline std::vector<double> instructionsOfCalls(const std::string &self, const std::vector<std::string> &args,
                                               const std::string &function)
{
    char folder[] = "/tmp/tsn-pass-instructions-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return {};
    const std::string prefix = std::string(folder) + "/counts";
    std::vector<std::string> command = {"valgrind",
                                        "-q",
                                        "--tool=callgrind",
                                        "--callgrind-out-file=" + prefix,
                                        "--dump-before=" + function,
                                        self};
    command.insert(command.end(), args.begin(), args.end());
    std::string output;
    rusage usage{};
    const bool ran = outputOfChild(command, &output, &usage);
    // callgrind numbers the dumps from 1 and writes the rest of the run to prefix itself; dump 1 holds
    // the run before the first call.
    std::vector<double> counts;
    for (int dump = 1;; ++dump) {
        const std::string file = prefix + "." + std::to_string(dump);
        std::ifstream in(file);
        if (!in)
            break;
        double total = -1;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("totals:", 0) == 0)
                total = std::atof(line.c_str() + 7);
        if (dump > 1)
            counts.push_back(total);
        std::remove(file.c_str());
    }
    std::remove(prefix.c_str());
    rmdir(folder);
    if (!ran)
        counts.clear();
    return counts;
}

} // namespace tsnbench

#endif // TSN_BENCH_SUPPORT_PASS_INSTRUCTIONS_H
