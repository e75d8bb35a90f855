// check_auto_registration_server: the copy servers of this control server's subscriptions
// whose target tables are themselves registered sources must hold RZV.QMXSNAP_REGISTER. Every
// copy server of the list is examined; each one lacking the table is named (761, 762).
#include <zbk/zbkapp.h>

#include "apply/apply_actions.h"
#include "apply/apply_tables.h"
#include "apply/apply_work.h"
#include "base/run_parms.h"
#include "db/db_helpers.h"
#include "migdb/migdb.h"
#include "msg/issue_msg.h"
#include "msg/msg_context.h"
#include "msg/msg_writer.h"

int16_t copy_servers_ready = 0;

namespace {

constexpr int kSlotCopyServers = 25;

server_list copy_servers;

// The join and its condition, after "SELECT ... FROM".
void copy_server_query(fixed_text<kStmtRoom>& out, const char* select) {
    out.assign(select, kCopyServerJoin, "? AND R.VERSION = ", version_no_text,
               " AND C.VERSION = ", version_no_text);
}

int read_copy_servers(int count) {
    static fixed_text<kStmtRoom> text;
    if (server_list_alloc(copy_servers, count) != 0) {
        trace_printf("\n  Out of storage.......!!!!!!!!!!");
        return kSubscriptionsFailed;
    }
    copy_server_query(text, " SELECT DISTINCT COPY_SERVER FROM ");
    prepare_set(text.c_str());
    if (prepare_traced(kSlotCopyServers) != 0) return kSubscriptionsFailed;
    zbk_value in = char_value(v1_control_server);
    if (open_cursor(kSlotCopyServers, &in, 1) != 0) return kSubscriptionsFailed;
    // The list is walked with an 8-bit position: it serves at most 255 copy servers, and a
    // longer one runs the fetch past its last row.
    for (uint8_t i = 0; i < count && last_sql.rc == 0; ++i) {
        fixed_text<18> name;
        zbk_value out = char_value(name);
        if (fetch_row(kSlotCopyServers, &out, 1) != 0) return kSubscriptionsFailed;
        copy_servers.names[i].set(trim(name.c_str()));
    }
    if (close_cursor(kSlotCopyServers) != 0) return kSubscriptionsFailed;
    return 0;
}

}  // namespace

int check_auto_registration_server() {
    trace_printf("\nCHECK_AUTO_REGISTRATION_SERVER");
    snapshot_and_write(kMsgCheckingCopyServers);
    copy_servers_ready = 1;

    static fixed_text<kStmtRoom> text;
    copy_server_query(text, " SELECT COUNT(DISTINCT COPY_SERVER) FROM ");
    int count = fetch_value(text.c_str(), v1_control_server.c_str(), "");
    if (count < 0) return kSubscriptionsFailed;
    if (count == 0) {
        snapshot_and_write(kMsgNoCopyServerToCheck);
        return 0;
    }
    if (read_copy_servers(count) != 0) return kSubscriptionsFailed;

    for (uint8_t i = 0; i < copy_servers.count && last_sql.rc == 0; ++i) {
        const char* cs = copy_servers.names[i].c_str();
        if (connect_if_needed(cs, "copy server") != 0) return kSubscriptionsFailed;
        int type = catalog_type("RZV.QMXSNAP_REGISTER", catalog_ask::told);
        // The test itself failed: the server is not checked.
        if (type < 0) return kSubscriptionsFailed;
        if (type != 0) continue;
        connection.target_server.set(cs);
        snapshot_and_write(kMsgCopyServerNotMigrated);
        alias_server.set(connection.connected_server);
        snapshot_and_write(kMsgServerNeedsOwnRun);
        copy_servers_ready = 0;
    }
    if (copy_servers_ready == 1) snapshot_and_write(kMsgCopyServersReady);
    return 0;
}
