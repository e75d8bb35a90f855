// Stand-in for the migration-database check until src/migdb provides check_migdb (delete this
// file then). Without the check no run may go on to its sections: it ends the run with 4.
#include "run/msg_writer.h"
#include "run/startup.h"

int check_migdb() {
    trace_printf("\n  The migration-database check is not available in this build.");
    return 4;
}
