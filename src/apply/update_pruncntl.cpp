// update_pruncntl_tbl: at every data server of the control server, the pruning-control rows
// of the work list's subscriptions are pointed at their new subscription set and control
// server; those of omitted subscriptions are deleted.
#include <zbk/zbkapp.h>

#include <iterator>

#include "apply/apply_actions.h"
#include "apply/apply_tables.h"
#include "apply/apply_work.h"
#include "base/run_parms.h"
#include "db/db_helpers.h"
#include "migdb/work_lists.h"
#include "msg/issue_msg.h"
#include "msg/msg_context.h"
#include "msg/msg_writer.h"
#include "msg/progress.h"

namespace {

// Separate slots keep both statements prepared at once, since deletes and updates alternate as the
// work list is walked.
constexpr int kSlotPruneDelete = 21;
constexpr int kSlotPruneUpdate = 12;

// Both statements end in the same condition, so fill_condition can serve either one; only the
// markers in head differ.
int prepare_prune_statement(int slot, const char* head) {
    prepare_string.text.assign(head, " WHERE CNTL_SERVER = ?", kPruneCondition);
    prepare_sync();
    trace_printf("\n  prepare_string is %s.", prepare_string.text.c_str());
    zbk_prepare(&sqlca, slot, prepare_string.text.c_str(), prepare_string.length);
    return sql_check("PE", sqlca, "00000", 1);
}

// The condition's seven values for an entry: the control server, the source and the target.
struct prune_key {
    // Copies of the source values and their null indicators. The binds take the indicators'
    // addresses, so the key has to stay in scope until the statement has been executed.
    fixed_text<18> owner, table;
    int16_t view_qual, owner_ind, table_ind, view_qual_ind;
};

// Writes in[0] to in[6] in marker order, so the caller must provide room for seven values from the
// pointer it passes.
void fill_condition(ref_cntl_entry& e, prune_key& k, zbk_value* in) {
    entry_source src = source_of(e);
    k.owner.set(src.owner);
    k.table.set(src.table);
    k.view_qual = src.view_qual;
    k.owner_ind = src.owner_ind;
    k.table_ind = src.table_ind;
    k.view_qual_ind = src.view_qual_ind;
    in[0] = char_value(v1_control_server);
    in[1] = char_value(k.owner, &k.owner_ind);
    in[2] = char_value(k.table, &k.table_ind);
    in[3] = small_value(k.view_qual, &k.view_qual_ind);
    in[4] = char_value(e.copy_server);
    in[5] = char_value(e.copy_owner);
    in[6] = char_value(e.copy_table);
}

// One data server: every entry of the whole work list.
int repoint_at(const char* ds, fixed_text<8>& cntl_alias) {
    // The connection comes first because both statements are prepared anew at each data server.
    if (connect_if_needed(ds, "data server") != 0) return kSubscriptionsFailed;
    if (prepare_prune_statement(kSlotPruneDelete, " DELETE FROM RZV.QMXSNAP_PRUNCNTL") != 0)
        return kPruneStatementNotPrepared;
    if (prepare_prune_statement(kSlotPruneUpdate,
                                " UPDATE RZV.QMXSNAP_PRUNCNTL SET APPLY_QUAL = ?,      "
                                "SET_NAME = ?,      CNTL_SERVER = ?,      CNTL_ALIAS = ? ") != 0)
        return kPruneStatementNotPrepared;
    int16_t deleted = 0, updated = 0;
    progress_list progress("subscriptions", ref_cntl_count);
    for (int i = 0; i < ref_cntl_count && last_sql.rc == 0; ++i) {
        progress.step(i);
        ref_cntl_entry& e = ref_cntl_list[i];
        prune_key key;
        // Only an omitted entry that is not a statement is deleted; every other entry goes on to
        // the update.
        if (entry_omitted(e) && !entry_is_statement(e)) {
            zbk_value in[7];
            fill_condition(e, key, in);
            zbk_execute(&sqlca, kSlotPruneDelete, in, std::size(in));
            // The whole list is tried at each data server, so finding no row (02000) is an
            // accepted outcome and just is not counted.
            if (sql_check("EX", sqlca, "02000", 1) != 0) return kSubscriptionsFailed;
            if (last_sql.sqlstate == "00000") ++deleted;
            continue;
        }
        // The update binds the set name without its indicator, so a null name has to be refused
        // before that.
        if (e.final_set_name_ind < 0) return refuse_no_final_set(e);
        // Four values for the SET clause come first; the condition then fills in[4] to in[10],
        // making eleven.
        zbk_value in[11] = {
            char_value(apply_qual),
            char_value(e.final_set_name),
            char_value(run_parms.cntl_srvr),
            char_value(cntl_alias),
        };
        fill_condition(e, key, in + 4);
        zbk_execute(&sqlca, kSlotPruneUpdate, in, std::size(in));
        // Either state is enough: 02000 is tried only when the check that accepts 23505 has
        // failed.
        if (sql_check("EX", sqlca, "23505", 0) != 0 && sql_check("EX", sqlca, "02000", 1) != 0)
            return kSubscriptionsFailed;
        // A duplicate row gets a message and stays uncounted, without failing the step.
        if (last_sql.sqlstate == "23505") snapshot_and_write(kMsgPruneRowDuplicate);
        if (last_sql.sqlstate == "00000") ++updated;
    }
    trace_printf("\n %d pruning control rows were deleted at %s.", deleted, ds);
    trace_printf("\n %d pruning control rows were updated at %s.", updated, ds);
    return 0;
}

}  // namespace

int update_pruncntl_tbl(const server_list& data_servers, const char* cntl_alias) {
    trace_printf("\nUPDATE_PRUNCNTL_TBL");
    fixed_text<8> alias;
    // The alias is cut to 8 characters if longer.
    alias.set(cntl_alias);
    // The first server that fails ends the loop, and its code is returned.
    for (int i = 0; i < data_servers.count && last_sql.rc == 0; ++i) {
        int rc = repoint_at(data_servers.names[i].c_str(), alias);
        if (rc != 0) return rc;
    }
    return 0;
}
