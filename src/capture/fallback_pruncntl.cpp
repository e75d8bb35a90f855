// FALLBACK of the pruning control: refused while a control server still reads from the data
// server; otherwise every version-1 pruning-control table is restored from its backup and
// receives the current pruning progress of its targets, and RZV.QMXSNAP_PRUNCNTL goes (on
// midrange only the rows that were handed back).
#include <zbk/zbkapp.h>

#include <initializer_list>
#include <iterator>
#include <new>

#include "base/run_parms.h"
#include "capture/capture_actions.h"
#include "capture/capture_ddl.h"
#include "capture/capture_platform.h"
#include "capture/capture_tables.h"
#include "capture/data_server_state.h"
#include "capture/prune_names.h"
#include "db/db_helpers.h"
#include "db/db_session.h"
#include "migdb/work_lists.h"
#include "msg/issue_msg.h"
#include "msg/msg_context.h"
#include "msg/msg_writer.h"
#include "msg/progress.h"

namespace {

constexpr int kSlotCntlList = 15;
constexpr int kSlotV1Update = 16;
constexpr int kSlotTargets = 17;
constexpr int kSlotPrunRemoval = 21;

// The control servers named in RZV.QMXSNAP_PRUNCNTL, for the refusal check.
int read_control_servers(fixed_text<8>* list, int count, int& read) {
    if (prepare_text(kSlotCntlList,
                     " SELECT DISTINCT CNTL_ALIAS FROM RZV.QMXSNAP_PRUNCNTL WHERE CNTL_ALIAS IS "
                     "NOT NULL") != 0)
        return 4;
    if (open_cursor(kSlotCntlList, nullptr, 0) != 0) return 4;
    read = 0;
    while (read < count && last_sql.rc == 0) {
        fixed_text<8> alias;
        int16_t ind = 0;
        zbk_value out = char_value(alias, &ind);
        if (fetch_row(kSlotCntlList, &out, 1) != 0) return 4;
        list[read++].set(trim(alias.c_str()));
    }
    return close_cursor(kSlotCntlList);
}

// Asks every control server whether it still has sets reading from the data server; each one
// that has gets message 770. 0 allowed, 1 refused, 4 a step failed.
int ask_control_servers(int count) {
    fixed_text<8>* list = new (std::nothrow) fixed_text<8>[count];
    if (list == nullptr) {
        trace_printf("\n  Out of storage.........!!!!!!!!!");
        return 4;
    }
    int read = 0;
    int rc = read_control_servers(list, count, read);
    bool refused = false;
    for (int i = 0; rc == 0 && i < read && last_sql.rc == 0; ++i) {
        if (!(connection.current_server == list[i])) {
            connection.target_server.set(list[i]);
            if (connect_server_1("V2 control server") != 0) {
                rc = 4;
                break;
            }
        }
        // A control server without subscription tables has no sets: it is passed over.
        int set_table = catalog_type("RZV.QMXSNAP_SUBS_SET", catalog_ask::told);
        if (set_table < 0) {
            rc = 4;
            break;
        }
        if (set_table == 0) continue;
        int sets = fetch_value(" SELECT COUNT(*) FROM RZV.QMXSNAP_SUBS_SET WHERE SOURCE_SERVER = ?",
                               run_parms.data_srvr.c_str(), "");
        if (sets < 0) {
            rc = 4;
            break;
        }
        if (sets > 0) {
            connection.target_server.set(run_parms.data_srvr);
            snapshot_and_write(kMsgDataServerStillRead);
            refused = true;
        }
    }
    delete[] list;
    if (rc != 0) return 4;
    return refused ? 1 : 0;
}

// The current pruning progress of one target, fetched and handed to the version-1 table.
struct target_row {
    fixed_text<18> server;
    fixed_text<18> owner;
    fixed_text<18> table;
    fixed_text<26> synchtime;
    bit10_field synchpoint;
    int16_t synchtime_ind = 0;
    int16_t synchpoint_ind = 0;
};

// Copies the progress of every target of the entry's source into the version-1 table.
// Sets `handed_back` when a version-1 row received values.
int hand_back_progress(const prune_names& n, source_values& src, int total, bool& handed_back) {
    fixed_text<kStmtRoom>& text = stmt_buffer;
    text.assign(" UPDATE ", n.plain,
                " SET QMXSNAP_LOGMARKER = ?,     PRUNE_LIMIT_SEQ = ?  WHERE COPY_SERVER = ?      "
                "AND COPY_OWNER  = ?      AND COPY_TABLE  = ? ");
    if (prepare_text(kSlotV1Update, text.c_str()) != 0) return 4;
    if (prepare_text(kSlotTargets,
                     " SELECT   TARGET_SERVER,  TARGET_OWNER,  TARGET_TABLE,  SYNCHTIME,  "
                     "SYNCHPOINT  FROM RZV.QMXSNAP_PRUNCNTL WHERE SOURCE_OWNER = ?    AND "
                     "SOURCE_TABLE = ?    AND SOURCE_VIEW_QUAL = ? ") != 0)
        return 4;
    zbk_value in[3];
    source_key(src, in);
    if (open_cursor(kSlotTargets, in, std::size(in)) != 0) return 4;

    target_row t;
    zbk_value out[] = {char_value(t.server), char_value(t.owner), char_value(t.table),
                       char_value(t.synchtime, &t.synchtime_ind),
                       bits_value(t.synchpoint, &t.synchpoint_ind)};
    zbk_value upd[] = {char_value(t.synchtime, &t.synchtime_ind),
                       bits_value(t.synchpoint, &t.synchpoint_ind), char_value(t.server),
                       char_value(t.owner), char_value(t.table)};
    for (int i = 0; i < total && last_sql.rc == 0; ++i) {
        if (fetch_row_or_end(kSlotTargets, out, std::size(out)) != 0) return 4;
        if (last_sql.sqlstate == "02000") {
            trace_printf("\n source owner = %s, source table = %s, source view qual = %d",
                         src.owner.c_str(), src.table.c_str(), src.view_qual);
            trace_printf("  Row not found.");
            break;
        }
        zbk_execute(&sqlca, kSlotV1Update, upd, std::size(upd));
        if (sql_check("EX", sqlca, "02000", 1) != 0) return 4;
        if (last_sql.sqlstate == "02000") {
            trace_printf("\n target server = %s, target owner = %s, target table = %s",
                         t.server.c_str(), t.owner.c_str(), t.table.c_str());
            trace_printf("  Row not found.");
        } else {
            handed_back = true;
        }
    }
    return close_cursor(kSlotTargets);
}

// Restores the version-1 table from its backup where its name is still MIGRATE's view (first
// dropped), or gone with the backup still there. 0, kPruneControlFailed (the re-creation
// failed or copied nothing), kPruneControlFallbackFailed (a drop failed).
int restore_from_backup(const prune_names& n, const capture_rules& rules, bool drop_the_view) {
    if (drop_the_view && drop_view(n.quoted.c_str()) != 0) return kPruneControlFallbackFailed;
    fixed_text<1024> columns;
    columns.assign(kPruneCntlColumns, rules.recreate_clause);
    fixed_text<300> index;
    index.assign("CREATE UNIQUE INDEX ", n.index, " ON ", n.quoted,
                 "(COPY_OWNER, COPY_TABLE, COPY_SERVER)");
    trace_printf("\n\nCopy backup V1 PC table = %s", n.backup.c_str());
    trace_printf("\n         to V1 PC table = %s.", n.quoted.c_str());
    if (create_n_copy_tbl(n.backup.c_str(), n.quoted.c_str(), columns.c_str(), index.c_str()) != 0)
        return kPruneControlFailed;
    // A copy refused as a duplicate restored nothing: the backup holds the only copy of the
    // rows and must stay.
    if (copy_refused()) return kPruneControlFailed;
    if (drop_table(n.backup.c_str()) != 0) return kPruneControlFallbackFailed;
    table_name.set(n.plain);
    return 0;
}

// One work entry. 0, or the operation's failure code.
int fallback_entry(const cd_cntl_entry& e, int total, const capture_rules& rules) {
    source_values src;
    first_source_values(e, src);
    bool handed_back = false;
    prune_names n;
    form_prune_names(e, n);
    table_name.set(n.plain);
    snapshot_and_write(kMsgV1PruneObjectBegins);

    int type = catalog_type(n.plain.c_str());
    if (type < 0) return kPruneControlFallbackFailed;
    if (type == 0) {
        // The view's drop committed and the restore did not: the backup keeps the rows.
        int backup = catalog_type(n.backup.c_str());
        if (backup < 0) return kPruneControlFallbackFailed;
        table_name.set(n.plain);
        if (backup != 'T') {
            snapshot_and_write(kMsgV1PruneObjectMissing);
            return 0;
        }
        snapshot_and_write(kMsgResumedFromBackup);
    }
    if (type == 'T') issue_and_write(kMsgObjectIsTable);
    if (type != 'T') {
        int rc = restore_from_backup(n, rules, type == 'V');
        if (rc != 0) return rc;
    }
    if (total == 0) {
        snapshot_and_write(kMsgV1PruneObjectEnded);
        return 0;
    }
    int rows = find_row_count("", "");
    if (rows < 0) return kPruneControlFallbackFailed;
    if (rows > 0 && hand_back_progress(n, src, total, handed_back) != 0)
        return kPruneControlFallbackFailed;

    if (!rules.drop_current_tables && handed_back) {
        if (prepare_text(kSlotPrunRemoval,
                         " DELETE FROM RZV.QMXSNAP_PRUNCNTL WHERE SOURCE_OWNER = ? AND "
                         "SOURCE_TABLE = ? AND SOURCE_VIEW_QUAL = ?") != 0)
            return kPruneControlFallbackFailed;
        zbk_value in[3];
        source_key(src, in);
        if (execute_dml(kSlotPrunRemoval, in, std::size(in)) != 0)
            return kPruneControlFallbackFailed;
    }
    snapshot_and_write(kMsgV1PruneObjectEnded);
    return 0;
}

// Every work entry, then RZV.QMXSNAP_PRUNCNTL dropped when asked, and the final commit.
int restore_entries(int total, const capture_rules& rules, bool drop_pruncntl) {
    progress_list progress("pruning-control tables", cd_cntl_count);
    for (int i = 0; i < cd_cntl_count && last_sql.rc == 0; ++i) {
        progress.step(i);
        int rc = fallback_entry(cd_cntl_list[i], total, rules);
        if (rc != 0) return rc;
    }
    if (drop_pruncntl && drop_table("RZV.QMXSNAP_PRUNCNTL") != 0)
        return kPruneControlFallbackFailed;
    zbk_commit(&sqlca);
    if (sql_check("CM", sqlca, "00000", 1) != 0) return kPruneControlFallbackFailed;
    table_name.set("RZV.QMXSNAP_PRUNCNTL");
    snapshot_and_write(kMsgTableEnded);
    return 0;
}

// A FALLBACK that an earlier run completed left the version-1 table RZV.QMXSNAP_CD_CNTL, no
// RZV.QMXSNAP_CD_CNTL1, every version-1 pruning-control name a table without a backup, and,
// except on midrange, neither current table. Then message 720: 1. Otherwise 0; -1 when a
// look-up failed.
int recognise_completed_fallback(const capture_rules& rules) {
    int version1 = catalog_type("RZV.QMXSNAP_CD_CNTL");
    if (version1 != 'T') return version1 < 0 ? -1 : 0;
    int kept = catalog_type("RZV.QMXSNAP_CD_CNTL1");
    if (kept != 0) return kept < 0 ? -1 : 0;
    if (rules.drop_current_tables) {
        for (const char* current : {"RZV.QMXSNAP_PRUNCNTL", "RZV.QMXSNAP_REGISTER"}) {
            int type = catalog_type(current);
            if (type != 0) return type < 0 ? -1 : 0;
        }
    }
    prune_objects objects;
    if (scan_prune_objects(objects) != 0) return -1;
    if (objects.any_view || objects.any_backup) return 0;
    say_side_completed();
    fallback_already_done = true;
    return 1;
}

}  // namespace

int fallback_pruncntl_tbl() {
    trace_printf("\nFALLBACK_PRUNCNTL_TBL");
    if (connect_data_server() != 0) return kPruneControlFallbackFailed;
    const capture_rules& rules = rules_of(connected_platform());
    fallback_already_done = false;
    fallback_pruncntl_gone = false;
    int done = recognise_completed_fallback(rules);
    if (done < 0) return kPruneControlFallbackFailed;
    if (done == 1) return 0;

    table_name.set("RZV.QMXSNAP_PRUNCNTL");
    snapshot_and_write(kMsgTableBegins);
    int type = catalog_type(table_name.c_str(), catalog_ask::told);
    if (type < 0) return kPruneControlFallbackFailed;
    if (type == 0) {
        issue_and_write(kMsgTableMissing);
        issue_and_write(kMsgNeededTableMissing);
        fallback_pruncntl_gone = true;
        // A FALLBACK that stopped half way may have left names to restore from their backups.
        prune_objects objects;
        if (scan_prune_objects(objects) != 0) return kPruneControlFallbackFailed;
        if (!objects.any_view && !objects.any_backup) return 0;
        return restore_entries(0, rules, false);
    }
    int total = find_row_count("", "");
    if (total < 0) return kPruneControlFallbackFailed;
    int control_servers = 0;
    if (total > 0) {
        control_servers = fetch_value(" SELECT COUNT(DISTINCT CNTL_ALIAS) FROM "
                                      "RZV.QMXSNAP_PRUNCNTL WHERE CNTL_ALIAS IS NOT NULL",
                                      "", "");
        if (control_servers < 0) return kPruneControlFallbackFailed;
    }
    if (control_servers > 0 && rules.ask_control_servers) {
        int asked = ask_control_servers(control_servers);
        if (asked != 0) return kPruneControlFallbackFailed;
    }

    if (connect_data_server() != 0) return kPruneControlFallbackFailed;
    trace_printf("\nReturn code = %d before V1 PC copy.", last_sql.rc);
    trace_printf("\nGLOBAL_CD_CNTL row count = %d.", cd_cntl_count);
    last_sql.rc = 0;

    return restore_entries(total, rules, rules.drop_current_tables);
}
