// migrate_cntl_srvr_tbls: MIGRATE of a subscriber. Everything is checked first (current
// tables, routing table, migration data, registrations and pruning control at the data
// servers); then each version-1 control server is migrated, and the routing table is retired
// into its backup.
#include <zbk/zbkapp.h>

#include "apply/apply_actions.h"
#include "apply/apply_tables.h"
#include "apply/apply_work.h"
#include "apply/subscriber_state.h"
#include "base/run_parms.h"
#include "db/db_helpers.h"
#include "migdb/migdb.h"
#include "msg/issue_msg.h"
#include "msg/msg_context.h"
#include "msg/msg_writer.h"
#include "msg/progress.h"

namespace {

constexpr int kSlotRoutingList = 1;
constexpr int kSlotDataServerList = 18;

server_list control_servers;
server_list data_servers;

// Every current subscription table must exist at the control server.
int check_current_tables() {
    for (const char* table : kCurrentApplyTables) {
        int type = catalog_type(table, catalog_ask::told);
        if (type < 0) return kControlServerFailed;  // the test itself failed
        if (type == 0) {
            snapshot_and_write(kMsgTableMissing);
            return kControlServerFailed;
        }
    }
    return 0;
}

// The control-server list from the routing table.
int read_control_servers() {
    v1_name routing;
    form_v1_name(routing, kRoutingTable);
    auto when_empty = [] {
        trace_printf("\n No control server names found in the routing table...");
    };
    if (read_routing_list(routing.c_str(), kSlotRoutingList, control_servers, when_empty,
                          "\n  Out of storage...!!!!") != 0)
        return kControlServerFailed;
    return 0;
}

// Every control server must have subscriptions of the subscriber in the migration data.
int check_migration_data() {
    if (connect_migdb() != 0) return kControlServerFailed;
    fixed_text<200> text;
    text.assign(" SELECT COUNT(*) FROM RZV.GLOBAL_REF_CNTL WHERE VERSION = ", version_no_text,
                " AND CNTL_SERVER = ?  AND SUBSCRIBER = ? ");
    for (int i = 0; i < control_servers.count && last_sql.rc == 0; ++i) {
        const char* cs = control_servers.names[i].c_str();
        int n = fetch_value(text.c_str(), cs, run_parms.subscriber.c_str());
        if (n < 0) return kControlServerFailed;
        if (n == 0) {
            connection.server_role.set("V1 control server");
            connection.target_server.set(cs);
            snapshot_and_write(kMsgNoSubscriptionsAtServer);
            return kControlServerFailed;
        }
    }
    return 0;
}

// The registrations and the pruning control at one data server. Clears `registrations_ok`
// when the server has no registration; kSubscriptionsFailed when it has no pruning-control table.
int check_data_server(const char* ds, int16_t& registrations_ok) {
    if (connect_if_needed(ds, "data server") != 0) return kControlServerFailed;
    table_name.set("RZV.QMXSNAP_REGISTER");
    int count = find_row_count("", "");
    if (count < 1 || object_exists == 0) {
        snapshot_and_write(kMsgDataServerNotMigrated);
        registrations_ok = 0;
    }
    int type = catalog_type("RZV.QMXSNAP_PRUNCNTL", catalog_ask::told);
    if (type < 0) return kControlServerFailed;
    if (type == 0) {
        snapshot_and_write(kMsgTableMissing);
        return kSubscriptionsFailed;
    }
    return 0;
}

// The data servers of one version-1 control server, each checked.
int check_data_servers_of(const char* cs, int16_t& registrations_ok) {
    if (connect_if_needed(cs, "V1 control server") != 0) return kControlServerFailed;
    v1_name ref_cntl;
    form_v1_name(ref_cntl, kRefCntlTable);
    table_name.set(ref_cntl);
    fixed_text<kTableNameWidth + 100> text;
    text.assign(" SELECT COUNT(DISTINCT DATA_SERVER) FROM ", ref_cntl, " WHERE RUNMODE <> 'EI' ");
    int count = fetch_value(text.c_str(), "", "");
    if (count < 0) return kControlServerFailed;
    if (count == 0) return 0;
    if (server_list_alloc(data_servers, count) != 0) {
        trace_printf("\n  Out of storage.........!!!!!!!!!");
        return kControlServerFailed;
    }
    prepare_string.text.assign(" SELECT DISTINCT DATA_SERVER FROM ", ref_cntl,
                               " WHERE RUNMODE <> 'EI' ");
    prepare_sync();
    if (read_server_names(kSlotDataServerList, data_servers, nullptr, 0) != 0)
        return kControlServerFailed;
    for (int i = 0; i < data_servers.count && last_sql.rc == 0; ++i) {
        if (data_servers.names[i].empty()) continue;
        int rc = check_data_server(data_servers.names[i].c_str(), registrations_ok);
        if (rc != 0) return rc;
    }
    return 0;
}

// Copies the routing table into its backup (made anew) and drops it.
int retire_routing_table() {
    if (connect_if_needed(run_parms.routing_srvr.c_str(), "routing server") != 0)
        return kControlServerFailed;
    v1_name routing, backup;
    form_v1_name(routing, kRoutingTable);
    form_v1_name(backup, kRoutingBackup);
    int type = catalog_type(backup.c_str(), catalog_ask::told);
    // A failed test must not count as a missing backup: the copy below would then add the
    // rows to those the backup holds already.
    if (type < 0) return kControlServerFailed;
    if (type != 0 && drop_table(backup.c_str()) != 0) return kControlServerFailed;
    fixed_text<kStmtRoom> text;
    text.assign(" CREATE TABLE ", backup, kRoutingColumns);
    if (manage_ddl(text.c_str()) != 0) return kControlServerFailed;
    text.assign(" INSERT INTO ", backup, " SELECT * FROM ", routing);
    if (manage_dml(text.c_str()) != 0) return kControlServerFailed;
    zbk_commit(&sqlca);
    if (sql_check("CM", sqlca, "00000", 1) != 0) return kControlServerFailed;
    // A routing table still in place beside its backup is not retired: the side has failed, and
    // the same command again copies it anew and drops it.
    if (drop_table(routing.c_str()) != 0) return kControlServerFailed;
    return 0;
}

// 1 when an earlier MIGRATE of this subscriber was completed: its routing table is retired into
// the backup and the apply qualifier's subscriptions are at the control server; 0 when not, -1
// when a look-up failed (reported). The last step of a MIGRATE drops the routing table, so its
// absence beside the backup means every step before it has been committed.
int completed_earlier() {
    if (connect_if_needed(run_parms.routing_srvr.c_str(), "routing server") != 0) return -1;
    v1_name routing, backup;
    form_v1_name(routing, kRoutingTable);
    form_v1_name(backup, kRoutingBackup);
    int type = catalog_type(routing.c_str());
    if (type != 0) return type < 0 ? -1 : 0;
    type = catalog_type(backup.c_str());
    if (type <= 0) return type < 0 ? -1 : 0;
    subscriber_tables t;
    if (read_subscriber_tables(t) != 0) return -1;
    return t.backup && t.set_table && t.subscription_rows > 0 ? 1 : 0;
}

}  // namespace

int migrate_cntl_srvr_tbls() {
    trace_printf("\nMIGRATE_CNTL_SRVR_TBLS");
    if (connect_if_needed(run_parms.cntl_srvr.c_str(), "V2 control server") != 0)
        return kControlServerFailed;
    int rc = check_current_tables();
    if (rc != 0) return rc;
    int done = completed_earlier();
    if (done < 0) return kControlServerFailed;
    if (done == 1) {
        tell_completed_earlier();
        return 0;
    }
    rc = read_control_servers();
    if (rc == 0) rc = check_migration_data();
    if (rc != 0) return rc;

    int16_t registrations_ok = 1;
    for (int i = 0; i < control_servers.count && last_sql.rc == 0; ++i) {
        rc = check_data_servers_of(control_servers.names[i].c_str(), registrations_ok);
        if (rc != 0) return rc;
    }
    // A walk that a reported failure ended early has not checked every server.
    if (last_sql.rc != 0 || registrations_ok == 0) return kControlServerFailed;

    // Nothing has been written so far.
    progress_list progress("control servers", control_servers.count);
    for (int i = 0; i < control_servers.count && last_sql.rc == 0; ++i) {
        progress.step(i);
        v1_control_server.set(control_servers.names[i]);
        if (migrate_ref_cntl_tbl() != 0) return kSubscriptionsFailed;
        if (connect_if_needed(v1_control_server.c_str(), "V1 control server") != 0)
            return kControlServerFailed;
        if (migrate_ref_cols_tbl() != 0) return kColumnMappingsFailed;
    }
    // Nor has such a walk migrated every control server: the routing table must stay.
    if (last_sql.rc != 0) return kControlServerFailed;
    return retire_routing_table();
}
