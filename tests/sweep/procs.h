// Running the real programs from the sweep's worker threads: fork and exec with a working folder,
// extra environment values and standard output and error caught in files.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace sweep {

struct Proc {
    int exit_code = -1;  // -1 when killed by a signal
    int signal = 0;      // the signal that ended the process, 0 when it exited
    std::string out;
    std::string err;
};

// Runs `program args...` in `cwd`. The child gets this process's environment less ZBK_FAULTS,
// plus `env` (which may set ZBK_FAULTS again). Output goes through files in `cwd`
// (".proc.out", ".proc.err"), which are read back and removed. Safe to call from several threads.
Proc run(const std::string& program, const std::vector<std::string>& args,
         const std::filesystem::path& cwd, const std::map<std::string, std::string>& env = {});

}  // namespace sweep
