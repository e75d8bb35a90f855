// cleanup_cntl_srvr_tbls: CLEANUP of a subscriber. The version-1 control servers are read
// from the routing backup that MIGRATE left at the routing server; at each of them the
// subscriber's version-1 tables are dropped, and last the routing backup itself. Every drop
// commits at once. Without a routing backup, a subscriber that an earlier CLEANUP completed is
// told so and nothing is changed.
#include <zbk/zbkapp.h>

#include <new>

#include "apply/apply_tables.h"
#include "apply/subscriber_state.h"
#include "base/run_parms.h"
#include "cleanup/cleanup_actions.h"
#include "db/db_helpers.h"
#include "db/db_session.h"
#include "db/sql_ident.h"
#include "migdb/work_lists.h"
#include "msg/issue_msg.h"
#include "msg/msg_context.h"
#include "msg/msg_writer.h"
#include "msg/progress.h"

namespace {

constexpr int kFailed = kControlServerCleanupFailed;
constexpr int kSlotControlServers = 1;
// The subscriber's version-1 tables at each control server, in the order they are dropped.
constexpr const char* kV1Tables[] = {kRefCntlTable, kRefColsTable, kTrailTable};

// The control-server list: one trimmed CNTL_SERVER per row of the routing backup.
fixed_text<18>* control_servers = nullptr;

// table_name becomes subscriber "." table, each part spliced as an identifier.
void set_subscriber_table(const char* table) {
    table_name.clear();
    append_owner_table(table_name.s, sizeof table_name.s, run_parms.subscriber.c_str(), table);
}

int connect_if_needed(const char* server, const char* role) {
    if (connection.current_server == server) return 0;
    connection.target_server.set(server);
    return connect_server_1(role);
}

// Drops the subscriber's table when it is there, then message 706: 0, or 4. A failed
// existence test fails too: the table may still be there, and the routing backup that lists
// its server must not go.
int drop_subscriber_table(const char* table) {
    set_subscriber_table(table);
    int type = catalog_type(table_name.c_str(), catalog_ask::told);
    if (type < 0) return 4;
    if (type > 0 && drop_table(table_name.c_str()) != 0) return 4;
    snapshot_and_write(kMsgTableEnded);
    return 0;
}

// Reads `count` control servers from the routing backup named in table_name: 0, or 4.
int read_control_servers(int count) {
    delete[] control_servers;
    control_servers = new (std::nothrow) fixed_text<18>[count];
    if (control_servers == nullptr) {
        trace_printf("\n  Out of storage........!!!!!!");
        return 4;
    }
    prepare_string.text.set(" SELECT DISTINCT CNTL_SERVER FROM ");
    append_object_name(prepare_string.text, table_name.c_str());
    prepare_sync();
    if (prepare_traced(kSlotControlServers) != 0) return 4;
    if (open_cursor(kSlotControlServers, nullptr, 0) != 0) return 4;
    // As many fetches as rows were counted: a server named twice leaves one fetch without a
    // row, which fails here.
    for (int i = 0; i < count && last_sql.rc == 0; ++i) {
        fixed_text<18> name;
        zbk_value out = char_value(name);
        if (fetch_row(kSlotControlServers, &out, 1) != 0) return 4;
        control_servers[i].set(trim(name.c_str()));
    }
    if (close_cursor(kSlotControlServers) != 0) return 4;
    return 0;
}

// Whether an earlier CLEANUP completed, judged when the routing backup is missing: MIGRATE
// retired the routing table, and the version-1 tables are gone from every control server of
// the migration data, while the current subscription tables are in place. 1 yes, 0 no, -1 a
// look-up or a connect failed (reported). Ends at the last server it looked at.
int completed_earlier() {
    v1_name routing;
    form_v1_name(routing, kRoutingTable);
    int type = catalog_type(routing.c_str());
    if (type != 0) return type < 0 ? -1 : 0;
    for (int i = 0; i < ref_cntl_count; ++i) {
        const fixed_text<18>& cs = ref_cntl_list[i].cntl_server;
        bool seen = false;
        for (int j = 0; j < i && !seen; ++j) seen = ref_cntl_list[j].cntl_server == cs;
        if (seen) continue;
        if (connect_if_needed(cs.c_str(), "V1 control server") != 0) return -1;
        for (const char* table : kV1Tables) {
            v1_name name;
            form_v1_name(name, table);
            if ((type = catalog_type(name.c_str())) != 0) return type < 0 ? -1 : 0;
        }
    }
    if (connect_if_needed(run_parms.cntl_srvr.c_str(), "V2 control server") != 0) return -1;
    for (const char* table : kCurrentApplyTables)
        if ((type = catalog_type(table)) <= 0) return type < 0 ? -1 : 0;
    return 1;
}

}  // namespace

int cleanup_cntl_srvr_tbls() {
    trace_printf("\nCLEANUP_CNTL_SRVR_TBLS");
    const char* routing = run_parms.routing_srvr.c_str();
    if (connect_if_needed(routing, "routing server") != 0) return kFailed;

    set_subscriber_table(kRoutingBackup);
    int backup = catalog_type(table_name.c_str());
    if (backup < 0) return kFailed;
    if (backup == 0) {
        int done = completed_earlier();
        if (done < 0) return kFailed;
        if (done == 1) {
            tell_completed_earlier();
            return 0;
        }
        set_subscriber_table(kRoutingBackup);
        snapshot_and_write(kMsgTableMissing);
        return kFailed;
    }
    int count = find_row_count("", "");
    if (count < 0 || object_exists == 0) return kFailed;
    // An empty routing backup names no control server: nothing is dropped, not even it.
    if (count == 0) return 0;
    if (read_control_servers(count) != 0) return kFailed;

    progress_list progress("control servers", count);
    for (int i = 0; i < count && last_sql.rc == 0; ++i) {
        progress.step(i);
        if (connect_if_needed(control_servers[i].c_str(), "V1 control server") != 0) return kFailed;
        for (const char* table : kV1Tables)
            if (drop_subscriber_table(table) != 0) return kFailed;
    }

    if (connect_if_needed(routing, "routing server") != 0) return kFailed;
    if (drop_subscriber_table(kRoutingBackup) != 0) return kFailed;
    return 0;
}
