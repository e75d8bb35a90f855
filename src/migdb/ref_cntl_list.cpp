// get_global_ref_cntl_data: the subscription work list of the subscriber, from
// RZV.GLOBAL_REF_CNTL rows of the run's version, with the apply qualifier and each entry's
// number of other statements in its final set (AUX_STMTS).
#include <zbk/zbkapp.h>

#include <iterator>
#include <new>

#include "base/run_parms.h"
#include "db/db_helpers.h"
#include "db/db_session.h"
#include "migdb/migdb.h"
#include "migdb/work_lists.h"
#include "msg/msg_writer.h"

// Loads the subscriptions of one subscriber in the order of their copy servers: a count sizes the
// array, then a cursor fills it. Long texts pass through shared buffers into the entry before the
// next row overwrites them. The first row also decides the apply qualifier, and a separate count,
// run while the cursor is open, gives an entry the size of its final set. The version has to be
// settled beforehand, since each statement here selects by it.
ref_cntl_entry* ref_cntl_list = nullptr;
int ref_cntl_count = 0;
fixed_text<18> apply_qual;

namespace {

// Has to differ from the slots of the other cursors, because this one stays open while
// count_aux_stmts runs its own query for a row.
constexpr int kSlotRefCntl = 38;

// The long VARCHAR values of the row being fetched, before they are kept at their length.
varchar_field<512> fetched_predicates;
varchar_field<1024> fetched_sql_stmt;
varchar_field<512> fetched_substitute_pred;
varchar_field<1024> fetched_substitute_sqlstmt;

// Copies one fetched text into the entry's own storage. A null column gives an empty text whatever
// the buffer still holds from an earlier row; a nonzero result is reported by fetch_entry as lack
// of storage.
template <size_t N, size_t M>
int keep_text(owned_text<N>& kept, varchar_field<M>& fetched, int16_t ind) {
    // Besides ending the text, this brings len into the range 0 to M, so the cast to size_t below
    // cannot turn a negative length into a huge one.
    fetched.terminate();
    if (ind < 0) {
        kept.clear();
        return 0;
    }
    return kept.set(fetched.text, static_cast<size_t>(fetched.len));
}

// The 32 columns of one row go into the entry's fields, the long texts through the buffers above.
int fetch_entry(ref_cntl_entry& e) {
    // The values are matched by position to the SELECT list in get_global_ref_cntl_data, so both
    // have to change together. A text column points at its shared buffer, but its indicator goes
    // straight into the entry.
    zbk_value out[] = {
        char_value(e.cntl_server),
        char_value(e.data_alias, &e.data_alias_ind),
        char_value(e.copy_alias, &e.copy_alias_ind),
        small_value(e.enable),
        char_value(e.data_server),
        char_value(e.base_owner),
        char_value(e.base_table),
        small_value(e.stmt_number),
        char_value(e.copy_owner),
        char_value(e.copy_table),
        char_value(e.runmode),
        small_value(e.status),
        int_value(e.interval_minutes),
        char_value(e.copy_condensed),
        char_value(e.copy_complete),
        small_value(e.copy_structure),
        char_value(e.copy_server),
        text_value(fetched_predicates, &e.predicates_ind),
        text_value(fetched_sql_stmt, &e.sql_stmt_ind),
        char_value(e.before_or_after, &e.before_or_after_ind),
        char_value(e.action_on_pred, &e.action_on_pred_ind),
        text_value(fetched_substitute_pred, &e.substitute_pred_ind),
        char_value(e.action_on_sqlstmt, &e.action_on_sqlstmt_ind),
        text_value(fetched_substitute_sqlstmt, &e.substitute_sqlstmt_ind),
        char_value(e.final_set_name, &e.final_set_name_ind),
        char_value(e.omit, &e.omit_ind),
        char_value(e.new_apply_qual, &e.new_apply_qual_ind),
        char_value(e.refresh_timing, &e.refresh_timing_ind),
        char_value(e.event_name, &e.event_name_ind),
        char_value(e.source_owner, &e.source_owner_ind),
        char_value(e.source_table, &e.source_table_ind),
        small_value(e.source_view_qual, &e.source_view_qual_ind),
    };
    if (fetch_row(kSlotRefCntl, out, std::size(out)) != 0) return 4;
    // Runs only after a successful fetch, when lengths and indicators belong to this row. The
    // first text that cannot be kept stops the chain and fails the entry.
    if (keep_text(e.predicates, fetched_predicates, e.predicates_ind) != 0 ||
        keep_text(e.sql_stmt, fetched_sql_stmt, e.sql_stmt_ind) != 0 ||
        keep_text(e.substitute_pred, fetched_substitute_pred, e.substitute_pred_ind) != 0 ||
        keep_text(e.substitute_sqlstmt, fetched_substitute_sqlstmt, e.substitute_sqlstmt_ind) !=
            0) {
        trace_printf("\n  Out of storage........!!!!!!!!!!!!");
        return 4;
    }
    return 0;
}

template <size_t N>
void trim_in_place(fixed_text<N>& t) {
    // trim returns a copy in a buffer of its own, so t is not overwritten while it is being read.
    t.set(trim(t.c_str()));
}

// The number of other non-omitted rows of the entry's final set.
int count_aux_stmts(ref_cntl_entry& e) {
    // The conditions match those under which the caller gets here (same version and subscriber,
    // OMIT null), so the count takes in the entry itself.
    fixed_text<300> text;
    text.assign(" SELECT COUNT(*) FROM RZV.GLOBAL_REF_CNTL WHERE VERSION = ", version_no_text,
                " AND SUBSCRIBER = ?  AND FINAL_SET_NAME = ? AND OMIT IS NULL");
    int n = fetch_value(text.c_str(), run_parms.subscriber.c_str(), e.final_set_name.c_str());
    // The entry's own row is subtracted: a set of 3 rows gives 2 other statements, and a set of 1
    // gives 0. A count of 0 would mean that the entry's own row was not found, and it fails just
    // as a negative result does.
    if (n - 1 < 0) return -1;
    e.aux_stmts = static_cast<int16_t>(n - 1);
    trace_printf("\nAUX_STMTS = %d", e.aux_stmts);
    return 0;
}

}  // namespace

int get_global_ref_cntl_data() {
    trace_printf("\nGET_GLOBAL_REF_CNTL_DATA");
    if (connect_migdb() != 0) return kSubscriptionListFailed;

    fixed_text<200> count_text;
    count_text.assign(" SELECT COUNT(*) FROM RZV.GLOBAL_REF_CNTL WHERE VERSION = ", version_no_text,
                      " AND SUBSCRIBER = ? ");
    int count = fetch_value(count_text.c_str(), run_parms.subscriber.c_str(), "");
    if (count < 0) return kSubscriptionListFailed;

    // Unlike the registration list, an empty subscription list is accepted. One entry is still
    // allocated, the loop below does not run, and apply_qual keeps the value it had.
    ref_cntl_list = new (std::nothrow) ref_cntl_entry[count > 0 ? count : 1];
    if (ref_cntl_list == nullptr) {
        trace_printf("\n  Out of storage........!!!!!!!!!!!!");
        return kSubscriptionListFailed;
    }
    ref_cntl_count = count;

    prepare_set("SELECT  CNTL_SERVER, DATA_ALIAS, COPY_ALIAS, ENABLE, DATA_SERVER, BASE_OWNER, "
                "BASE_TABLE, STMT_NUMBER, COPY_OWNER, COPY_TABLE, RUNMODE, STATUS, "
                "INTERVAL_MINUTES, COPY_CONDENSED , COPY_COMPLETE, COPY_STRUCTURE, COPY_SERVER, "
                "PREDICATES, SQL_STMT, BEFORE_OR_AFTER, ACTION_ON_PRED, SUBSTITUTE_PRED, "
                "ACTION_ON_SQLSTMT, SUBSTITUTE_SQLSTMT, FINAL_SET_NAME, OMIT, NEW_APPLY_QUAL, "
                "REFRESH_TIMING, EVENT_NAME, SOURCE_OWNER, SOURCE_TABLE, SOURCE_VIEW_QUAL  FROM "
                "RZV.GLOBAL_REF_CNTL  WHERE VERSION = ?  AND SUBSCRIBER = ? "
                " ORDER BY COPY_SERVER");
    if (prepare_traced(kSlotRefCntl) != 0) return kSubscriptionListFailed;
    // The marker values point at this local and at run_parms, so both have to stay in place until
    // the cursor is open.
    int16_t version = run_parms.version_no;
    zbk_value in[] = {small_value(version), char_value(run_parms.subscriber)};
    if (open_cursor(kSlotRefCntl, in, std::size(in)) != 0) return kSubscriptionListFailed;

    for (int i = 0; i < ref_cntl_count && last_sql.rc == 0; ++i) {
        ref_cntl_entry& e = ref_cntl_list[i];
        if (fetch_entry(e) != 0) return kSubscriptionListFailed;
        // Only the first row, the one with the lowest COPY_SERVER, decides the qualifier for the
        // whole list. A null NEW_APPLY_QUAL there makes the subscriber's name the qualifier; later
        // rows are not consulted.
        if (i == 0)
            apply_qual.set(trim(e.new_apply_qual_ind < 0 ? run_parms.subscriber.c_str()
                                                         : e.new_apply_qual.c_str()));
        // The trimming comes before the tests below, so that RUNMODE is compared with "EI" without
        // surrounding blanks.
        trim_in_place(e.cntl_server);
        trim_in_place(e.copy_owner);
        trim_in_place(e.copy_table);
        trim_in_place(e.runmode);
        trim_in_place(e.copy_server);
        // Rows with RUNMODE "EI" and omitted rows stay in the list but get no count. Any non-null
        // OMIT counts as omitted, whatever its value, since only the indicator is tested.
        if (e.runmode == "EI" || e.omit_ind >= 0) continue;
        if (e.final_set_name_ind < 0) {
            // No final set: such a subscription cannot be migrated and the subscription step
            // refuses it; fallback and cleanup pass it over. It has no other statements.
            trace_printf("\nThe final set name is not assigned for copy table %s",
                         e.copy_table.c_str());
            e.aux_stmts = 0;
            continue;
        }
        if (count_aux_stmts(e) != 0) return kSubscriptionListFailed;
    }

    if (close_cursor(kSlotRefCntl) != 0) return kSubscriptionListFailed;
    // The commit waits until the cursor is closed and the last set is counted; it ends the unit of
    // work in which the list was read. Its failure fails the whole load, although the entries are
    // already filled.
    zbk_commit(&sqlca);
    if (sql_check("CM", sqlca, "00000", 1) != 0) return kSubscriptionListFailed;
    return 0;
}
