// cleanup_cntl_srvr_tbls: CLEANUP of a subscriber. The version-1 control servers are read
// from the routing backup that MIGRATE left at the routing server; at each of them the
// subscriber's version-1 tables are dropped, and last the routing backup itself. Every drop
// commits at once.
#include <zbk/zbkapp.h>

#include <new>

#include "cleanup/cleanup_actions.h"
#include "db/db_helpers.h"
#include "db/db_session.h"
#include "db/sql_ident.h"
#include "msg/issue_msg.h"
#include "msg/msg_context.h"
#include "run/msg_writer.h"
#include "run/run_parms.h"

namespace {

constexpr int kFailed = -1160;
constexpr int kSlotControlServers = 1;
constexpr const char* kRoutingBackup = "QMXSNAP_ROUTING1";
// The subscriber's version-1 tables at each control server, in the order they are dropped.
constexpr const char* kV1Tables[] = {"QMXSNAP_REF_CNTL", "QMXSNAP_REF_COLS", "QMXSNAP_TRAIL"};

// The control-server list: one trimmed CNTL_SERVER per row of the routing backup.
fixed_text<18>* control_servers = nullptr;


// table_name becomes subscriber "." table, each part spliced as an identifier.
void set_subscriber_table(const char* table) {
    table_name.clear();
    append_owner_table(table_name.s, sizeof table_name.s, run_parms.subscriber.c_str(), table);
}

int connect_if_needed(const char* server, const char* role) {
    if (current_server == server) return 0;
    target_server.set(server);
    return connect_server_1(role);
}

// Drops the subscriber's table when it is there, then message 706: 0, or 4.
int drop_subscriber_table(const char* table) {
    set_subscriber_table(table);
    check_object();
    if (object_exists == 1 && drop_table(table_name.c_str()) != 0) return 4;
    snapshot_and_write(706);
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
    zbk_open(&sqlca, kSlotControlServers, nullptr, 0);
    if (sql_check("OP", sqlca, "00000", 1) != 0) return 4;
    // As many fetches as rows were counted: a server named twice leaves one fetch without a
    // row, which fails here.
    for (int i = 0; i < count && sql_rc == 0; ++i) {
        fixed_text<18> name;
        zbk_value out = {ZBK_CHAR, sizeof name.s, name.s, nullptr};
        zbk_fetch(&sqlca, kSlotControlServers, &out, 1);
        if (sql_check("FH", sqlca, "00000", 1) != 0) return 4;
        control_servers[i].set(trim(name.c_str()));
    }
    zbk_close(&sqlca, kSlotControlServers);
    if (sql_check("CL", sqlca, "00000", 1) != 0) return 4;
    return 0;
}

} // namespace

int cleanup_cntl_srvr_tbls() {
    trace_printf("\nCLEANUP_CNTL_SRVR_TBLS");
    const char* routing = run_parms.routing_srvr.c_str();
    if (connect_if_needed(routing, "routing server") != 0) return kFailed;

    set_subscriber_table(kRoutingBackup);
    int count = find_row_count("", "");
    if (count < 0 || object_exists == 0) return kFailed;
    // An empty routing backup names no control server: nothing is dropped, not even it.
    if (count == 0) return 0;
    if (read_control_servers(count) != 0) return kFailed;

    for (int i = 0; i < count && sql_rc == 0; ++i) {
        if (connect_if_needed(control_servers[i].c_str(), "V1 control server") != 0) return kFailed;
        for (const char* table : kV1Tables)
            if (drop_subscriber_table(table) != 0) return kFailed;
    }

    if (connect_if_needed(routing, "routing server") != 0) return kFailed;
    if (drop_subscriber_table(kRoutingBackup) != 0) return kFailed;
    return 0;
}
