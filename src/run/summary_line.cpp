// build_summary_line: the line that closes a run's report, with the status of each side.
#include "run/summary_line.h"

#include <cstdio>

#include "base/fixed_text.h"
#include "base/run_parms.h"
#include "run/dispatch.h"

namespace {

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

// The line is a time stamp, three padded columns and the arguments from index 2 on, each followed
// by a blank.
void build_summary_line(const struct tm& t, char* out, size_t out_size) {
    char head[64];
    // The remainders keep each number within its width: 3 July 2001, 14:05:00 gives "Jul 03 2001
    // 14:05:00" and four blanks, 24 characters.
    snprintf(head, sizeof head, "%s %02d %04d %02d:%02d:%02d    ", kMonths[t.tm_mon % 12],
             t.tm_mday % 100, (t.tm_year + 1900) % 10000, t.tm_hour % 100, t.tm_min % 100,
             t.tm_sec % 100);
    char statuses[128];
    // The widths pad but do not cut: the statuses start at offsets 10 and 26 unless an earlier
    // text is longer.
    snprintf(statuses, sizeof statuses, "%-10s%-16s%-19s", run_parms.command.c_str(),
             side_outcomes[SIDE_DATA_SERVER].status.c_str(),
             side_outcomes[SIDE_SUBSCRIBER].status.c_str());
    out[0] = '\0';
    text_append(out, out_size, head);
    text_append(out, out_size, statuses);
    for (int i = 2; i < run_argc; ++i) {
        text_append(out, out_size, run_argv[i]);
        text_append(out, out_size, " ");
    }
    text_append(out, out_size, "\n");
}
