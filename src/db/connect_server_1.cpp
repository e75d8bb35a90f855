// connect_server_1: ends the current connection (its commit checked), moves the one connection
// to target_server (directly, or through its alias when the name is longer than 8 characters),
// learns the server's platform and verifies the connection with a catalog query.
#include <cstring>

#include "db/db_helpers.h"
#include "db/db_session.h"
#include "db/server_catalog.h"
#include "db/srvr_alias_list.h"
#include "msg/issue_msg.h"
#include "msg/msg_context.h"
#include "msg/msg_writer.h"

namespace {

// The name to use in CONNECT TO: the server name itself, or the first present alias listed
// for a longer name.
void choose_srvr_name() {
    connection.srvr_name.clear();
    if (connection.target_server.size() <= 8) {
        connection.srvr_name.set(connection.target_server);
        return;
    }
    for (int i = 0; i < srvr_alias_count; ++i) {
        const srvr_alias_entry& e = srvr_alias_list[i];
        if (e.server == connection.target_server && e.alias_ind == 0) {
            connection.srvr_name.set(e.alias);
            return;
        }
    }
}

int verify_connection() {
    prepare_set(connected_catalog().verify_query);
    if (prepare_traced(kSlotCatalog) != 0) return 2;
    fixed_text<18> name;
    zbk_value out = char_value(name);
    if (fetch_one_row(kSlotCatalog, nullptr, 0, &out, 1) != 0) return 2;
    return 0;
}

}  // namespace

int connect_server_1(const char* role) {
    trace_printf("\nCONNECT_SERVER_1: %s", connection.target_server.c_str());
    // CONNECT RESET commits the work open at the server being left: a commit that fails there
    // has rolled that work back, so it is reported like a COMMIT and the connect is not made.
    // The check cuts target_server to 8 characters; a longer name is still needed for its alias.
    fixed_text<18> wanted;
    wanted.set(connection.target_server);
    zbk_connect_reset(&sqlca);
    trace_printf("  -> CONNECT RESET");
    if (sql_check("CM", sqlca, "00000", 1) != 0) return 2;
    connection.target_server.set(wanted);
    connection.server_role.set(role);
    connection.target_server.set(trim(connection.target_server.c_str()));
    choose_srvr_name();
    if (connection.srvr_name.empty()) {
        snapshot_and_write(kMsgNoAlias);
        return 2;
    }

    zbk_connect_to(&sqlca, connection.srvr_name.c_str(), connection.connect_userid.c_str(),
                   connection.password.c_str());
    sql_check("CN", sqlca, "00000", 1);
    if (last_sql.rc != 0) {
        snapshot_and_write(kMsgConnectionFailed);
        return 2;
    }
    connection.product.set(sqlca.sqlerrp, strnlen(sqlca.sqlerrp, 3));
    connection.prod_vrsn.set(sqlca.sqlerrp + 3, strnlen(sqlca.sqlerrp + 3, 2));
    trace_printf("\n  product = %s, prod_vrsn = %s, srvr_name = %s.", connection.product.c_str(),
                 connection.prod_vrsn.c_str(), connection.srvr_name.c_str());
    connection.current_server.set(connection.srvr_name);
    connection.connected_server.set(connection.srvr_name);

    if (verify_connection() != 0) return 2;
    snapshot_and_write(kMsgConnectionVerified);
    return 0;
}
