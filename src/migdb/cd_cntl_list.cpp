// get_global_cd_cntl_data: the registration work list of the data server, from
// RZV.GLOBAL_CD_CNTL rows of the run's version.
#include <zbk/zbkapp.h>

#include <iterator>
#include <new>

#include "base/run_parms.h"
#include "db/db_helpers.h"
#include "db/db_session.h"
#include "migdb/migdb.h"
#include "migdb/work_lists.h"
#include "msg/issue_msg.h"
#include "msg/msg_context.h"
#include "msg/msg_writer.h"

// Loads the registrations of one data server in two passes: a COUNT(*) sizes the array, then a
// cursor fills it row by row. Both statements select by the run's version, so the version has to
// be settled before the call. An empty result is a failure here, with its own message.
cd_cntl_entry* cd_cntl_list = nullptr;
int cd_cntl_count = 0;

namespace {

constexpr int kSlotCdCntl = 37;

// Uses a local sqlca, so neither the global one nor last_sql changes.
void rollback_traced() {
    struct sqlca rb;
    zbk_rollback(&rb);
    trace_printf("\n  ROLLBACK...");
}

// The values are matched to columns by position, so their order has to follow the SELECT list in
// get_global_cd_cntl_data; a column added there needs its value at the same place here.
int fetch_entry(cd_cntl_entry& e) {
    zbk_value out[] = {
        char_value(e.base_owner),
        char_value(e.base_table),
        char_value(e.prune_cntl_owner),
        char_value(e.prune_cntl_table),
        char_value(e.source_owner, &e.source_owner_ind),
        char_value(e.source_table, &e.source_table_ind),
        small_value(e.source_view_qual, &e.source_view_qual_ind),
        small_value(e.new_base_structure, &e.new_base_structure_ind),
        char_value(e.omit, &e.omit_ind),
    };
    return fetch_row(kSlotCdCntl, out, std::size(out));
}

}  // namespace

int get_global_cd_cntl_data() {
    trace_printf("\nGET_GLOBAL_CD_CNTL_DATA");
    if (connect_migdb() != 0) return kRegistrationListFailed;

    fixed_text<200> count_text;
    count_text.assign(" SELECT COUNT(*) FROM RZV.GLOBAL_CD_CNTL WHERE VERSION = ", version_no_text,
                      " AND DATA_ALIAS = ? ");
    int count = fetch_value(count_text.c_str(), run_parms.data_srvr.c_str(), "");
    if (count < 0) return kRegistrationListFailed;
    // The role and target server are set first, so that they name the data server, and not the
    // migration database, by the time the message is written.
    if (count == 0) {
        connection.server_role.set("data server");
        connection.target_server.set(run_parms.data_srvr);
        snapshot_and_write(kMsgNoRegistrations);
        rollback_traced();
        return kRegistrationListFailed;
    }

    cd_cntl_list = new (std::nothrow) cd_cntl_entry[count];
    if (cd_cntl_list == nullptr) {
        trace_printf("\n  Out of storage......!!!!!!!!");
        rollback_traced();
        return kRegistrationListFailed;
    }
    cd_cntl_count = count;

    prepare_set("SELECT  BASE_OWNER, BASE_TABLE, PRUNE_CNTL_OWNER, PRUNE_CNTL_TABLE, SOURCE_OWNER, "
                "SOURCE_TABLE, SOURCE_VIEW_QUAL, NEW_BASE_STRUCTURE, OMIT  FROM "
                "RZV.GLOBAL_CD_CNTL  WHERE VERSION = ? AND DATA_ALIAS = ? ");
    if (prepare_traced(kSlotCdCntl) != 0) return kRegistrationListFailed;
    // The marker value holds only a pointer to this local, which therefore has to live until the
    // cursor is open.
    int16_t version = run_parms.version_no;
    zbk_value in[] = {small_value(version), char_value(run_parms.data_srvr)};
    if (open_cursor(kSlotCdCntl, in, std::size(in)) != 0) return kRegistrationListFailed;

    // The earlier count bounds the loop, so a row inserted since then is not fetched past the end
    // of the array.
    for (int i = 0; i < cd_cntl_count && last_sql.rc == 0; ++i)
        if (fetch_entry(cd_cntl_list[i]) != 0) return kRegistrationListFailed;

    if (close_cursor(kSlotCdCntl) != 0) return kRegistrationListFailed;
    return 0;
}
