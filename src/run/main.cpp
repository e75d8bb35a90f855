// Program entry: hands the message sources down, loads the message catalog, runs the start-up steps
// in order (the run lock right after the command line; any failure ends the run with exit code 4),
// runs the command's sections, appends the summary line and exits with the code of the run's
// outcome (run/exit_code.h; a rehearsal's incomplete change file counts as an incomplete run
// file). A rehearsal (--rehearse) is the same run inside the runtime's rehearsal, ended before
// the summary line or after a failed start-up step. Once the run files are open, SIGINT, SIGTERM
// and SIGHUP interrupt the run: also one stopped in its start-up then writes its summary line
// (its sides `Pending`).
#include "db/interruption.h"
#include "migdb/migdb.h"
#include "msg/msg_catalog.h"
#include "msg/run_file_io.h"
#include "run/command_line.h"
#include "run/dispatch.h"
#include "run/exit_code.h"
#include "run/rehearsal.h"
#include "run/run_files.h"
#include "run/run_lock.h"
#include "run/signals.h"
#include "run/startup.h"
#include "run/summary_line.h"

namespace {

// The run after the command line and the run lock; its exit code.
int finish(int rehearsal) {
    finish_run();
    run_outcome outcome = current_run_outcome();
    if (rehearsal != 0) outcome.run_files_incomplete = true;  // the change file is incomplete
    return exit_code_of(outcome);
}

int run() {
    if (open_run_files() != 0) return 4;
    catch_interruptions();
    if (migration_init() != 0 || check_migdb() != 0) {
        if (!run_interrupted() && !stop_for_interruption()) return 4;
        pend_named_sides();
        return finish(end_rehearsal());
    }
    if (!sections_available(dispatch_table, dispatch_count)) return 4;
    run_sections(dispatch_table, dispatch_count);
    return finish(end_rehearsal());
}

}  // namespace

int main(int argc, char** argv) {
    hand_down_msg_sources();
    // --version or --help (-h) alone: print and exit 0; the version needs no catalog.
    standalone_option option = find_standalone_option(argc, argv);
    if (option == OPTION_VERSION) {
        write_version();
        return 0;
    }
    msg_catalog_load();
    if (option == OPTION_HELP) {
        write_usage();
        return 0;
    }
    if (parse_command_line(argc, argv) != 0) return 4;
    if (take_run_lock() != 0) return 4;
    if (begin_rehearsal() != 0) return 4;
    int rc = run();
    end_rehearsal();
    return rc;
}
