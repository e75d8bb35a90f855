// The work entries' source names and the small steps that the capture actions share.
#include "capture/capture_tables.h"

#include "base/run_parms.h"
#include "db/db_helpers.h"
#include "db/db_session.h"

void first_source_values(const cd_cntl_entry& e, source_values& out) {
    bool source = entry_is_source(e);
    out.owner.set(source ? e.source_owner : e.base_owner);
    out.table.set(source ? e.source_table : e.base_table);
    out.view_qual = source ? e.source_view_qual : 0;
}

void source_key(source_values& src, zbk_value (&key)[3]) {
    key[0] = char_value(src.owner);
    key[1] = char_value(src.table);
    key[2] = small_value(src.view_qual);
}

bool copy_refused() {
    if (!(last_sql.sqlstate == "23505")) return false;
    // sqlca still holds the copy's outcome: checked once more, with nothing accepted.
    sql_check("EI", sqlca, "00000", 1);
    return true;
}

int connect_data_server() {
    if (connection.current_server == run_parms.data_srvr) return 0;
    connection.target_server.set(run_parms.data_srvr);
    return connect_server_1("data server");
}
