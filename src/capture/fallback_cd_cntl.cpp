// FALLBACK of the registrations: RZV.QMXSNAP_CD_CNTL becomes the version-1 table again with the
// rows kept in RZV.QMXSNAP_CD_CNTL1 and the current synchpoints of the registrations; the
// current tables go (on midrange only the registrations that were handed back).
#include <zbk/zbkapp.h>

#include <iterator>

#include "capture/capture_actions.h"
#include "capture/capture_ddl.h"
#include "capture/capture_platform.h"
#include "capture/capture_tables.h"
#include "capture/data_server_state.h"
#include "db/db_helpers.h"
#include "db/db_session.h"
#include "migdb/work_lists.h"
#include "msg/issue_msg.h"
#include "msg/msg_context.h"
#include "msg/msg_writer.h"
#include "msg/progress.h"

namespace {

constexpr int kSlotSynchpoints = 19;
constexpr int kSlotSynchUpdate = 20;
constexpr int kSlotRegRemoval = 22;

// The synchpoints of one registration and the names of the version-1 row they go to.
struct synchpoints {
    bit10_field cd_old;
    bit10_field ccd_old;
    int16_t cd_old_ind = 0;
    int16_t ccd_old_ind = 0;
    fixed_text<18> base_owner;
    fixed_text<18> base_table;
};

// One work entry: its registration's synchpoints into its version-1 row.
int hand_back_synchpoints(const cd_cntl_entry& e, bool midrange) {
    source_values src;
    first_source_values(e, src);
    zbk_value key[3];
    source_key(src, key);
    if (open_cursor(kSlotSynchpoints, key, std::size(key)) != 0) return 4;
    synchpoints sp;
    zbk_value out[] = {bits_value(sp.cd_old, &sp.cd_old_ind),
                       bits_value(sp.ccd_old, &sp.ccd_old_ind)};
    if (fetch_row_or_end(kSlotSynchpoints, out, std::size(out)) != 0) return 4;
    bool found = !(last_sql.sqlstate == "02000");
    if (!found) {
        trace_printf("\n source owner = %s, source table = %s, source view qual = %d",
                     src.owner.c_str(), src.table.c_str(), src.view_qual);
        trace_printf("  Row not found.");
    }
    if (close_cursor(kSlotSynchpoints) != 0) return 4;
    if (!found) return 0;

    sp.base_owner.set(e.base_owner);
    sp.base_table.set(e.base_table);
    zbk_value upd[] = {bits_value(sp.cd_old, &sp.cd_old_ind),
                       bits_value(sp.ccd_old, &sp.ccd_old_ind), char_value(sp.base_owner),
                       char_value(sp.base_table)};
    zbk_execute(&sqlca, kSlotSynchUpdate, upd, std::size(upd));
    if (sql_check("EX", sqlca, "02000", 1) != 0) return 4;
    if (last_sql.sqlstate == "02000") {
        trace_printf("\n base owner = %s, base table = %s", sp.base_owner.c_str(),
                     sp.base_table.c_str());
        trace_printf("  Row not found.");
        return 0;
    }
    if (!midrange) return 0;
    if (prepare_text(kSlotRegRemoval, " DELETE FROM RZV.QMXSNAP_REGISTER WHERE SOURCE_OWNER = ? "
                                      "AND SOURCE_TABLE = ? AND SOURCE_VIEW_QUAL = ?") != 0)
        return 4;
    return execute_dml(kSlotRegRemoval, key, std::size(key)) != 0 ? 4 : 0;
}

// RZV.QMXSNAP_CD_CNTL is the version-1 table and RZV.QMXSNAP_CD_CNTL1 is gone, whose drop
// made the restored table, its synchpoints and (on midrange) the removals durable. On midrange
// the work is done. Elsewhere, when this FALLBACK found the pruning control gone already, an
// earlier one stopped before the drop of RZV.QMXSNAP_REGISTER, which goes now; otherwise
// RZV.QMXSNAP_CD_CNTL1 has gone for another reason and the registrations have no version-1
// rows to go back to. 0, or kRegisterFallbackFailed.
int finish_left_over_registrations(bool midrange) {
    if (!midrange && !fallback_pruncntl_gone) {
        table_name.set("RZV.QMXSNAP_CD_CNTL1");
        snapshot_and_write(kMsgTableMissing);
        snapshot_and_write(kMsgNeededTableMissing);
        return kRegisterFallbackFailed;
    }
    if (!midrange) {
        table_name.set("RZV.QMXSNAP_REGISTER");
        snapshot_and_write(kMsgFallbackLeftoverDropped);
        if (drop_table("RZV.QMXSNAP_REGISTER") != 0) return kRegisterFallbackFailed;
    }
    table_name.set("RZV.QMXSNAP_REGISTER");
    snapshot_and_write(kMsgTableEnded);
    return 0;
}

}  // namespace

int fallback_cd_cntl_tbl() {
    if (fallback_already_done) return 0;
    trace_printf("\nFALLBACK_CD_CNTL_TBL");
    table_name.set("RZV.QMXSNAP_REGISTER");
    snapshot_and_write(kMsgTableBegins);
    int type = catalog_type(table_name.c_str(), catalog_ask::told);
    if (type < 0) return kRegisterFallbackFailed;
    if (type == 0) {
        issue_and_write(kMsgTableMissing);
        issue_and_write(kMsgNeededTableMissing);
        return kRegisterFallbackFailed;
    }
    int registrations = find_row_count("", "");
    if (registrations < 0) return kRegisterFallbackFailed;
    if (connect_data_server() != 0) return kRegisterFallbackFailed;
    const bool midrange = !rules_of(connected_platform()).drop_current_tables;

    type = catalog_type("RZV.QMXSNAP_CD_CNTL");
    if (type < 0) return kRegisterFallbackFailed;
    if (type == 'T') {
        int kept = catalog_type("RZV.QMXSNAP_CD_CNTL1");
        if (kept < 0) return kRegisterFallbackFailed;
        if (kept == 0) return finish_left_over_registrations(midrange);
    }
    table_name.set("RZV.QMXSNAP_CD_CNTL");
    if (type == 0 || type == 'V') {
        if (type == 'V') {
            snapshot_and_write(kMsgObjectIsView);
            if (drop_view("RZV.QMXSNAP_CD_CNTL") != 0) return kRegisterFallbackFailed;
        }
        fixed_text<2048> create;
        create.assign(" CREATE TABLE RZV.QMXSNAP_CD_CNTL", kCdCntlColumns);
        if (manage_ddl(create.c_str()) != 0 || manage_ddl(kCdCntlIndex) != 0)
            return kRegisterFallbackFailed;
    }
    if (manage_dml(" INSERT INTO RZV.QMXSNAP_CD_CNTL SELECT * FROM RZV.QMXSNAP_CD_CNTL1") != 0)
        return kRegisterFallbackFailed;

    int version1_rows = find_row_count("", "");
    if (version1_rows < 0) return kRegisterFallbackFailed;
    if (registrations > version1_rows) issue_and_write(kMsgRegistrationsNotCarriedBack);
    if (version1_rows == 0) {
        if (!midrange && drop_cd_cntl1_n_reg_tbls() != 0) return kRegisterFallbackFailed;
        return 0;
    }

    if (prepare_text(kSlotSynchpoints,
                     "SELECT  CD_OLD_SYNCHPOINT, CCD_OLD_SYNCHPOINT  FROM RZV.QMXSNAP_REGISTER  "
                     "WHERE SOURCE_OWNER = ? AND SOURCE_TABLE = ? AND SOURCE_VIEW_QUAL = ?") != 0 ||
        prepare_text(kSlotSynchUpdate,
                     "UPDATE RZV.QMXSNAP_CD_CNTL  SET CD_OLDEST_CHANGE  = ?,     "
                     "CCD_OLDEST_CHANGE = ? WHERE BASE_OWNER = ? AND BASE_TABLE = ?") != 0)
        return kRegisterFallbackFailed;
    progress_list progress("registrations", cd_cntl_count);
    for (int i = 0; i < cd_cntl_count; ++i) {
        progress.step(i);
        const cd_cntl_entry& e = cd_cntl_list[i];
        if (entry_omitted(e)) continue;
        if (hand_back_synchpoints(e, midrange) != 0) return kRegisterFallbackFailed;
    }

    if (midrange ? drop_table("RZV.QMXSNAP_CD_CNTL1") != 0 : drop_cd_cntl1_n_reg_tbls() != 0)
        return kRegisterFallbackFailed;
    zbk_commit(&sqlca);
    if (sql_check("CM", sqlca, "00000", 1) != 0) return kRegisterFallbackFailed;
    table_name.set("RZV.QMXSNAP_REGISTER");
    snapshot_and_write(kMsgTableEnded);
    return 0;
}

int drop_cd_cntl1_n_reg_tbls() {
    trace_printf("\nDROP_CD_CNTL1_N_REG_TBLS");
    if (drop_table("RZV.QMXSNAP_CD_CNTL1") != 0) return 4;
    if (drop_table("RZV.QMXSNAP_REGISTER") != 0) return 4;
    return 0;
}
