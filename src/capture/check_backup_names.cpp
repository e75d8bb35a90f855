// check_backup_names: before the data-server MIGRATE changes anything, every backup name it
// will use for a version-1 pruning-control table must be free. A backup may not be its own
// table, nor another version-1 pruning-control table of the work list or the backup of one,
// nor any other object at the data server, unless it is this table's own backup from an
// earlier MIGRATE: a table while the version-1 name is a view or missing.
#include <zbk/zbkapp.h>

#include "capture/capture_actions.h"
#include "capture/capture_tables.h"
#include "capture/prune_names.h"
#include "db/db_helpers.h"
#include "db/db_session.h"
#include "db/sql_ident.h"
#include "migdb/work_lists.h"
#include "msg/msg_context.h"
#include "msg/msg_writer.h"

namespace {

// The exact owner and table of a qualified name, its delimiters removed.
struct object_key {
    fixed_text<18> owner;
    fixed_text<18> table;
};

bool same(const object_key& a, const object_key& b) {
    return a.owner == b.owner && a.table == b.table;
}

object_key source_of(const prune_names& n) {
    return {n.owner, n.table};
}

object_key backup_of(const prune_names& n) {
    object_key k;
    split_object_name(n.backup.c_str(), k.owner, k.table);
    return k;
}

// Message 733 for the entry's table, its backup name and the object in the way.
void refuse(const prune_names& n, const char* other) {
    fixed_text<kObjectNameWidth> backup;
    form_unquoted_backup(n, backup);
    trace_printf("\n  The backup name %s of %s is taken by %s.", backup.c_str(), n.plain.c_str(),
                 other);
    table_name.set(n.plain);
    backup_table_name.set(backup);
    other_object_name.set(other);
    snapshot_and_write(kMsgBackupNameTaken);
}

// True when an earlier entry that MIGRATE converts names the same version-1 table: that
// table has been checked already.
bool checked_before(int i, const object_key& source) {
    for (int j = 0; j < i; ++j) {
        if (entry_omitted(cd_cntl_list[j])) continue;
        prune_names other;
        form_prune_names(cd_cntl_list[j], other);
        if (same(source_of(other), source)) return true;
    }
    return false;
}

// The work list's names: a backup that is its own table, another entry's table, or the
// backup of an earlier entry's table. Returns true when the entry was refused.
bool refused_by_work_list(int i, const prune_names& n) {
    object_key source = source_of(n), backup = backup_of(n);
    if (same(backup, source)) {
        refuse(n, n.plain.c_str());
        return true;
    }
    for (int j = 0; j < cd_cntl_count; ++j) {
        if (j == i) continue;
        const cd_cntl_entry& e = cd_cntl_list[j];
        prune_names other;
        form_prune_names(e, other);
        if (same(source_of(other), source)) continue; // a table shared by two registrations
        // Omitted registrations count too: FALLBACK restores every table of the work list.
        bool taken = same(source_of(other), backup);
        if (!taken && j < i && !entry_omitted(e)) taken = same(backup_of(other), backup);
        if (taken) {
            refuse(n, other.plain.c_str());
            return true;
        }
    }
    return false;
}

// The data server's catalog: an object of the backup's name must be a table, and the
// version-1 name must no longer be a table. 0 (refused or not, see `refused`), or 4 when a
// look-up failed.
int check_catalog(const prune_names& n, bool& refused) {
    refused = false;
    int found = find_object_type(n.plain.c_str());
    if (found < 0) return 4;
    bool source_is_table = found == 0 && object_type == "T";
    found = find_object_type(n.backup.c_str());
    if (found < 0) return 4;
    if (found > 0) return 0;
    if (object_type == "T" && !source_is_table) return 0; // its own backup
    fixed_text<kObjectNameWidth> backup;
    form_unquoted_backup(n, backup);
    refuse(n, backup.c_str());
    refused = true;
    return 0;
}

} // namespace

int check_backup_names() {
    trace_printf("\nCHECK_BACKUP_NAMES");
    int conflicts = 0;
    for (int i = 0; i < cd_cntl_count; ++i) {
        const cd_cntl_entry& e = cd_cntl_list[i];
        if (entry_omitted(e)) continue;
        prune_names n;
        form_prune_names(e, n);
        if (checked_before(i, source_of(n))) continue;
        trace_printf("\n  Backup of %s is %s.", n.plain.c_str(), n.backup.c_str());
        if (refused_by_work_list(i, n)) {
            ++conflicts;
            continue;
        }
        bool refused = false;
        if (check_catalog(n, refused) != 0) return kBackupNameTaken;
        if (refused) ++conflicts;
    }
    return conflicts == 0 ? 0 : kBackupNameTaken;
}
