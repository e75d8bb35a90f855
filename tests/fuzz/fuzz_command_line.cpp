// Fuzz target for parse_command_line: the input becomes an argument vector, the run state is
// reset, and the parser must return 0 or 4 without overrunning, crashing or leaking.
//
// Splitting: an input holding a NUL is cut at every NUL (so blanks and empty arguments can be
// expressed); any other input is cut at runs of blanks, as a shell would. Each argument gets a
// heap block of its exact size, so a read or write past its end is caught.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/run_parms.h"
#include "msg/issue_msg.h"
#include "msg/msg_context.h"
#include "run/command_line.h"
#include "run/startup.h"

namespace {

// Arguments after the program name; inputs with more are cut here.
constexpr size_t kMaxArgs = 40;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::vector<std::string> split(const char* data, size_t size) {
    std::vector<std::string> args;
    if (memchr(data, '\0', size) != nullptr) {
        size_t start = 0;
        for (size_t i = 0; i <= size && args.size() < kMaxArgs; ++i) {
            if (i == size || data[i] == '\0') {
                args.emplace_back(data + start, i - start);
                start = i + 1;
            }
        }
        return args;
    }
    size_t i = 0;
    while (i < size && args.size() < kMaxArgs) {
        while (i < size && is_blank(data[i])) ++i;
        size_t start = i;
        while (i < size && !is_blank(data[i])) ++i;
        if (i > start) args.emplace_back(data + start, i - start);
    }
    return args;
}

// The process-wide state a run of the parser reads or leaves behind.
void reset_state() {
    hand_down_msg_sources();
    run_parms = run_parms_t{};
    parm_text.clear();
    msg_context = msg_context_t{};
    current_msg = current_msg_t{};
}

bool all_digits(const char* s) {
    for (; *s != '\0'; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

// What an accepted command line always leaves in the run parameters.
void check_accepted() {
    const run_parms_t& p = run_parms;
    bool known = p.command == "MIGRATE" || p.command == "FALLBACK" || p.command == "CLEANUP";
    bool sides = !p.data_srvr.empty() ||
                 (!p.cntl_srvr.empty() && !p.routing_srvr.empty() && !p.subscriber.empty());
    if (!known || p.migdb_name.empty() || !sides || !all_digits(p.version_text.c_str())) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The parser's messages go to standard output; the fuzzer reports on standard error.
    if (freopen("/dev/null", "w", stdout) == nullptr) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args = split(reinterpret_cast<const char*>(data), size);

    std::vector<char*> argv;
    static char program[] = "rzvmig";
    argv.push_back(program);
    for (const std::string& a : args) {
        char* copy = static_cast<char*>(malloc(a.size() + 1));
        memcpy(copy, a.data(), a.size());
        copy[a.size()] = '\0';
        argv.push_back(copy);
    }
    argv.push_back(nullptr);

    reset_state();
    int rc = parse_command_line(static_cast<int>(argv.size() - 1), argv.data());
    if (rc != 0 && rc != 4) abort();
    if (rc == 0) check_accepted();

    run_argc = 0;
    run_argv = nullptr;
    for (size_t i = 1; i + 1 < argv.size(); ++i) free(argv[i]);
    return 0;
}
