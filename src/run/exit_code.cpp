// exit_code_of and current_run_outcome: the run's outcome record and its exit code.
#include "run/exit_code.h"

#include "db/interruption.h"
#include "msg/run_file_io.h"
#include "run/dispatch.h"

namespace {

// Base codes, most telling first; a run that matches none exits with kExitSucceeded.
struct base_code_row {
    bool run_outcome::*when;
    int code;
};
constexpr base_code_row kBaseCodes[] = {
    {&run_outcome::interrupted, kExitInterrupted},
    {&run_outcome::side_failed, kExitSideFailed},
};

bool failed_status(const side_outcome& s) {
    return s.status == "Failure  " || s.status == "Pending  ";
}

}  // namespace

run_outcome current_run_outcome() {
    run_outcome o;
    o.interrupted = run_interrupted();
    o.side_failed = failed_status(side_outcomes[SIDE_DATA_SERVER]) ||
                    failed_status(side_outcomes[SIDE_SUBSCRIBER]);
    o.run_files_incomplete = run_files_failed();
    return o;
}

int exit_code_of(const run_outcome& o) {
    int code = kExitSucceeded;
    for (const base_code_row& row : kBaseCodes) {
        if (o.*row.when) {
            code = row.code;
            break;
        }
    }
    if (o.run_files_incomplete) code += kExitRunFileIncomplete;
    return code;
}
