// The dispatch table: for each command, its sections in running order and their actions.
// MIGRATE: data server, then subscriber (only after a data-server success); FALLBACK:
// subscriber, then data server (only after a subscriber success); CLEANUP: data server, then
// subscriber whatever the first result. A section is listed once its actions exist.
#include "run/dispatch.h"

#include "capture/capture_actions.h"

const command_def dispatch_table[] = {
    {"MIGRATE",
     1,
     {{SIDE_DATA_SERVER,
       false,
       6,
       {migrate_critsec_tbl, migrate_warm_start_tbl, migrate_ccpparms_tbl, migrate_uow_tb,
        migrate_cd_cntl_tbl, migrate_pruncntl_tbl}}}},
    {"FALLBACK", 0, {}},
    {"CLEANUP", 0, {}},
};

const int dispatch_count = sizeof dispatch_table / sizeof dispatch_table[0];
