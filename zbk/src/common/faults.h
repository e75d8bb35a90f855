// Fault injection for tests: ZBK_FAULTS holds comma-separated rules OP#K=STATE (the K-th
// operation of that kind fails) and OP~WORD=STATE (every operation of that kind whose statement
// text contains WORD fails). OP `any` counts every operation but ROLLBACK; the commit of CONNECT
// RESET (with a connection) counts as a `commit`. Test-only state KILL (for example `any#57=KILL`)
// announces the hit and then raises SIGKILL before the operation runs: the process dies with its
// unit of work open, as in a crash, so a test can show that each server file is left at its last
// commit.
// ZBK_TEST_PAUSE=RULE@FILE (a rule as above without its `=STATE`) pauses the process before the
// first operation the rule hits: it writes FILE (holding the process id) and waits until FILE.go
// exists, so that a test can act from outside at that moment (end the server's session, restart
// its cluster). Unset, it costs nothing either.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zbk::faults {

// Durable is the program's own durable point (zbk_make_durable, text "MAKE DURABLE server"): it
// has rules of its own and is not counted by `any`.
enum class Op { Connect, Prepare, Execute, Immediate, Open, Fetch, Close, Commit, Durable };

// Counts the operation and returns the state to fail it with, when a rule says so; the failure
// is announced on standard error ("zbk: fault injected: ..."). With ZBK_FAULTS unset this is a
// test of one flag.
std::optional<std::string> check(Op op, std::string_view text);

// Reads ZBK_FAULTS anew and restarts the counts (for tests that change it in-process).
void reload();

}  // namespace zbk::faults
