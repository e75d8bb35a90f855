// The subscriber's tables read without changing anything (quiet catalog look-ups) at the
// control server and the routing server, and message 720 for a side an earlier run completed.
#include "apply/subscriber_state.h"

#include <iterator>

#include "apply/apply_tables.h"
#include "apply/apply_work.h"
#include "base/run_parms.h"
#include "db/db_helpers.h"
#include "migdb/work_lists.h"
#include "msg/msg_writer.h"

int read_subscriber_tables(subscriber_tables& t) {
    t = subscriber_tables{};
    if (connect_if_needed(run_parms.cntl_srvr.c_str(), "V2 control server") != 0) return -1;
    for (size_t i = 0; i < std::size(kRemovedByFallback); ++i) {
        const char* table = kRemovedByFallback[i];
        int type = catalog_type(table);
        if (type < 0) return -1;
        t.removable += type > 0;
        if (i == 0) t.set_table = type > 0;
        if (type == 0 || i == std::size(kRemovedByFallback) - 1) continue;
        // Every table but the event table holds the apply qualifier's rows.
        table_name.set(table);
        int rows = find_row_count(" WHERE APPLY_QUAL = ?", apply_qual.c_str());
        if (rows < 0) return -1;
        t.subscription_rows += rows;
    }
    int type = catalog_type(kApplyTrail);
    if (type < 0) return -1;
    t.trail = type > 0;

    if (connect_if_needed(run_parms.routing_srvr.c_str(), "routing server") != 0) return -1;
    v1_name routing, backup;
    form_v1_name(routing, kRoutingTable);
    form_v1_name(backup, kRoutingBackup);
    type = catalog_type(routing.c_str());
    if (type < 0) return -1;
    t.routing = type > 0;
    type = catalog_type(backup.c_str());
    if (type < 0) return -1;
    t.backup = type > 0;
    return 0;
}

void tell_completed_earlier() {
    connection.server_role.set("subscriber");
    snapshot_and_write(kMsgSideCompletedEarlier);
}
