// Checked output to the report and trace files: every write, flush and close is tested, and the
// first failure of a file is told on the console with message 748 (the file and the system's
// reason). The run goes on; its exit code says that a run file is incomplete. What is written
// reaches the file at every flush: the trace is held in a buffer large enough for any text and
// handed over between texts only, so that a run killed at any point leaves whole lines.
#pragma once

#include <cstddef>
#include <cstdio>

#include "base/fixed_text.h"

// Exit code of a run whose start-up succeeded but whose report or trace is incomplete.
constexpr int kExitRunFileIncomplete = 8;

// The system's reason for a refused or failed file, shown by messages 748 and 749.
extern fixed_text<80> file_reason;

// The two run files, opened by the run at start-up; the trace writer writes to trace_file
// while trace_on.
extern FILE* report_file;
extern FILE* trace_file;
extern bool trace_on;

// Names the two run files for the failure message (set when they are opened).
void run_file_names(const char* report_name, const char* trace_name);
// The names given there (empty before), as message 708 shows them.
const char* report_file_name();
const char* trace_file_name();

// Writes n bytes to a run file. Nothing is written to a file that has failed before. Returns
// false when the file has failed, now or earlier.
bool run_file_write(FILE* f, const char* data, size_t n);
bool run_file_puts(FILE* f, const char* text);

// Gives the trace file the buffer that holds its texts between flushes (called once it is
// open, before the first write).
void run_file_buffer(FILE* f);
// Before a text of n bytes is written: when it would not fit beside what the buffer holds, what
// it holds goes to the file first, so that the file never ends inside a text.
void run_file_reserve(FILE* f, size_t n);
// Hands what the buffer holds to the file (checked).
void run_file_flush(FILE* f);

// Flushes and closes a run file (checked) and sets the pointer to null.
void run_file_close(FILE*& f);

// True when a write, flush or close of a run file failed in this run.
bool run_files_failed();
