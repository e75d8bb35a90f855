// The subscriber's tables read without changing anything: quiet existence tests at the
// control server and the routing server, and message 720 for a side an earlier run completed.
#include "apply/subscriber_state.h"

#include "apply/apply_tables.h"
#include "apply/apply_work.h"
#include "base/run_parms.h"
#include "db/db_helpers.h"
#include "migdb/work_lists.h"
#include "msg/msg_writer.h"

int object_present(const char* name) {
    int rc = find_object_type(name);
    if (rc == 0) return 1;
    if (rc == kObjectNotInCatalog) return 0;
    return -1;
}

int read_subscriber_tables(subscriber_tables& t) {
    t = subscriber_tables{};
    if (connect_if_needed(run_parms.cntl_srvr.c_str(), "V2 control server") != 0) return -1;
    for (int i = 0; i < kRemovedByFallbackCount; ++i) {
        const char* table = kRemovedByFallback[i];
        int p = object_present(table);
        if (p < 0) return -1;
        t.removable += p;
        if (i == 0) t.set_table = p == 1;
        if (p == 0 || i == kRemovedByFallbackCount - 1) continue;
        // Every table but the event table holds the apply qualifier's rows.
        table_name.set(table);
        int rows = find_row_count(" WHERE APPLY_QUAL = ?", apply_qual.c_str());
        if (rows < 0) return -1;
        t.subscription_rows += rows;
    }
    int p = object_present(kApplyTrail);
    if (p < 0) return -1;
    t.trail = p == 1;

    if (connect_if_needed(run_parms.routing_srvr.c_str(), "routing server") != 0) return -1;
    v1_name routing, backup;
    form_v1_name(routing, kRoutingTable);
    form_v1_name(backup, kRoutingBackup);
    p = object_present(routing.c_str());
    if (p < 0) return -1;
    t.routing = p == 1;
    p = object_present(backup.c_str());
    if (p < 0) return -1;
    t.backup = p == 1;
    return 0;
}

void tell_completed_earlier() {
    connection.server_role.set("subscriber");
    snapshot_and_write(kMsgSideCompletedEarlier);
}
