// MIGRATE of the registrations: the version-1 change-data control rows are kept in
// RZV.QMXSNAP_CD_CNTL1, each work entry becomes one or two rows of RZV.QMXSNAP_REGISTER, and
// the version-1 table gives way to the compatibility view.
#include <zbk/zbkapp.h>

#include <algorithm>
#include <iterator>

#include "capture/capture_actions.h"
#include "capture/capture_ddl.h"
#include "capture/capture_tables.h"
#include "db/db_helpers.h"
#include "db/db_session.h"
#include "migdb/work_lists.h"
#include "msg/issue_msg.h"
#include "msg/msg_context.h"
#include "msg/msg_writer.h"
#include "msg/progress.h"

namespace {

// Statement slots. All three are prepared once by migrate_cd_cntl_tbl and used again for each
// entry, so a cursor on one of the two SELECT slots has to be closed before the next entry opens
// it.
constexpr int kSlotV1Row = 8;
constexpr int kSlotChangeTable = 9;
constexpr int kSlotRegInsert = 10;

// The version-1 values of one registration, as the row query fetches them.
struct v1_row {
    int16_t base_structure = 0;
    fixed_text<1> base_condensed;
    fixed_text<1> base_complete;
    fixed_text<18> cd_owner;
    fixed_text<18> cd_table;
    bit10_field cd_oldest_change;
    int16_t fullrefreshenable = 0;
    fixed_text<18> ccd_owner;
    fixed_text<18> ccd_table;
    bit10_field ccd_oldest_change;
    fixed_text<1> ccd_condensed;
    fixed_text<1> ccd_complete;
    fixed_text<254> description;
    varchar_field<4> prefix_char;
    // Each indicator is used both by the fetch and by the insert, so a version-1 column that is
    // NULL arrives as NULL in the registration without being tested in between.
    int16_t cd_owner_ind = 0, cd_table_ind = 0, cd_oldest_change_ind = 0;
    int16_t ccd_owner_ind = 0, ccd_table_ind = 0, ccd_oldest_change_ind = 0;
    int16_t ccd_condensed_ind = 0, ccd_complete_ind = 0, description_ind = 0, prefix_char_ind = 0;
};

// The values of one registration row to insert, apart from those taken from v1_row.
struct reg_row {
    fixed_text<18> source_owner;
    fixed_text<18> source_table;
    int16_t source_view_qual = 0;
    int16_t source_structure = 0;
    fixed_text<18> phys_change_owner;
    fixed_text<18> phys_change_table;
    int16_t phys_change_owner_ind = 0, phys_change_table_ind = 0;
    int16_t disable_refresh = 0;
};

// These two are shared by all the steps below. The insert's host values are bound to their fields
// once, before the loop, so an entry passes its values on by changing the fields in place. A local
// copy of either would never reach the insert.
v1_row v1;
reg_row reg;

// Constants and the values every insert leaves NULL.
char kGlobalRecord[] = "N";
char kArchLevel[] = "0201";
char kConflictLevel[] = "0";
char kPartitionKeysChg[] = "N";
// Placeholders for the columns inserted as NULL. Their content does not matter as long as null_ind
// stays negative; nothing here may write to null_ind.
bit10_field null_bits;
fixed_text<26> null_timestamp;
int16_t null_ind = -1;

// The host values of the registration insert, one for each of its markers.
using insert_values = zbk_value[26];

// Binds the fields of v1 and reg, not their values of the moment, which is why one call serves
// every entry. The order must follow the column list of the kSlotRegInsert statement: the 12th
// value, cd_oldest_change, goes to CD_OLD_SYNCHPOINT, and the 13th, a NULL, to CD_NEW_SYNCHPOINT.
void fill_insert_values(insert_values& in) {
    zbk_value values[] = {
        char_value(reg.source_owner),
        char_value(reg.source_table),
        small_value(reg.source_view_qual),
        char_value(kGlobalRecord),
        small_value(reg.source_structure),
        char_value(v1.base_condensed),
        char_value(v1.base_complete),
        char_value(v1.cd_owner, &v1.cd_owner_ind),
        char_value(v1.cd_table, &v1.cd_table_ind),
        char_value(reg.phys_change_owner, &reg.phys_change_owner_ind),
        char_value(reg.phys_change_table, &reg.phys_change_table_ind),
        bits_value(v1.cd_oldest_change, &v1.cd_oldest_change_ind),
        bits_value(null_bits, &null_ind),
        small_value(reg.disable_refresh),
        char_value(v1.ccd_owner, &v1.ccd_owner_ind),
        char_value(v1.ccd_table, &v1.ccd_table_ind),
        bits_value(v1.ccd_oldest_change, &v1.ccd_oldest_change_ind),
        bits_value(null_bits, &null_ind),
        char_value(null_timestamp, &null_ind),
        char_value(v1.ccd_condensed, &v1.ccd_condensed_ind),
        char_value(v1.ccd_complete, &v1.ccd_complete_ind),
        char_value(kArchLevel),
        char_value(v1.description, &v1.description_ind),
        text_value(v1.prefix_char, &v1.prefix_char_ind),
        char_value(kConflictLevel),
        char_value(kPartitionKeysChg),
    };
    // This compares the number of values with the 26 markers, not their order. Two values swapped
    // by mistake would still compile, so a new column means changing the list, the array size and
    // the INSERT text together.
    static_assert(std::size(values) == std::size(insert_values{}));
    std::copy(std::begin(values), std::end(values), in);
}

// Opens the cursor of `slot` with an owner and a table name as its two markers.
int open_by_name(int slot, const char* owner_name, const char* table_name) {
    // The names are copied into host fields of the column width. They live only until this
    // function returns, so the markers must have been taken over by the time open_cursor is done.
    fixed_text<18> owner, table;
    owner.set(owner_name);
    table.set(table_name);
    zbk_value in[] = {char_value(owner), char_value(table)};
    return open_cursor(slot, in, std::size(in));
}

// Reads the entry's version-1 row straight into v1, where the insert finds it. The cursor stays
// open on success; migrate_entry closes it after its last insert.
int fetch_v1_row(const cd_cntl_entry& e) {
    if (open_by_name(kSlotV1Row, e.base_owner.c_str(), e.base_table.c_str()) != 0) return 4;
    // Same order as the SELECT list of kSlotV1Row. The four values without an indicator are the
    // base structure, the two base flags and fullrefreshenable.
    zbk_value out[] = {
        small_value(v1.base_structure),
        char_value(v1.base_condensed),
        char_value(v1.base_complete),
        char_value(v1.cd_owner, &v1.cd_owner_ind),
        char_value(v1.cd_table, &v1.cd_table_ind),
        bits_value(v1.cd_oldest_change, &v1.cd_oldest_change_ind),
        small_value(v1.fullrefreshenable),
        char_value(v1.ccd_owner, &v1.ccd_owner_ind),
        char_value(v1.ccd_table, &v1.ccd_table_ind),
        bits_value(v1.ccd_oldest_change, &v1.ccd_oldest_change_ind),
        char_value(v1.ccd_condensed, &v1.ccd_condensed_ind),
        char_value(v1.ccd_complete, &v1.ccd_complete_ind),
        char_value(v1.description, &v1.description_ind),
        text_value(v1.prefix_char, &v1.prefix_char_ind),
    };
    return fetch_row(kSlotV1Row, out, std::size(out));
}

// The change table of a source entry: that of the first version-1 row sharing its
// pruning-control table, or none.
int find_change_table(const cd_cntl_entry& e) {
    const char* owner = e.prune_cntl_owner.c_str();
    if (open_by_name(kSlotChangeTable, owner, e.prune_cntl_table.c_str()) != 0) return 4;
    zbk_value out[] = {char_value(reg.phys_change_owner, &reg.phys_change_owner_ind),
                       char_value(reg.phys_change_table, &reg.phys_change_table_ind)};
    // Only one row is fetched, even when several version-1 rows share the pruning-control table.
    if (fetch_row_or_end(kSlotChangeTable, out, std::size(out)) != 0) return 4;
    if (last_sql.sqlstate == "02000") {
        // reg still holds the names of the entry handled before. Without these indicators a source
        // entry that has no matching row would be registered with that entry's change table.
        reg.phys_change_owner_ind = -1;
        reg.phys_change_table_ind = -1;
    }
    return close_cursor(kSlotChangeTable);
}

// The base-entry rule: a base structure of 3 is its own change table, else the CD table.
void base_change_table(const cd_cntl_entry& e) {
    // For example, base A.T with structure 3 gets A.T as its change table with both indicators 0.
    // With any other structure the CD names are taken over together with their indicators, so a
    // NULL CD table gives a NULL change table.
    bool own = v1.base_structure == 3;
    reg.phys_change_owner.set(own ? e.base_owner.c_str() : v1.cd_owner.c_str());
    reg.phys_change_owner_ind = own ? 0 : v1.cd_owner_ind;
    reg.phys_change_table.set(own ? e.base_table.c_str() : v1.cd_table.c_str());
    reg.phys_change_table_ind = own ? 0 : v1.cd_table_ind;
}

void trace_source() {
    trace_printf("\nSOURCE_OWNER = %s, SOURCE_TABLE = %s, SOURCE_VIEW_QUAL =%d",
                 reg.source_owner.c_str(), reg.source_table.c_str(), reg.source_view_qual);
}

int insert_registration(const insert_values& in) {
    zbk_execute(&sqlca, kSlotRegInsert, in, std::size(in));
    trace_source();
    // SQLSTATE 23505 is let through as an accepted outcome: the row already there stays as it is,
    // message kMsgRowExists reports it, and the migration goes on. Any other failure ends the run
    // with 4.
    if (sql_check("EX", sqlca, "23505", 1) != 0) {
        trace_source();
        return 4;
    }
    if (last_sql.sqlstate == "23505") {
        trace_source();
        issue_and_write(kMsgRowExists);
    }
    return 0;
}

// One work entry: its version-1 row, then one registration (base entry) or two (source).
int migrate_entry(const cd_cntl_entry& e, const insert_values& in) {
    if (fetch_v1_row(e) != 0) return 4;
    // The sense is reversed between the versions: fullrefreshenable 0 gives disable_refresh 1, and
    // every other value gives 0.
    reg.disable_refresh = v1.fullrefreshenable == 0 ? 1 : 0;
    // The version-1 structure is the default and has to be set before the source branch, which may
    // replace it.
    reg.source_structure = v1.base_structure;
    bool source = entry_is_source(e);
    if (!source) {
        reg.source_owner.set(e.base_owner);
        reg.source_table.set(e.base_table);
        reg.source_view_qual = 0;
        base_change_table(e);
    } else {
        reg.source_owner.set(e.source_owner);
        reg.source_table.set(e.source_table);
        reg.source_view_qual = e.source_view_qual;
        // A negative indicator means the work entry brings no new structure, and the version-1
        // value set above stays.
        if (e.new_base_structure_ind >= 0) reg.source_structure = e.new_base_structure;
        if (find_change_table(e) != 0) return 4;
    }
    if (insert_registration(in) != 0) return 4;
    if (source) {
        // The second row is for the base table. Only the owner and table change; structure, change
        // table and view qualifier stay as in the first row. A source S.V with qualifier 2 over
        // base B.T thus gives the rows S.V, 2 and B.T, 2.
        reg.source_owner.set(e.base_owner);
        reg.source_table.set(e.base_table);
        if (insert_registration(in) != 0) return 4;
    }
    // Closing frees the slot for the next entry's fetch_v1_row.
    return close_cursor(kSlotV1Row);
}

// Leaves the commit to the callers, which issue it once this has returned 0.
int create_cd_cntl_view() {
    fixed_text<kStmtRoom> text;
    text.assign(" CREATE VIEW RZV.QMXSNAP_CD_CNTL", kCdCntlViewText);
    return manage_ddl(text.c_str()) != 0 ? 4 : 0;
}

// RZV.QMXSNAP_CD_CNTL is gone. When RZV.QMXSNAP_CD_CNTL1 is there, an earlier run committed
// the copy, the registrations and the drop of the version-1 table, and stopped before the view
// was committed: the view is made now and the pruning control follows. 0, or kRegisterFailed.
int finish_interrupted_conversion() {
    // Only a table will do here: it holds the version-1 rows. With anything else under that name,
    // or nothing, there is no earlier conversion to finish, and the run ends with the
    // missing-table message.
    int kept = catalog_type("RZV.QMXSNAP_CD_CNTL1");
    if (kept < 0) return kRegisterFailed;
    table_name.set("RZV.QMXSNAP_CD_CNTL");
    if (kept != 'T') {
        snapshot_and_write(kMsgTableMissing);
        return kRegisterFailed;
    }
    snapshot_and_write(kMsgResumedFromBackup);
    if (create_cd_cntl_view() != 0) return kRegisterFailed;
    zbk_commit(&sqlca);
    if (sql_check("CM", sqlca, "00000", 1) != 0) return kRegisterFailed;
    table_name.set("RZV.QMXSNAP_CD_CNTL");
    snapshot_and_write(kMsgTableEnded);
    return 0;
}

}  // namespace

int migrate_cd_cntl_tbl() {
    trace_printf("\nMIGRATE_CD_CNTL_TBL");
    table_name.set("RZV.QMXSNAP_CD_CNTL");
    snapshot_and_write(kMsgTableBegins);

    // Both new tables must exist before anything is changed. The two checks return different
    // codes, so the caller can tell which table stopped the run.
    int type = catalog_type("RZV.QMXSNAP_REGISTER", catalog_ask::told);
    if (type < 0) return kRegisterFailed;
    if (type == 0) {
        snapshot_and_write(kMsgTableMissing);
        return kRegisterFailed;
    }
    type = catalog_type("RZV.QMXSNAP_PRUNCNTL", catalog_ask::told);
    if (type < 0) return kPruneControlFailed;
    if (type == 0) {
        snapshot_and_write(kMsgTableMissing);
        return kPruneControlFailed;
    }
    type = catalog_type("RZV.QMXSNAP_CD_CNTL");
    if (type < 0) return kRegisterFailed;
    // The type decides how a repeated run continues: nothing under the name means an interrupted
    // conversion to finish, a view means the conversion is done and 0 is returned, and otherwise
    // the full conversion follows.
    if (type == 0) return finish_interrupted_conversion();
    table_name.set("RZV.QMXSNAP_CD_CNTL");
    if (type == 'V') {
        snapshot_and_write(kMsgObjectIsView);
        return 0;
    }
    if (connect_data_server() != 0) return kRegisterFailed;

    // The copy comes before everything that alters the version-1 table, since the drop at the end
    // leaves RZV.QMXSNAP_CD_CNTL1 as the place where its rows are kept.
    if (create_n_copy_tbl("RZV.QMXSNAP_CD_CNTL", "RZV.QMXSNAP_CD_CNTL1", kCdCntlColumns,
                          kCdCntl1Index) != 0)
        return kRegisterFailed;
    // A copy refused as a duplicate kept nothing: the version-1 table must not be dropped.
    if (copy_refused()) return kRegisterFailed;

    // Both SELECTs read the version-1 table itself, not its copy, so they work only until that
    // table is dropped after the loop.
    if (prepare_text(
            kSlotV1Row,
            "SELECT  BASE_STRUCTURE, BASE_CONDENSED, BASE_COMPLETE, CD_OWNER, CD_TABLE, "
            "CD_OLDEST_CHANGE, FULLREFRESHENABLE, CCD_OWNER,  CCD_TABLE, CCD_OLDEST_CHANGE, "
            "CCD_CONDENSED, CCD_COMPLETE, DESCRIPTION, PREFIX_CHAR  FROM RZV.QMXSNAP_CD_CNTL "
            " WHERE BASE_OWNER = ?    AND BASE_TABLE = ? ") != 0 ||
        prepare_text(kSlotChangeTable,
                     "SELECT  CD_OWNER, CD_TABLE  FROM RZV.QMXSNAP_CD_CNTL  WHERE "
                     "PRUNE_CNTL_OWNER = ?    AND PRUNE_CNTL_TABLE = ? ") != 0 ||
        prepare_text(
            kSlotRegInsert,
            " INSERT INTO RZV.QMXSNAP_REGISTER( SOURCE_OWNER, SOURCE_TABLE, "
            "SOURCE_VIEW_QUAL, GLOBAL_RECORD, SOURCE_STRUCTURE, SOURCE_CONDENSED, "
            "SOURCE_COMPLETE, CD_OWNER, CD_TABLE, PHYS_CHANGE_OWNER, PHYS_CHANGE_TABLE, "
            "CD_OLD_SYNCHPOINT, CD_NEW_SYNCHPOINT, DISABLE_REFRESH, CCD_OWNER, CCD_TABLE, "
            "CCD_OLD_SYNCHPOINT, SYNCHPOINT, SYNCHTIME, CCD_CONDENSED, CCD_COMPLETE, "
            "ARCH_LEVEL, DESCRIPTION, BEFORE_IMG_PREFIX, CONFLICT_LEVEL, PARTITION_KEYS_CHG "
            ") VALUES ( ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,  ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,  ?, ?, "
            "?, ?, ?, ?  )") != 0)
        return kRegisterFailed;

    // Filled once, ahead of the loop; each migrate_entry then changes the fields of v1 and reg
    // that these values refer to.
    insert_values in;
    fill_insert_values(in);
    progress_list progress("registrations", cd_cntl_count);
    for (int i = 0; i < cd_cntl_count; ++i) {
        progress.step(i);
        const cd_cntl_entry& e = cd_cntl_list[i];
        // An omitted entry gets no registration, though the progress list still counts it.
        if (entry_omitted(e)) continue;
        if (migrate_entry(e, in) != 0) return kRegisterFailed;
    }

    // Reached only when every entry that is not omitted has been registered. A failure in the loop
    // returns earlier and leaves the version-1 table in place.
    if (drop_cd_cntl_create_vw() != 0) return kRegisterFailed;
    // Makes the view durable. If the run stops after the drop but before this commit, the next run
    // finds no object under the name and goes through finish_interrupted_conversion.
    zbk_commit(&sqlca);
    if (sql_check("CM", sqlca, "00000", 1) != 0) return kRegisterFailed;
    table_name.set("RZV.QMXSNAP_CD_CNTL");
    snapshot_and_write(kMsgTableEnded);
    return 0;
}

int drop_cd_cntl_create_vw() {
    trace_printf("\nDROP_CD_CNTL_CREATE_VW");
    // The view takes the table's name, so the table has to go first.
    if (drop_table("RZV.QMXSNAP_CD_CNTL") != 0) return 4;
    return create_cd_cntl_view();
}
