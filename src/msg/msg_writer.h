// The two writers: write_msg_line for the current message (console and trace file) and
// trace_printf for trace lines.
#pragma once

#include <ctime>

#include "msg/msg_names.h"

// Pieces in which a trace text goes to the trace file.
constexpr size_t kTracePiece = 130;

// Stamp of a message line, "YYYY-MM-DD-HH:MM:SS " (20 characters), from a local time.
void build_stamp(const struct tm& t, char out[21]);

// Writes the current message: usage lines without stamp or identifier; every other message
// stamped on standard output and, unless it is a message of the command line or of opening
// files, on a line of its own in the trace file.
void write_msg_line();

// Writes the current message as the last line of the run: to the trace file, which is then
// closed, and only then to the console, so that a failure of the trace's last write or close
// (message 748) is told before it and the message stays the run's last console line.
void write_closing_msg_line();

// Issues message `number` with the context of the last snapshot and writes it.
void issue_and_write(int number);
// Takes a snapshot of the context first, then issues and writes message `number`.
void snapshot_and_write(int number);

// Formats a trace text and appends it to the trace file when tracing is on.
void trace_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
