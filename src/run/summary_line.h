// The end of a run: its summary line, and finish_run, which appends it to the report file and
// closes both run files.
#pragma once

#include <cstddef>
#include <ctime>

// The summary line of the run, with its line end, from the local time `t`.
void build_summary_line(const struct tm& t, char* out, size_t out_size);
// Appends the summary line to the report file and closes both run files (checked writes).
void finish_run();

// Exit code of an interrupted run.
constexpr int kExitInterrupted = 3;
// The exit code of a run whose start-up passed: 0, 3 when it was interrupted, and 8 more when
// the report or the trace is incomplete.
int run_exit_code();
