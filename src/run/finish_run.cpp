// finish_run: the summary line appended to the report, then both run files closed; and the
// exit code of the run.
#include <ctime>

#include "db/interruption.h"
#include "msg/run_file_io.h"
#include "run/summary_line.h"

void finish_run() {
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    char line[1024];
    build_summary_line(t, line, sizeof line);
    run_file_puts(report_file, line);
    run_file_close(report_file);
    run_file_close(trace_file);
}

int run_exit_code() {
    int code = run_interrupted() ? kExitInterrupted : 0;
    if (run_files_failed()) code += kExitRunFileIncomplete;
    return code;
}
