// finish_run: the summary line appended to the report, the report closed, then the closing
// message 708 (the outcome of each side, the names of both run files) as the last line of the
// trace and of the console, and the trace closed.
#include <ctime>

#include "msg/issue_msg.h"
#include "msg/msg_context.h"
#include "msg/msg_writer.h"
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
    msg_snapshot();
    issue_msg(kMsgRunEnded);
    write_closing_msg_line();
}
