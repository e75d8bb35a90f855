// The end of a run: its summary line, and finish_run, which appends it to the report file and
// closes both run files.
#pragma once

#include <cstddef>
#include <ctime>

// The summary line of the run, with its line end, from the local time `t`.
void build_summary_line(const struct tm& t, char* out, size_t out_size);
// Appends the summary line to the report file, closes it, writes the closing message 708 to
// the trace and the console and closes the trace (checked writes).
void finish_run();
