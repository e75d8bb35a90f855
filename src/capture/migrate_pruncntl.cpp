// MIGRATE of the pruning control: every version-1 pruning-control table is kept as a backup,
// its name becomes a view over RZV.QMXSNAP_PRUNCNTL, and its rows are copied there under the
// source names of every registration that names the table, waiting for their subscription set.
// The view and those copies are committed together, so a view tells that the copy is complete:
// a later run passes over it and never brings back a row that a later step removed on purpose.
#include <zbk/zbkapp.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "capture/capture_actions.h"
#include "capture/capture_ddl.h"
#include "capture/capture_tables.h"
#include "capture/prune_names.h"
#include "db/db_helpers.h"
#include "db/db_session.h"
#include "migdb/work_lists.h"
#include "msg/issue_msg.h"
#include "msg/msg_context.h"
#include "msg/msg_writer.h"
#include "msg/progress.h"

namespace {

constexpr int kSlotBackupRows = 13;
constexpr int kSlotPruneInsert = 14;
constexpr int kSlotPrunePresent = 31;

// One backup row and the source values of the pass being inserted.
struct prune_row {
    fixed_text<18> copy_server;
    fixed_text<18> copy_owner;
    fixed_text<18> copy_table;
    fixed_text<26> logmarker;
    bit10_field prune_limit_seq;
    fixed_text<18> cntl_server;
    int16_t copy_structure = 0;
    int16_t logmarker_ind = 0;
    int16_t prune_limit_seq_ind = 0;
    fixed_text<18> source_owner;
    fixed_text<18> source_table;
    int16_t source_view_qual = 0;
};

prune_row row;
char kPlaceholder[] = "?";
fixed_text<8> null_alias;
int16_t null_ind = -1;

// For each entry MIGRATE converts, the next such entry that names the same version-1 table,
// or -1: the entries whose rows are copied with the table's view.
int* next_sharing = nullptr;

int compare_names(const prune_names& a, const prune_names& b) {
    int c = strcmp(a.owner.c_str(), b.owner.c_str());
    return c != 0 ? c : strcmp(a.table.c_str(), b.table.c_str());
}

// Links the entries of each table in list order. 0, or 4 without storage for it.
int link_sharing_entries() {
    int n = cd_cntl_count > 0 ? cd_cntl_count : 1;
    delete[] next_sharing;
    next_sharing = new (std::nothrow) int[n];
    prune_names* names = new (std::nothrow) prune_names[n];
    int* order = new (std::nothrow) int[n];
    int rc = 0;
    if (next_sharing == nullptr || names == nullptr || order == nullptr) {
        trace_printf("\n  Out of storage.........!!!!!!!!!");
        rc = 4;
    }
    int converted = 0;
    for (int i = 0; rc == 0 && i < cd_cntl_count; ++i) {
        next_sharing[i] = -1;
        if (entry_omitted(cd_cntl_list[i])) continue;
        form_prune_names(cd_cntl_list[i], names[i]);
        order[converted++] = i;
    }
    if (rc == 0) {
        std::sort(order, order + converted, [names](int a, int b) {
            int c = compare_names(names[a], names[b]);
            return c != 0 ? c < 0 : a < b;
        });
        for (int k = 1; k < converted; ++k)
            if (compare_names(names[order[k - 1]], names[order[k]]) == 0)
                next_sharing[order[k - 1]] = order[k];
    }
    delete[] names;
    delete[] order;
    return rc;
}

// Puts the view over RZV.QMXSNAP_PRUNCNTL under the version-1 name; not committed.
int create_view(const prune_names& n) {
    fixed_text<kStmtRoom> text;
    text.assign(" CREATE VIEW ", n.quoted, kPruneCntlViewText);
    return manage_ddl(text.c_str()) != 0 ? 4 : 0;
}

// Turns the version-1 table into its backup (committed with the drop of the table) and puts
// the view in its place (not committed).
int convert_table(const prune_names& n) {
    if (create_n_copy_tbl(n.quoted.c_str(), n.backup.c_str(), kPruneCntlColumns, "") != 0) return 4;
    // A copy refused as a duplicate kept nothing: the version-1 table must not be dropped.
    if (copy_refused()) return 4;
    if (drop_table(n.quoted.c_str()) != 0) return 4;
    return create_view(n);
}

// The version-1 name is gone. When its backup is there, an earlier run committed the backup
// and the drop of the table and stopped before the view and the copies were committed: the
// view is made now (not committed) and the rows are copied as for a table converted now.
// 1 the view was made, 0 there is no backup either (726, nothing to do), 4 failed.
int finish_missing_name(const prune_names& n) {
    int kept = catalog_type(n.backup.c_str());
    if (kept < 0) return 4;
    table_name.set(n.plain);
    if (kept != 'T') {
        snapshot_and_write(kMsgTableMissing);
        return 0;
    }
    snapshot_and_write(kMsgResumedFromBackup);
    if (create_view(n) != 0) return 4;
    return 1;
}

// A backup row that RZV.QMXSNAP_PRUNCNTL holds already for the pass: traced and passed over.
void report_present() {
    trace_printf("\nCOPY_SERVER = %s, COPY_OWNER = %s, COPY_TABLE = %s", row.copy_server.c_str(),
                 row.copy_owner.c_str(), row.copy_table.c_str());
    trace_printf("\nSOURCE_OWNER = %s, SOURCE_TABLE = %s, SOURCE_VIEW_QUAL =%d",
                 row.source_owner.c_str(), row.source_table.c_str(), row.source_view_qual);
    issue_and_write(kMsgRowExists);
}

// Whether RZV.QMXSNAP_PRUNCNTL holds the pass's target and source already, in whatever set:
// once the subscriber's MIGRATE has moved a row to its subscription set, a copy with the
// placeholders would belong to no set and stall the pruning of its change table for good.
// 0 absent, 1 present, 4 the query failed.
int row_present() {
    zbk_value key[] = {
        char_value(row.copy_server),  char_value(row.copy_owner),
        char_value(row.copy_table),   char_value(row.source_owner),
        char_value(row.source_table), small_value(row.source_view_qual),
    };
    int16_t count = 0;
    zbk_value out = small_value(count);
    if (fetch_one_row(kSlotPrunePresent, key, std::size(key), &out, 1) != 0) return 4;
    return count > 0 ? 1 : 0;
}

int insert_pass(const zbk_value (&in)[13]) {
    int present = row_present();
    if (present == 4) return 4;
    if (present == 1) {
        report_present();
        return 0;
    }
    zbk_execute(&sqlca, kSlotPruneInsert, in, std::size(in));
    if (sql_check("EX", sqlca, "23505", 1) != 0) return 4;
    if (last_sql.sqlstate == "23505") report_present();
    return 0;
}

// Copies the backup's `count` rows into RZV.QMXSNAP_PRUNCNTL, once per pass of the entry.
int copy_backup_rows(const cd_cntl_entry& e, const prune_names& n, int count) {
    prepare_string.text.set("SELECT  COPY_SERVER, COPY_OWNER, COPY_TABLE, QMXSNAP_LOGMARKER, "
                            "PRUNE_LIMIT_SEQ, CNTL_SERVER, COPY_STRUCTURE  FROM ");
    prepare_string.text.append(n.backup);
    prepare_sync();
    if (prepare_traced(kSlotBackupRows) != 0) return 4;
    if (open_cursor(kSlotBackupRows, nullptr, 0) != 0) return 4;
    prepare_set(" INSERT INTO RZV.QMXSNAP_PRUNCNTL( TARGET_SERVER, TARGET_OWNER, TARGET_TABLE, "
                "SYNCHTIME, SYNCHPOINT, SOURCE_OWNER, SOURCE_TABLE, SOURCE_VIEW_QUAL, APPLY_QUAL, "
                "SET_NAME, CNTL_SERVER, TARGET_STRUCTURE, CNTL_ALIAS ) VALUES ( ?, ?, ?, ?, ?, "
                "?, ?, ?, ?, ?,  ?, ?, ? )");
    if (prepare_traced(kSlotPruneInsert) != 0) return 4;
    if (prepare_text(kSlotPrunePresent,
                     " SELECT COUNT(*) FROM RZV.QMXSNAP_PRUNCNTL WHERE TARGET_SERVER = ? AND "
                     "TARGET_OWNER = ? AND TARGET_TABLE = ? AND SOURCE_OWNER = ? AND "
                     "SOURCE_TABLE = ? AND SOURCE_VIEW_QUAL = ?") != 0)
        return 4;

    zbk_value out[] = {
        char_value(row.copy_server),
        char_value(row.copy_owner),
        char_value(row.copy_table),
        char_value(row.logmarker, &row.logmarker_ind),
        bits_value(row.prune_limit_seq, &row.prune_limit_seq_ind),
        char_value(row.cntl_server),
        small_value(row.copy_structure),
    };
    zbk_value in[] = {
        char_value(row.copy_server),
        char_value(row.copy_owner),
        char_value(row.copy_table),
        char_value(row.logmarker, &row.logmarker_ind),
        bits_value(row.prune_limit_seq, &row.prune_limit_seq_ind),
        char_value(row.source_owner),
        char_value(row.source_table),
        small_value(row.source_view_qual),
        char_value(kPlaceholder),
        char_value(kPlaceholder),
        char_value(row.cntl_server),
        small_value(row.copy_structure),
        char_value(null_alias, &null_ind),
    };
    bool source = entry_is_source(e);
    for (int i = 0; i < count; ++i) {
        if (fetch_row(kSlotBackupRows, out, std::size(out)) != 0) return 4;
        row.source_owner.set(source ? e.source_owner : e.base_owner);
        row.source_table.set(source ? e.source_table : e.base_table);
        row.source_view_qual = source ? e.source_view_qual : 0;
        if (insert_pass(in) != 0) return 4;
        if (source) {
            row.source_owner.set(e.base_owner);
            row.source_table.set(e.base_table);
            if (insert_pass(in) != 0) return 4;
        }
    }
    return close_cursor(kSlotBackupRows);
}

// The view of the entry's table was put in place just now: the backup's rows are copied for
// the entry and for every later entry that names the same table, and all of it is committed
// with the view.
int copy_for_sharing_entries(int first, const prune_names& n) {
    table_name.set(n.backup);
    int count = find_row_count("", "");
    // A failed count has been reported and has rolled back the view: the migration cannot go
    // on as if it were there.
    if (count < 0) return 4;
    for (int i = first; count > 0 && i >= 0; i = next_sharing[i])
        if (copy_backup_rows(cd_cntl_list[i], n, count) != 0) return 4;
    zbk_commit(&sqlca);
    return sql_check("CM", sqlca, "00000", 1);
}

// A view under the version-1 name was committed with the copies of its rows, by an earlier
// entry naming the same table or by an earlier run: nothing is copied again. A backup gone
// behind the view is told (726).
int pass_over_view(const prune_names& n) {
    issue_and_write(kMsgObjectIsView);
    int kept = catalog_type(n.backup.c_str());
    if (kept < 0) return 4;
    if (kept == 0) {
        table_name.set(n.backup);
        snapshot_and_write(kMsgTableMissing);
    }
    return 0;
}

// One work entry: convert its table when it still is one, or finish the conversion an earlier
// run left without its view, with the copies of the rows.
int migrate_entry(int i) {
    const cd_cntl_entry& e = cd_cntl_list[i];
    prune_names n;
    form_prune_names(e, n);
    table_name.set(n.plain);
    snapshot_and_write(kMsgTableBegins);

    int type = catalog_type(n.plain.c_str());
    if (type < 0) return 4;
    if (type == 0) {
        int made = finish_missing_name(n);
        if (made != 1) return made;
        if (copy_for_sharing_entries(i, n) != 0) return 4;
    }
    if (type == 'V' && pass_over_view(n) != 0) return 4;
    if (type == 'T' && (convert_table(n) != 0 || copy_for_sharing_entries(i, n) != 0)) return 4;

    table_name.set(n.plain);
    snapshot_and_write(kMsgTableEnded);
    return 0;
}

}  // namespace

int migrate_pruncntl_tbl() {
    trace_printf("\nMIGRATE_PRUNCNTL_TBL");
    table_name.set("V1 prune control");
    snapshot_and_write(kMsgTableBegins);

    table_name.set("RZV.QMXSNAP_CD_CNTL");
    int registrations = find_row_count("", "");
    if (registrations < 0) return kPruneControlFailed;
    if (registrations == 0) return 0;

    if (link_sharing_entries() != 0) return kPruneControlFailed;
    progress_list progress("pruning-control tables", cd_cntl_count);
    for (int i = 0; i < cd_cntl_count; ++i) {
        progress.step(i);
        if (entry_omitted(cd_cntl_list[i])) continue;
        if (migrate_entry(i) != 0) return kPruneControlFailed;
    }
    zbk_commit(&sqlca);
    if (sql_check("CM", sqlca, "00000", 1) != 0) return kPruneControlFailed;
    table_name.set("V1 prune control");
    snapshot_and_write(kMsgTableEnded);
    return 0;
}
