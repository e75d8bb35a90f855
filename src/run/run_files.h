// The report and trace files: their names, banners, and open_run_files.
#pragma once

#include <cstdio>
#include <ctime>

#include "base/fixed_text.h"
#include "msg/run_file_io.h"

constexpr size_t kBannerWidth = 79;
constexpr size_t kDashWidth = 129;

extern fixed_text<79> run_file_base;  // <command>_<YYYYMMDD>_<HHMM>

// "Jul 03 2001 14:05:00": month, day, year and time of a local time (20 characters).
void build_date_text(const struct tm& t, char out[21]);
// <command>_<YYYYMMDD>_<HHMM>.
void build_run_file_base(const char* command, const struct tm& t, fixed_text<79>& out);
// One banner line of 79 characters and a line end: the text centred between two stars.
void build_centred_line(const char* text, char out[kBannerWidth + 2]);

// Opens a run file without following a link at its name and without waiting on a FIFO; what
// is opened must be a regular file. `flags` adds O_APPEND or nothing; `created` tells whether
// the file was made by this call. Returns null (errno set) otherwise.
FILE* open_regular(const char* name, int flags, bool& created);

// Opens (creating with a banner when new) the report file and creates the trace file with its
// banner and messages 756 and 757. Returns 0, or 4 after message 734.
int open_run_files();
