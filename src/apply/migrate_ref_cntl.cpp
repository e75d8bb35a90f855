// migrate_ref_cntl_tbl: the subscriptions of one version-1 control server become subscription
// sets, members and statements at the control server, with the status and synchpoint of each
// version-1 subscription carried over; then the pruning control at its data servers is
// pointed at the new sets.
#include <zbk/zbkapp.h>

#include <iterator>

#include "apply/apply_actions.h"
#include "apply/apply_tables.h"
#include "apply/apply_work.h"
#include "base/run_parms.h"
#include "db/db_helpers.h"
#include "migdb/migdb.h"
#include "migdb/work_lists.h"
#include "msg/issue_msg.h"
#include "msg/msg_context.h"
#include "msg/msg_writer.h"
#include "msg/progress.h"

namespace {

// Each statement has a slot of its own, so the member and statement inserts that
// insert_subscriptions prepares once stay usable while insert_set prepares the set insert again
// for every member entry.
constexpr int kSlotDataServers = 20;
constexpr int kSlotStatus = 19;
constexpr int kSlotMember = 22;
constexpr int kSlotStmt = 23;
constexpr int kSlotSet = 24;

server_list data_servers;

// Constant values of the inserts, in buffers the runtime can take.
char whos_on_first[2] = "S";
char ei_or_call[2] = "E";
char arch_level[5] = "0201";
char refresh_default[2] = "R";
// Shared negative indicator: a value bound with it goes in as NULL, whatever its buffer holds. It
// must stay negative.
int16_t null_ind = -1;

// The text of the data-server queries after their select list.
void data_server_query(fixed_text<kStmtRoom>& out, const char* select) {
    // The table name is appended directly, so `select` has to end in "FROM " with the blank. The
    // two markers take the control server first and the subscriber second.
    out.assign(select, "RZV.GLOBAL_REF_CNTL WHERE VERSION = ", version_no_text,
               " AND CNTL_SERVER = ?  AND SUBSCRIBER = ?  AND DATA_SERVER IS NOT NULL");
}

// The distinct data servers of this control server's work rows, from the migration database.
int read_data_servers() {
    static fixed_text<kStmtRoom> text;
    data_server_query(text, " SELECT COUNT(DISTINCT DATA_SERVER) FROM ");
    int count = fetch_value(text.c_str(), v1_control_server.c_str(), run_parms.subscriber.c_str());
    if (count < 0) return kSubscriptionsFailed;
    // Drops the count left by the previous control server. With no data servers here, the zero
    // makes migrate_ref_cntl_tbl skip the pruning-control step.
    data_servers.count = 0;
    if (count == 0) return 0;
    if (server_list_alloc(data_servers, count) != 0) {
        trace_printf("\n  Out of storage.........!!!!!!!!!");
        return kSubscriptionsFailed;
    }
    // Count and list share one WHERE clause, so the list has room for exactly the rows fetched. IS
    // NOT NULL matters: for the values A, A, B and NULL, COUNT(DISTINCT) gives 2, but without that
    // condition SELECT DISTINCT would return three rows.
    data_server_query(text, " SELECT DISTINCT DATA_SERVER FROM ");
    prepare_set(text.c_str());
    if (prepare_traced(kSlotDataServers) != 0) return kSubscriptionsFailed;
    zbk_value in[] = {char_value(v1_control_server), char_value(run_parms.subscriber)};
    if (open_cursor(kSlotDataServers, in, std::size(in)) != 0) return kSubscriptionsFailed;
    for (int i = 0; i < data_servers.count && last_sql.rc == 0; ++i) {
        fixed_text<18> name;
        zbk_value out = char_value(name);
        if (fetch_row(kSlotDataServers, &out, 1) != 0) return kSubscriptionsFailed;
        data_servers.names[i].set(trim(name.c_str()));
    }
    if (close_cursor(kSlotDataServers) != 0) return kSubscriptionsFailed;
    return 0;
}

// The version-1 STATUS, synchpoint, log marker and last run of every entry of this control
// server, when its version-1 subscription is found.
int read_v1_status() {
    // The entries are already in memory in ref_cntl_list; only their run state is read from the
    // version-1 server. This has to happen before insert_set, which writes these fields into the
    // set row.
    if (connect_if_needed(v1_control_server.c_str(), "V1 control server") != 0)
        return kSubscriptionsFailed;
    v1_name ref_cntl;
    form_v1_name(ref_cntl, kRefCntlTable);
    table_name.set(ref_cntl);
    prepare_string.text.assign(kRefCntlStatusSelect, ref_cntl, kRefCntlStatusWhere);
    prepare_sync();
    if (prepare_traced(kSlotStatus) != 0) return kSubscriptionsFailed;

    progress_list progress("subscriptions", ref_cntl_count);
    for (int i = 0; i < ref_cntl_count && last_sql.rc == 0; ++i) {
        progress.step(i);
        ref_cntl_entry& e = ref_cntl_list[i];
        if (!entry_of_v1_server(e)) continue;
        // The four values that identify a version-1 subscription, bound in marker order.
        zbk_value in[] = {char_value(e.copy_server), char_value(e.copy_owner),
                          char_value(e.copy_table), small_value(e.stmt_number)};
        int16_t status = 0;
        bit10_field synchpoint;
        fixed_text<26> logmarker, lastrun;
        // The row is fetched into locals that start as NULL for every entry, so nothing carries
        // over from the entry before.
        int16_t synchpoint_ind = -1, logmarker_ind = -1, lastrun_ind = -1;
        zbk_value out[] = {small_value(status), bits_value(synchpoint, &synchpoint_ind),
                           char_value(logmarker, &logmarker_ind),
                           char_value(lastrun, &lastrun_ind)};
        bool found = false;
        if (fetch_one_row(kSlotStatus, in, std::size(in), out, std::size(out), &found) != 0)
            return kSubscriptionsFailed;
        // An entry without a version-1 row keeps the state it already had. If its lastrun_ind is
        // negative, insert_set then uses the insert that takes no last run.
        if (!found) continue;
        e.status = status;
        e.synchpoint = synchpoint;
        e.synchpoint_ind = synchpoint_ind;
        e.logmarker.set(logmarker);
        e.logmarker_ind = logmarker_ind;
        e.lastrun.set(lastrun);
        e.lastrun_ind = lastrun_ind;
    }
    return 0;
}

// Counts only rows really inserted; a row that exists already (23505) is not counted.
struct insert_counts {
    int16_t sets = 0;
    int16_t members = 0;
    int16_t stmts = 0;
};

// The set row of a member entry; a set that exists already is accepted without a message.
int insert_set(ref_cntl_entry& e, insert_counts& counts) {
    bool carried_lastrun = e.lastrun_ind >= 0;
    // The two texts differ in their markers: with a carried last run 19 values are bound, without
    // it 18. The choice can change from one entry to the next, so the statement is prepared for
    // each entry.
    prepare_set(carried_lastrun ? kSetInsert : kSetInsertCurrent);
    if (prepare_traced(kSlotSet) != 0) return kSubscriptionsFailed;

    // A negative `enable` counts as not given and activates the set; 0 and above are taken as they
    // are.
    int16_t activate = e.enable >= 0 ? e.enable : 1;
    bool has_timing = e.refresh_timing_ind >= 0;
    // The event name is passed on only for timing "B". With any other timing, or none, it is
    // stored as NULL even if the entry holds one.
    bool by_event = has_timing && e.refresh_timing == "B";
    int32_t max_synch_minutes = 0;
    // Sized for the longer form. The order of the assignments below is the marker order, so a
    // value added or removed here needs the same change in both insert texts.
    zbk_value in[19];
    int n = 0;
    in[n++] = char_value(apply_qual);
    in[n++] = char_value(e.final_set_name, &e.final_set_name_ind);
    in[n++] = char_value(whos_on_first);
    in[n++] = small_value(activate);
    in[n++] = char_value(e.data_server);
    in[n++] = char_value(e.copy_server);
    in[n++] = small_value(e.status);
    if (carried_lastrun) in[n++] = char_value(e.lastrun, &e.lastrun_ind);
    in[n++] = has_timing ? char_value(e.refresh_timing, &e.refresh_timing_ind)
                         : char_value(refresh_default);
    in[n++] = int_value(e.interval_minutes);
    in[n++] = char_value(e.event_name, by_event ? &e.event_name_ind : &null_ind);
    in[n++] = char_value(e.logmarker, &e.logmarker_ind);
    in[n++] = bits_value(e.synchpoint, &e.synchpoint_ind);
    // The log marker is bound on both sides of the synchpoint because the insert takes it twice;
    // leaving one out would shift every later value.
    in[n++] = char_value(e.logmarker, &e.logmarker_ind);
    // The 0 in max_synch_minutes is never stored, since the indicator makes it NULL.
    in[n++] = int_value(max_synch_minutes, &null_ind);
    in[n++] = small_value(e.aux_stmts);
    in[n++] = char_value(arch_level);
    in[n++] = char_value(e.data_alias, &e.data_alias_ind);
    in[n++] = char_value(e.copy_alias, &e.copy_alias_ind);
    zbk_execute(&sqlca, kSlotSet, in, n);
    // 23505 is the duplicate-key state, normal here because members share sets. For three new
    // members of one new set, the first inserts the set row and the other two get 23505, leaving
    // sets at 1 and members at 3.
    if (sql_check("EX", sqlca, "23505", 1) != 0) return kSubscriptionsFailed;
    if (last_sql.sqlstate == "00000") ++counts.sets;
    return 0;
}

int insert_member(ref_cntl_entry& e, insert_counts& counts) {
    // The source owner, table and view qualifier are copied into locals with their indicators, so
    // they can be bound without touching the entry.
    entry_source src = source_of(e);
    fixed_text<18> owner, table;
    owner.set(src.owner);
    table.set(src.table);
    int16_t view_qual = src.view_qual;
    int16_t owner_ind = src.owner_ind, table_ind = src.table_ind, vq_ind = src.view_qual_ind;

    // PREDICATES by ACTION_ON_PRED: "R" removes them, "S" substitutes them.
    zbk_value predicates = text_value(e.predicates, &e.predicates_ind);
    // Any other action, or a NULL one, leaves the entry's own predicates bound. With "S" the
    // substitute brings its own indicator, so a NULL substitute also stores NULL.
    if (e.action_on_pred_ind >= 0 && e.action_on_pred == "R")
        predicates = text_value(e.predicates, &null_ind);
    else if (e.action_on_pred_ind >= 0 && e.action_on_pred == "S")
        predicates = text_value(e.substitute_pred, &e.substitute_pred_ind);

    zbk_value in[] = {
        char_value(apply_qual),        char_value(e.final_set_name, &e.final_set_name_ind),
        char_value(whos_on_first),     char_value(owner, &owner_ind),
        char_value(table, &table_ind), small_value(view_qual, &vq_ind),
        char_value(e.copy_owner),      char_value(e.copy_table),
        char_value(e.copy_condensed),  char_value(e.copy_complete),
        small_value(e.copy_structure), predicates};
    zbk_execute(&sqlca, kSlotMember, in, std::size(in));
    if (sql_check("EX", sqlca, "23505", 1) != 0) return kSubscriptionsFailed;
    // Unlike a repeated set, a repeated member is reported, but the walk goes on with the next
    // entry.
    if (last_sql.sqlstate == "23505") snapshot_and_write(kMsgRowExists);
    if (last_sql.sqlstate == "00000") ++counts.members;
    return 0;
}

// A statement entry refers to its set by name only and never passes through insert_set; the set
// row comes from the member entries.
int insert_stmt(ref_cntl_entry& e, insert_counts& counts) {
    // Only "S" replaces the statement text; any other action keeps the entry's own.
    bool substitute = e.action_on_sqlstmt_ind >= 0 && e.action_on_sqlstmt == "S";
    zbk_value sql_stmt = substitute ? text_value(e.substitute_sqlstmt, &e.substitute_sqlstmt_ind)
                                    : text_value(e.sql_stmt, &e.sql_stmt_ind);
    // ACCEPT_SQLSTATES: the first 50 characters of PREDICATES.
    fixed_text<50> accept;
    accept.set(e.predicates.c_str(), static_cast<size_t>(e.predicates.len()));
    int16_t accept_ind = e.predicates_ind;

    zbk_value in[] = {char_value(apply_qual),
                      char_value(e.final_set_name, &e.final_set_name_ind),
                      char_value(whos_on_first),
                      char_value(e.before_or_after, &e.before_or_after_ind),
                      small_value(e.stmt_number),
                      char_value(ei_or_call),
                      sql_stmt,
                      char_value(accept, &accept_ind)};
    zbk_execute(&sqlca, kSlotStmt, in, std::size(in));
    if (sql_check("EX", sqlca, "23505", 1) != 0) return kSubscriptionsFailed;
    if (last_sql.sqlstate == "23505") snapshot_and_write(kMsgRowExists);
    if (last_sql.sqlstate == "00000") ++counts.stmts;
    return 0;
}

// Sets, members and statements of this control server's entries at the control server.
int insert_subscriptions() {
    // Both texts are the same for every entry, so they are prepared once, ahead of the loop. The
    // session must already be at the control server, which migrate_ref_cntl_tbl sees to.
    prepare_set(kMemberInsert);
    if (prepare_traced(kSlotMember) != 0) return kSubscriptionsFailed;
    prepare_set(kStmtInsert);
    if (prepare_traced(kSlotStmt) != 0) return kSubscriptionsFailed;

    insert_counts counts;
    progress_list progress("subscriptions", ref_cntl_count);
    for (int i = 0; i < ref_cntl_count && last_sql.rc == 0; ++i) {
        progress.step(i);
        ref_cntl_entry& e = ref_cntl_list[i];
        if (!entry_of_v1_server(e) || entry_skipped(e)) continue;
        // Tested before either kind of insert, as all three rows carry the set name. Entries
        // earlier in the list may have been inserted by then.
        if (e.final_set_name_ind < 0) return refuse_no_final_set(e);
        // The set goes in before its member, and a failed set insert keeps the member from being
        // tried.
        int rc = entry_is_statement(e) ? insert_stmt(e, counts)
                                       : (insert_set(e, counts) != 0 ? kSubscriptionsFailed
                                                                     : insert_member(e, counts));
        if (rc != 0) return rc;
    }
    trace_printf("\n  %d rows were inserted into %s.", counts.sets, "RZV.QMXSNAP_SUBS_SET");
    trace_printf("\n  %d rows were inserted into %s.", counts.members, "RZV.QMXSNAP_SUBS_MEMBR");
    trace_printf("\n  %d rows were inserted into %s.", counts.stmts, "RZV.QMXSNAP_SUBS_STMTS");
    trace_printf("\n subscriber is %s, and apply qualifier is %s.", run_parms.subscriber.c_str(),
                 apply_qual.c_str());
    return 0;
}

}  // namespace

// Works on the server named in v1_control_server, which the caller must set first. The session
// moves from the migration database to the version-1 server and then to the control server, and
// read_data_servers and insert_subscriptions rely on being called at the right stop.
int migrate_ref_cntl_tbl() {
    trace_printf("\nMIGRATE_REF_CNTL_TBL");
    v1_name ref_cntl;
    form_v1_name(ref_cntl, kRefCntlTable);
    table_name.set(ref_cntl);
    snapshot_and_write(kMsgTableBegins);

    if (connect_migdb() != 0) return kSubscriptionsFailed;
    if (read_data_servers() != 0) return kSubscriptionsFailed;
    // A failed check and copy servers that are not ready both stop the migration here, before any
    // subscription row is inserted.
    if (check_auto_registration_server() != 0 || copy_servers_ready == 0)
        return kSubscriptionsFailed;
    if (read_v1_status() != 0) return kSubscriptionsFailed;

    if (connect_if_needed(run_parms.cntl_srvr.c_str(), "V2 control server") != 0)
        return kSubscriptionsFailed;
    fixed_text<8> cntl_alias;
    // Copied while the session is at the control server, so a later change of connection does not
    // alter the name handed to update_pruncntl_tbl.
    cntl_alias.set(connection.connected_server);  // empty when the session was never moved
    if (insert_subscriptions() != 0) return kSubscriptionsFailed;

    if (data_servers.count > 0) {
        int rc = update_pruncntl_tbl(data_servers, cntl_alias.c_str());
        if (rc != 0) return rc;
    }
    // Set again for the end message, because table_name is shared context that other steps write
    // too.
    table_name.set(ref_cntl);
    snapshot_and_write(kMsgTableEnded);
    return 0;
}
