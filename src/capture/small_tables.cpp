// MIGRATE of the small capture tables: the critical-section table is checked, every warm-start
// table emptied, the capture parameters get their pruning interval, the unit-of-work table its
// new columns and indexes.
#include <zbk/zbkapp.h>

#include "capture/capture_actions.h"
#include "capture/capture_platform.h"
#include "capture/capture_tables.h"
#include "db/db_helpers.h"
#include "db/db_session.h"
#include "db/server_catalog.h"
#include "db/sql_ident.h"
#include "msg/issue_msg.h"
#include "msg/msg_context.h"
#include "msg/msg_writer.h"

namespace {

constexpr int kSlotCritsec = 6;
constexpr int kSlotOwners = 7;

// Sets table_name, takes the snapshot and issues 704 for the table about to be migrated.
void start_table(const char* name) {
    // table_name stays set after the return: the callers hand it to catalog_type as the name to
    // look up, so this must run before their check.
    table_name.set(name);
    snapshot_and_write(kMsgTableBegins);
}

}  // namespace

// The first step needs the connection, so a failed connect returns 4, and a non-zero code from
// check_backup_names goes back to the caller unchanged. Later failures return kCritsecFailed.
int migrate_critsec_tbl() {
    trace_printf("\nMIGRATE_CRITSEC_TBL");
    if (connect_data_server() != 0) return 4;
    if (int rc = check_backup_names(); rc != 0) return rc;
    start_table("RZV.QMXSNAP_CRITSEC");
    int type = catalog_type(table_name.c_str(), catalog_ask::told);
    if (type < 0) return kCritsecFailed;
    // A missing table is a failure here and for the warm-start table, while the parameter and
    // unit-of-work steps return 0 for it.
    if (type == 0) {
        snapshot_and_write(kMsgTableMissing);
        return kCritsecFailed;
    }
    // A successful prepare proves the column exists; the table is not read.
    prepare_set("SELECT APPLY_QUAL FROM RZV.QMXSNAP_CRITSEC");
    if (prepare_traced(kSlotCritsec) != 0) return kCritsecFailed;
    return 0;
}

// Looks up the owners of every catalog entry named QMXSNAP_WARM_START and deletes the rows of each
// one in turn, so copies under owners other than RZV are emptied too.
int migrate_warm_start_tbl() {
    trace_printf("\nMIGRATE_WARM_START_TBL");
    start_table("RZV.QMXSNAP_WARM_START");
    int type = catalog_type(table_name.c_str(), catalog_ask::told);
    if (type < 0) return kWarmStartFailed;
    if (type == 0) {
        issue_and_write(kMsgTableMissing);
        return kWarmStartFailed;
    }
    const char* name = "QMXSNAP_WARM_START";
    const server_catalog& catalog = connected_catalog();

    fixed_text<200> text;
    text.assign(" SELECT COUNT(*) FROM  ", catalog.schema, ".SYSTABLES  WHERE NAME = '", name, "'");
    // This count, not an end-of-data code, bounds the fetch loop below, so both queries must keep
    // the same WHERE clause.
    int count = fetch_value(text.c_str(), "", "");
    if (count < 0) return kWarmStartFailed;
    if (count == 0) {
        issue_and_write(kMsgTableEnded);
        return 0;
    }

    prepare_string.text.assign(" SELECT ", catalog.owner_column, " FROM  ", catalog.schema,
                               ".SYSTABLES  WHERE NAME = '", name, "'");
    prepare_sync();
    if (prepare_traced(kSlotOwners) != 0) return kWarmStartFailed;
    if (open_cursor(kSlotOwners, nullptr, 0) != 0) return kWarmStartFailed;

    for (int i = 0; i < count; ++i) {
        fixed_text<8> owner;
        zbk_value out = char_value(owner);
        if (fetch_row(kSlotOwners, &out, 1) != 0) return kWarmStartFailed;
        // A fetch can pass fetch_row and still leave a non-zero code; no owner is taken from it
        // and no DELETE is built, but the pass still counts towards the limit.
        if (last_sql.rc != 0) continue;
        fixed_text<kStmtRoom> del;
        del.set(" DELETE FROM ");
        // The owner is trimmed before it is spliced in: a fetched RZV padded with blanks gives
        // DELETE FROM RZV.QMXSNAP_WARM_START.
        append_owner_table(del.s, sizeof del.s, trim(owner.c_str()), name);
        if (manage_dml(del.c_str()) != 0) return kWarmStartFailed;
    }
    if (close_cursor(kSlotOwners) != 0) return kWarmStartFailed;
    // The commit waits until the cursor is closed, because in SQL a commit closes a cursor that is
    // not held, and the loop would lose its remaining owners.
    zbk_commit(&sqlca);
    if (sql_check("CM", sqlca, "00000", 1) != 0) return kWarmStartFailed;
    issue_and_write(kMsgTableEnded);
    return 0;
}

int migrate_ccpparms_tbl() {
    trace_printf("\nMIGRATE_CCPPARMS_TBL");
    start_table("RZV.QMXSNAP_CCPPARMS");
    int type = catalog_type(table_name.c_str(), catalog_ask::told);
    if (type < 0) return kCcpparmsFailed;
    if (type == 0) return 0;
    if (manage_ddl("ALTER TABLE RZV.QMXSNAP_CCPPARMS ADD PRUNE_INTERVAL INT") != 0)
        return kCcpparmsFailed;
    // The column must exist before this runs. Each row gets its own value: a COMMIT_INTERVAL of 30
    // gives a PRUNE_INTERVAL of 300, and a null one stays null.
    if (manage_dml("UPDATE RZV.QMXSNAP_CCPPARMS SET PRUNE_INTERVAL = 10 * COMMIT_INTERVAL") != 0)
        return kCcpparmsFailed;
    zbk_commit(&sqlca);
    if (sql_check("CM", sqlca, "00000", 1) != 0) return kCcpparmsFailed;
    issue_and_write(kMsgTableEnded);
    return 0;
}

int migrate_uow_tb() {
    const capture_rules& rules = rules_of(connected_platform());
    // A platform without text for the second index skips the whole step, columns included, before
    // any message is issued.
    if (rules.uowx2_index == nullptr) return 0;
    table_name.set("RZV.QMXSNAP_UOW");
    trace_printf("\nMIGRATE_UOW_TB");
    snapshot_and_write(kMsgTableBegins);
    int type = catalog_type(table_name.c_str(), catalog_ask::told);
    if (type < 0) return kUowFailed;
    if (type == 0) return 0;
    // The default is what lets a NOT NULL column be added to a table that already holds rows. The
    // second column is tried only when the first succeeded.
    if (manage_ddl("ALTER TABLE RZV.QMXSNAP_UOW  ADD QMXSNAP_REJ_CODE CHAR(1) NOT NULL WITH "
                   "DEFAULT ") != 0 ||
        manage_ddl("ALTER TABLE RZV.QMXSNAP_UOW  ADD QMXSNAP_APPLY_QUAL CHAR(18) NOT NULL WITH "
                   "DEFAULT") != 0)
        return kUowFailed;

    // The name serves only the catalog look-up and the text only the creation, so both must name
    // the same index.
    struct index_def {
        const char* name;
        const char* create;
    };
    const index_def indexes[] = {
        {"QMXSNAP_UOWX1", "CREATE UNIQUE INDEX RZV.QMXSNAP_UOWX1  ON RZV.QMXSNAP_UOW  "
                          "(QMXSNAP_COMMITSEQ ASC,  QMXSNAP_UOWID ASC,  QMXSNAP_LOGMARKER ASC)"},
        {"QMXSNAP_UOWX2", rules.uowx2_index},
    };
    for (const index_def& ix : indexes) {
        int n = fetch_value(
            " SELECT COUNT(*) FROM  SYSQMX.SYSINDEXES  WHERE CREATOR = ? AND NAME = ?", "RZV",
            ix.name);
        if (n < 0) return kUowFailed;
        // An index found by creator and name is kept as it is; its columns are not compared with
        // the text.
        if (n == 0 && manage_ddl(ix.create) != 0) return kUowFailed;
    }
    issue_and_write(kMsgTableEnded);
    return 0;
}
