// The dispatch table: for each command, its sections in running order and their actions.
// MIGRATE: data server, then subscriber (only after a data-server success); FALLBACK:
// subscriber, then data server (only after a subscriber success); CLEANUP: data server, then
// subscriber whatever the first result. A section is listed once its actions exist.
#include "run/dispatch.h"

#include <iterator>

#include "apply/apply_actions.h"
#include "capture/capture_actions.h"
#include "cleanup/cleanup_actions.h"

const command_def dispatch_table[] = {
    {"MIGRATE",
     2,
     {{SIDE_DATA_SERVER,
       false,
       6,
       {migrate_critsec_tbl, migrate_warm_start_tbl, migrate_ccpparms_tbl, migrate_uow_tb,
        migrate_cd_cntl_tbl, migrate_pruncntl_tbl}},
      {SIDE_SUBSCRIBER, true, 1, {migrate_cntl_srvr_tbls}}}},
    {"FALLBACK",
     2,
     {{SIDE_SUBSCRIBER, false, 1, {fallback_ref_cntl_tbl}},
      {SIDE_DATA_SERVER, true, 2, {fallback_pruncntl_tbl, fallback_cd_cntl_tbl}}}},
    {"CLEANUP",
     2,
     {{SIDE_DATA_SERVER, false, 1, {cleanup_data_srvr_tbls}},
      {SIDE_SUBSCRIBER, false, 1, {cleanup_cntl_srvr_tbls}}}},
};

const int dispatch_count = std::size(dispatch_table);
