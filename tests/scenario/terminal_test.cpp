// What a terminal shows of a run: a status line on standard error while the run works through
// its lists, cleared before every message so that each message stays a whole line; and
// nothing of it when standard error is not a terminal.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "capture_fixtures.h"
#include "harness.h"

using namespace scenario;

namespace {

constexpr const char* kClear = "\r\033[K";

struct TerminalRun {
    int exit_code = -1;
    std::string screen;  // every byte the terminal received
};

// Runs rzvmig in the instance's run directory with standard input, output and error on a new
// pseudo-terminal of 120 columns, and collects what the terminal received.
TerminalRun run_on_terminal(const Instance& inst, const std::vector<std::string>& args) {
    TerminalRun r;
    std::vector<std::string> argv_text = {rzvmig_path()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string dir = inst.dir().string();
    const std::string instance = (inst.dir() / "zbk").string();

    struct winsize ws = {};
    ws.ws_col = 120;
    ws.ws_row = 40;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) return r;
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        setenv("TZ", "UTC", 1);
        setenv("ZBK_INSTANCE", instance.c_str(), 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    char buf[4096];
    for (;;) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) {
            r.screen.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;  // EIO once the child has closed the terminal
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

bool is_stamp_at(const std::string& s, size_t at) {
    return at + 20 <= s.size() && s[at + 4] == '-' && s[at + 10] == '-' && s[at + 13] == ':' &&
           s[at + 19] == ' ' && s.compare(at + 20, 4, "RZV2") == 0;
}

}  // namespace

TEST(Terminal, TheStatusLineShowsTheListsAndMessagesStayWholeLines) {
    Instance inst;
    standard_capture_setup(inst, "host");
    TerminalRun t = run_on_terminal(inst, {"MIGRATE", "D=MIG", "S=SRV1"});
    ASSERT_EQ(t.exit_code, 0) << t.screen;

    // The status line: the step, how many of how many, the percentage, the time left.
    EXPECT_NE(t.screen.find(std::string(kClear) + "MIGRATE: registrations 0 of 5 (0%), "),
              std::string::npos)
        << t.screen;
    EXPECT_NE(t.screen.find(std::string(kClear) + "MIGRATE: pruning-control tables 0 of 5 (0%)"),
              std::string::npos)
        << t.screen;

    // Every message begins a line (at the start, after a line end, or right after the status
    // line was cleared) and runs to its line end with no status text inside it.
    int messages = 0;
    for (size_t at = 0; at < t.screen.size(); ++at) {
        if (!is_stamp_at(t.screen, at)) continue;
        ++messages;
        const bool line_start = at == 0 || t.screen[at - 1] == '\n' ||
                                (at >= 4 && t.screen.compare(at - 4, 4, kClear) == 0);
        EXPECT_TRUE(line_start) << t.screen.substr(at >= 60 ? at - 60 : 0, 140);
        size_t end = t.screen.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        std::string line = t.screen.substr(at, end - at);
        EXPECT_EQ(line.find_first_of("\r\033"), std::string::npos) << line;
    }
    EXPECT_GT(messages, 20);

    // The line is cleared at the end: the last message (708) is the last thing shown.
    size_t closing = t.screen.rfind("RZV2708I: ");
    ASSERT_NE(closing, std::string::npos) << t.screen;
    EXPECT_EQ(t.screen.find('\033', closing), std::string::npos) << t.screen.substr(closing);
    EXPECT_EQ(t.screen.substr(t.screen.size() - 2), "\r\n");
}

TEST(Terminal, NoStatusLineWhenStandardErrorIsAPipe) {
    Instance inst;
    standard_capture_setup(inst, "host");
    RunResult r = inst.rzvmig({"MIGRATE", "D=MIG", "S=SRV1"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.err, "");
    // Standard output holds the stamped messages and nothing else.
    size_t lines = 0;
    for (size_t at = 0; at < r.out.size(); at = r.out.find('\n', at) + 1) {
        ++lines;
        EXPECT_TRUE(is_stamp_at(r.out, at)) << r.out.substr(at, r.out.find('\n', at) - at);
        if (r.out.find('\n', at) == std::string::npos) break;
    }
    EXPECT_EQ(lines, r.messages().size() + 1);  // the closing message too
    EXPECT_EQ(r.out.find('\033'), std::string::npos);
}
