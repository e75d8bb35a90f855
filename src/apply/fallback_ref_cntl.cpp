// fallback_ref_cntl_tbl: FALLBACK of a subscriber. The current status of every migrated
// subscription of the run's apply qualifier is read at the control server and written back
// into U.QMXSNAP_REF_CNTL at the version-1 control servers; the pruning control at the source
// servers is handed back to the version-1 control servers; the apply qualifier's subscriptions
// are deleted (and the subscription tables dropped or emptied once no set is left); the
// version-1 routing table is created again from its backup.
#include <zbk/zbkapp.h>

#include <iterator>
#include <new>

#include "apply/apply_actions.h"
#include "apply/apply_tables.h"
#include "apply/apply_work.h"
#include "apply/subscriber_state.h"
#include "base/run_parms.h"
#include "db/db_helpers.h"
#include "db/server_catalog.h"
#include "migdb/work_lists.h"
#include "msg/issue_msg.h"
#include "msg/msg_context.h"
#include "msg/msg_writer.h"
#include "msg/progress.h"

namespace {

constexpr int kFailed = kSubscriberFallbackFailed;
constexpr int kSlotWriteBack = 12;  // also the pruning-control hand-back
constexpr int kSlotStatus = 26;
constexpr int kSlotControlServers = 27;
constexpr int kSlotSourceServers = 28;

// The apply qualifier's rows go in this order (the tables dropped or emptied when no set is
// left go in the order of kRemovedByFallback).
const char* const kDeleteOrder[] = {"RZV.QMXSNAP_SUBS_MEMBR", "RZV.QMXSNAP_SUBS_COLS",
                                    "RZV.QMXSNAP_SUBS_SET", "RZV.QMXSNAP_SUBS_STMTS"};

server_list source_servers;
server_list control_servers;
// Per work entry: whether this run's status read found its set and member row.
bool* status_found = nullptr;

// Hand-back values of the pruning control.
char unassigned[2] = "?";
fixed_text<8> no_alias;
int16_t null_ind = -1;

// Appends `value` as an SQL string literal, every apostrophe doubled.
template <size_t N>
void append_string_literal(fixed_text<N>& out, const char* value) {
    out.append("'");
    for (const char* p = value; *p != '\0'; ++p) {
        if (*p == '\'') out.append("'");
        out.append(p, 1);
    }
    out.append("'");
}

// The source of an entry in buffers the runtime can take.
struct source_key {
    fixed_text<18> owner, table;
    int16_t view_qual, owner_ind, table_ind, view_qual_ind;

    explicit source_key(const ref_cntl_entry& e) {
        entry_source src = source_of(e);
        owner.set(src.owner);
        table.set(src.table);
        view_qual = src.view_qual;
        owner_ind = src.owner_ind;
        table_ind = src.table_ind;
        view_qual_ind = src.view_qual_ind;
    }
    void values(zbk_value* in) {
        in[0] = char_value(owner, &owner_ind);
        in[1] = char_value(table, &table_ind);
        in[2] = small_value(view_qual, &view_qual_ind);
    }
};

// The apply qualifier's sets at the control server: their count (0 also when the set table
// is missing, told by `set_table`), or -1 with the failure reported.
int count_sets(bool& set_table) {
    set_table = false;
    if (connect_if_needed(run_parms.cntl_srvr.c_str(), "V2 control server") != 0) return -1;
    int type = catalog_type(kSetTable, catalog_ask::told);
    if (type < 0) return -1;  // the existence test itself failed
    if (type == 0) return 0;
    set_table = true;
    int sets = find_row_count(" WHERE APPLY_QUAL = ?", apply_qual.c_str());
    return sets < 0 ? -1 : sets;
}

// The list of the source servers of the apply qualifier's sets.
int read_source_servers() {
    int count = fetch_value(
        " SELECT COUNT(DISTINCT SOURCE_SERVER) FROM RZV.QMXSNAP_SUBS_SET WHERE APPLY_QUAL = ?",
        apply_qual.c_str(), "");
    if (count < 0) return kFailed;
    source_servers.count = 0;
    if (count == 0) return 0;
    if (server_list_alloc(source_servers, count) != 0) {
        trace_printf("\n  Out of storage.........!!!!!!!!!");
        return kFailed;
    }
    prepare_set(" SELECT DISTINCT SOURCE_SERVER FROM RZV.QMXSNAP_SUBS_SET WHERE APPLY_QUAL = ?");
    zbk_value in = char_value(apply_qual);
    if (read_server_names(kSlotSourceServers, source_servers, &in, 1) != 0) return kFailed;
    return 0;
}

// The current STATUS, LASTRUN, LASTSUCCESS and SYNCHPOINT of every entry the fallback skip
// rule does not pass over, from its set and member row.
int read_current_status() {
    delete[] status_found;
    status_found = new (std::nothrow) bool[ref_cntl_count > 0 ? ref_cntl_count : 1]();
    if (status_found == nullptr) {
        trace_printf("\n  Out of storage.........!!!!!!!!!");
        return kFailed;
    }
    prepare_set(kSubsStatusSelect);
    if (prepare_traced(kSlotStatus) != 0) return kFailed;

    int fetched = 0;
    progress_list progress("subscriptions", ref_cntl_count);
    for (int i = 0; i < ref_cntl_count && last_sql.rc == 0; ++i) {
        progress.step(i);
        ref_cntl_entry& e = ref_cntl_list[i];
        if (entry_skipped_in_fallback(e)) continue;
        source_key src(e);
        zbk_value in[9] = {char_value(apply_qual),
                           char_value(e.final_set_name, &e.final_set_name_ind),
                           char_value(e.data_server)};
        src.values(in + 3);
        in[6] = char_value(e.copy_server);
        in[7] = char_value(e.copy_owner);
        in[8] = char_value(e.copy_table);
        if (open_cursor(kSlotStatus, in, std::size(in)) != 0) return kFailed;

        int16_t status = 0;
        fixed_text<26> lastrun, lastsuccess;
        bit10_field synchpoint;
        int16_t lastrun_ind = 0, lastsuccess_ind = 0, synchpoint_ind = 0;
        zbk_value out[] = {small_value(status), char_value(lastrun, &lastrun_ind),
                           char_value(lastsuccess, &lastsuccess_ind),
                           bits_value(synchpoint, &synchpoint_ind)};
        if (fetch_row_or_end(kSlotStatus, out, std::size(out)) != 0) return kFailed;
        bool found = !(last_sql.sqlstate == "02000");
        if (last_sql.sqlstate == "00000") ++fetched;
        if (close_cursor(kSlotStatus) != 0) return kFailed;
        if (!found) continue;
        status_found[i] = true;
        e.status = status;
        e.lastrun.set(lastrun);
        e.lastrun_ind = lastrun_ind;
        e.logmarker.set(lastsuccess);
        e.logmarker_ind = lastsuccess_ind;
        e.synchpoint = synchpoint;
        e.synchpoint_ind = synchpoint_ind;
    }
    trace_printf("\n  %d rows were successfully fetched.\n", fetched);
    return 0;
}

// Every target table (COPY_STRUCTURE 3) that is registered as a source at its copy server is
// named; these are warnings. A copy server without RZV.QMXSNAP_REGISTER is passed over.
int warn_registered_targets() {
    for (int i = 0; i < ref_cntl_count && last_sql.rc == 0; ++i) {
        ref_cntl_entry& e = ref_cntl_list[i];
        if (e.copy_structure != 3) continue;
        if (connect_if_needed(e.copy_server.c_str(), "target server") != 0) return kFailed;
        int type = catalog_type("RZV.QMXSNAP_REGISTER", catalog_ask::told);
        if (type < 0) return kFailed;  // the test itself failed
        if (type == 0) continue;
        int n = fetch_value(" SELECT COUNT(*) FROM RZV.QMXSNAP_REGISTER WHERE SOURCE_OWNER = ? AND "
                            "SOURCE_TABLE = ? ",
                            e.copy_owner.c_str(), e.copy_table.c_str());
        if (n < 0) return kFailed;
        if (n == 0) continue;
        connection.target_server.set(e.copy_server);
        snapshot_and_write(kMsgTargetIsSource);
        alias_server.set(connection.connected_server);
        snapshot_and_write(kMsgServerNeedsOwnRun);
    }
    return 0;
}

// The version-1 control servers from the routing backup.
int read_control_servers() {
    v1_name backup;
    form_v1_name(backup, kRoutingBackup);
    if (read_routing_list(
            backup.c_str(), kSlotControlServers, control_servers,
            [] { snapshot_and_write(kMsgRoutingBackupEmpty); },
            "\n  Out of storage.........!!!!!!!!!") != 0)
        return kFailed;
    return 0;
}

// The status of every entry of one version-1 control server into its U.QMXSNAP_REF_CNTL. An
// entry whose set and member row was not read in this run has nothing to write: its
// version-1 row is left as it is.
int write_back_at(const char* cs) {
    if (connect_if_needed(cs, "V1 control server") != 0) return kFailed;
    v1_name ref_cntl;
    form_v1_name(ref_cntl, kRefCntlTable);
    table_name.set(ref_cntl);
    prepare_string.text.assign(" UPDATE ", ref_cntl, kRefCntlWriteBackSet);
    prepare_sync();
    if (prepare_traced(kSlotWriteBack) != 0) return kFailed;

    int updated = 0;
    progress_list progress("subscriptions", ref_cntl_count);
    for (int i = 0; i < ref_cntl_count && last_sql.rc == 0; ++i) {
        progress.step(i);
        ref_cntl_entry& e = ref_cntl_list[i];
        if (!(e.cntl_server == cs) || entry_skipped_in_fallback(e)) continue;
        if (!status_found[i]) {
            trace_printf("\nNo current subscription was read for copy table %s; its V1 row is "
                         "left as it is.",
                         e.copy_table.c_str());
            continue;
        }
        zbk_value in[] = {small_value(e.status),
                          bits_value(e.synchpoint, &e.synchpoint_ind),
                          char_value(e.logmarker, &e.logmarker_ind),
                          char_value(e.lastrun, &e.lastrun_ind),
                          char_value(e.data_server),
                          char_value(e.base_owner),
                          char_value(e.base_table),
                          char_value(e.copy_server),
                          char_value(e.copy_owner),
                          char_value(e.copy_table),
                          small_value(e.stmt_number)};
        zbk_execute(&sqlca, kSlotWriteBack, in, std::size(in));
        if (sql_check("EX", sqlca, "23505", 0) != 0 && sql_check("EX", sqlca, "02000", 1) != 0)
            return kFailed;
        if (last_sql.sqlstate == "00000") ++updated;
    }
    trace_printf("\n  %d rows in %s were succesfully updated.", updated, ref_cntl.c_str());
    return 0;
}

// At one source server, the pruning-control rows of every entry are pointed back at the
// entry's version-1 control server.
int hand_back_at(const char* ss) {
    if (connect_if_needed(ss, "source server") != 0) return kFailed;
    int updated = 0;
    progress_list progress("subscriptions", ref_cntl_count);
    for (int i = 0; i < ref_cntl_count && last_sql.rc == 0; ++i) {
        progress.step(i);
        ref_cntl_entry& e = ref_cntl_list[i];
        prepare_set(kPruneHandBack);
        zbk_prepare(&sqlca, kSlotWriteBack, prepare_string.text.c_str(), prepare_string.length);
        if (sql_check("PE", sqlca, "00000", 1) != 0) return kPruneStatementNotPrepared;
        source_key src(e);
        zbk_value in[13] = {char_value(e.cntl_server),
                            char_value(no_alias, &null_ind),
                            char_value(unassigned),
                            char_value(unassigned),
                            char_value(apply_qual),
                            char_value(e.final_set_name, &e.final_set_name_ind),
                            char_value(run_parms.cntl_srvr)};
        src.values(in + 7);
        in[10] = char_value(e.copy_server);
        in[11] = char_value(e.copy_owner);
        in[12] = char_value(e.copy_table);
        zbk_execute(&sqlca, kSlotWriteBack, in, std::size(in));
        if (sql_check("EX", sqlca, "23505", 0) != 0 && sql_check("EX", sqlca, "02000", 1) != 0)
            return kFailed;
        if (last_sql.sqlstate == "00000") ++updated;
    }
    trace_printf("\n %d pruning control rows were updated at %s.", updated, ss);
    return 0;
}

// With no set left in RZV.QMXSNAP_SUBS_SET, the subscription tables are dropped (emptied on
// midrange). When `only_present`, the tables an earlier run removed already are passed over,
// and a missing set table counts as no set left.
int remove_tables_when_no_set_left(bool only_present) {
    int set_table = 1;  // its type letter, when only_present asked for it
    if (only_present && (set_table = catalog_type(kSetTable)) < 0) return kFailed;
    if (set_table > 0) {
        table_name.set(kSetTable);
        int left = find_row_count("", "");
        if (left < 0) return kFailed;
        if (left > 0) return 0;
    }
    fixed_text<200> text;
    for (const char* table : kRemovedByFallback) {
        if (only_present) {
            int type = catalog_type(table);
            if (type < 0) return kFailed;
            if (type == 0) continue;
        }
        if (connected_catalog().keeps_removed_tables) {
            text.assign(" DELETE FROM ", table);
            if (manage_dml(text.c_str()) != 0) return kFailed;
        } else if (drop_table(table) != 0) {
            return kFailed;
        }
    }
    return 0;
}

// The apply qualifier's subscriptions go; with no set left, the subscription tables are
// dropped (emptied on midrange).
int remove_subscriptions() {
    if (connect_if_needed(run_parms.cntl_srvr.c_str(), "V2 control server") != 0) return kFailed;
    fixed_text<200> text;
    for (const char* table : kDeleteOrder) {
        text.assign(" DELETE FROM ", table, " WHERE APPLY_QUAL = ");
        append_string_literal(text, apply_qual.c_str());
        if (manage_dml(text.c_str()) != 0) return kFailed;
    }
    return remove_tables_when_no_set_left(false);
}

// U.QMXSNAP_ROUTING again from its backup, unless it exists. When the copy fails, the
// creation is rolled back with it and the backup stays: the fallback has failed, and the same
// FALLBACK again restores the table from the backup.
int restore_routing_table() {
    if (connect_if_needed(run_parms.routing_srvr.c_str(), "routing server") != 0) return kFailed;
    v1_name routing, backup;
    form_v1_name(routing, kRoutingTable);
    form_v1_name(backup, kRoutingBackup);
    int type = catalog_type(routing.c_str(), catalog_ask::told);
    if (type < 0) return kFailed;
    if (type != 0) return 0;
    fixed_text<kStmtRoom> text;
    text.assign(" CREATE TABLE ", routing, kRoutingColumns);
    if (manage_ddl(text.c_str()) != 0) return kFailed;
    text.assign(" INSERT INTO ", routing, " SELECT * FROM ", backup);
    if (manage_dml(text.c_str()) != 0) return kFailed;
    if (drop_table(backup.c_str()) != 0) return kFailed;
    return 0;
}

// The FALLBACK of a subscriber whose control server holds no set of the apply qualifier. An
// earlier FALLBACK that removed the subscriptions and stopped before the routing table was
// back (or while it removed the subscription tables) is finished; one that completed is told
// with 720 and changes nothing. Anything else is refused as before anything was migrated:
// there is nothing to fall back, and a data server still to be fallen back is run on its own.
int fallback_without_sets(bool set_table, const v1_name& ref_cntl) {
    subscriber_tables t;
    if (read_subscriber_tables(t) != 0) return kFailed;
    // Removed by a FALLBACK: no row of the apply qualifier is left, and either the routing
    // table is not back or the subscription tables were being dropped (the set table first).
    const bool partly_removed = !t.set_table && t.removable > 0;
    if (t.backup && t.subscription_rows == 0 && (!t.routing || partly_removed)) {
        trace_printf("\n  An earlier FALLBACK removed the subscriptions and stopped; the "
                     "subscription tables left over go and the routing table is restored from "
                     "its backup.");
        if (connect_if_needed(run_parms.cntl_srvr.c_str(), "V2 control server") != 0)
            return kFailed;
        if (remove_tables_when_no_set_left(true) != 0) return kFailed;
        if (restore_routing_table() != 0) return kFailed;
        table_name.set(ref_cntl);
        snapshot_and_write(kMsgTableEnded);
        return 0;
    }
    // The version-1 routing table is back and the subscription tables are gone, while the apply
    // trail, which FALLBACK leaves and MIGRATE needs, is still there.
    if (t.routing && t.removable == 0 && t.trail) {
        tell_completed_earlier();
        return 0;
    }
    if (set_table) {
        snapshot_and_write(kMsgNoSubscriptionSets);
    } else {
        table_name.set(kSetTable);
        snapshot_and_write(kMsgTableMissing);
    }
    if (t.routing && !t.backup && !run_parms.data_srvr.empty()) {
        alias_server.set(run_parms.data_srvr);
        snapshot_and_write(kMsgNothingToFallBack);
    }
    return kFailed;
}

}  // namespace

int fallback_ref_cntl_tbl() {
    // Without subscription rows there is no apply qualifier to look for at the control server.
    if (ref_cntl_count == 0) {
        snapshot_and_write(kMsgNoSubscriptionsToFallBack);
        return kFailed;
    }
    v1_name ref_cntl;
    form_v1_name(ref_cntl, kRefCntlTable);
    table_name.set(ref_cntl);
    snapshot_and_write(kMsgTableBegins);
    trace_printf("\nFALLBACK_REF_CNTL_TBL");

    bool set_table = false;
    int sets = count_sets(set_table);
    if (sets < 0) return kFailed;
    if (sets == 0) return fallback_without_sets(set_table, ref_cntl);

    // Reading only, up to the routing backup.
    if (read_source_servers() != 0) return kFailed;
    if (read_current_status() != 0) return kFailed;
    if (warn_registered_targets() != 0) return kFailed;
    if (read_control_servers() != 0) return kFailed;

    // A walk that a reported failure ended early has not reached every server: the steps
    // after it must not run.
    {
        progress_list progress("control servers", control_servers.count);
        for (int i = 0; i < control_servers.count && last_sql.rc == 0; ++i) {
            progress.step(i);
            if (write_back_at(control_servers.names[i].c_str()) != 0) return kFailed;
        }
    }
    if (last_sql.rc != 0) return kFailed;

    if (source_servers.count > 0) {
        trace_printf("\nUPDATE_PRUNCNTL_TBL");
        for (int i = 0; i < source_servers.count && last_sql.rc == 0; ++i) {
            int rc = hand_back_at(source_servers.names[i].c_str());
            if (rc != 0) return rc;
        }
        if (last_sql.rc != 0) return kFailed;
    }

    if (remove_subscriptions() != 0) return kFailed;
    if (restore_routing_table() != 0) return kFailed;

    table_name.set(ref_cntl);
    snapshot_and_write(kMsgTableEnded);
    return 0;
}
