// The exit code of a run whose start-up succeeded, from the run's outcome: one table of base
// codes by outcome, first match wins, and 8 added when a run file is incomplete.
#pragma once

// What the end of a run knows about how it went.
struct run_outcome {
    bool interrupted = false;           // a signal ended the work early
    bool side_failed = false;           // a named side ended Failure or Pending
    bool run_files_incomplete = false;  // the report or the trace lacks some of the run
};

constexpr int kExitSucceeded = 0;
constexpr int kExitSideFailed = 2;
constexpr int kExitInterrupted = 3;
constexpr int kExitStartupFailed = 4;

// The outcome of the run so far: whether a signal interrupted it, the side statuses and the
// run files' state.
run_outcome current_run_outcome();

// 0, 2 or 3 by the outcome, plus 8 (kExitRunFileIncomplete) when a run file is incomplete.
int exit_code_of(const run_outcome& o);
