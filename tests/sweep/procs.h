// The real programs as the sweep runs them, from its worker threads (tests/support's process
// helper): the child gets this process's environment less ZBK_FAULTS, plus `env` (which may set
// ZBK_FAULTS again), and works in `cwd`.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "test_process.h"

namespace sweep {

using Proc = test_process::Result;

test_process::Spec proc_spec(const std::string& program, const std::vector<std::string>& args,
                             const std::filesystem::path& cwd,
                             const std::map<std::string, std::string>& env = {});

// Runs the program to its end, its standard output and error caught.
Proc run(const std::string& program, const std::vector<std::string>& args,
         const std::filesystem::path& cwd, const std::map<std::string, std::string>& env = {});

}  // namespace sweep
