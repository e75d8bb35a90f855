// Child processes for the sweep: the process helper with the sweep's environment rule.
#include "procs.h"

namespace sweep {

test_process::Spec proc_spec(const std::string& program, const std::vector<std::string>& args,
                             const std::filesystem::path& cwd,
                             const std::map<std::string, std::string>& env) {
    test_process::Spec s;
    s.program = program;
    s.args = args;
    s.cwd = cwd;
    s.env = env;
    s.unset = {"ZBK_FAULTS"};
    return s;
}

Proc run(const std::string& program, const std::vector<std::string>& args,
         const std::filesystem::path& cwd, const std::map<std::string, std::string>& env) {
    return test_process::run(proc_spec(program, args, cwd, env));
}

}  // namespace sweep
