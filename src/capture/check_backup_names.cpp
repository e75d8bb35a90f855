// check_backup_names: before the data-server MIGRATE changes anything, every backup name it
// will use for a version-1 pruning-control table must be free. A backup may not be its own
// table, nor another version-1 pruning-control table of the work list or the backup of one,
// nor any other object at the data server, unless it is this table's own backup from an
// earlier MIGRATE: a table while the version-1 name is a view or missing.
#include <zbk/zbkapp.h>

#include <algorithm>
#include <cstring>
#include <new>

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

object_key source_of(const prune_names& n) { return {n.owner, n.table}; }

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

// The work list's names, formed once: each entry's table and backup, and the entries sorted by
// each of the two names (ties in list order), so that the checks below find the entries of a
// name by a binary search instead of forming every other entry's names again.
struct name_index {
    object_key* source = nullptr;
    object_key* backup = nullptr;
    int* by_source = nullptr;  // every entry
    int* by_backup = nullptr;  // the entries MIGRATE converts
    int converted = 0;
};

int compare_keys(const object_key& a, const object_key& b) {
    int c = strcmp(a.owner.c_str(), b.owner.c_str());
    return c != 0 ? c : strcmp(a.table.c_str(), b.table.c_str());
}

void free_index(name_index& x) {
    delete[] x.source;
    delete[] x.backup;
    delete[] x.by_source;
    delete[] x.by_backup;
    x = name_index{};
}

// 0, or 4 when the storage for it cannot be had.
int build_index(name_index& x) {
    int n = cd_cntl_count;
    x.source = new (std::nothrow) object_key[n > 0 ? n : 1];
    x.backup = new (std::nothrow) object_key[n > 0 ? n : 1];
    x.by_source = new (std::nothrow) int[n > 0 ? n : 1];
    x.by_backup = new (std::nothrow) int[n > 0 ? n : 1];
    if (!x.source || !x.backup || !x.by_source || !x.by_backup) return 4;
    for (int i = 0; i < n; ++i) {
        prune_names names;
        form_prune_names(cd_cntl_list[i], names);
        x.source[i] = source_of(names);
        x.backup[i] = backup_of(names);
        x.by_source[i] = i;
        if (!entry_omitted(cd_cntl_list[i])) x.by_backup[x.converted++] = i;
    }
    const object_key* source = x.source;
    const object_key* backup = x.backup;
    std::sort(x.by_source, x.by_source + n, [source](int a, int b) {
        int c = compare_keys(source[a], source[b]);
        return c != 0 ? c < 0 : a < b;
    });
    std::sort(x.by_backup, x.by_backup + x.converted, [backup](int a, int b) {
        int c = compare_keys(backup[a], backup[b]);
        return c != 0 ? c < 0 : a < b;
    });
    return 0;
}

// The first position in `order` (sorted by `keys`) whose entry has the name `k`.
const int* first_named(const int* order, int count, const object_key* keys, const object_key& k) {
    return std::lower_bound(order, order + count, k, [keys](int e, const object_key& key) {
        return compare_keys(keys[e], key) < 0;
    });
}

// True when an earlier entry that MIGRATE converts names the same version-1 table: that
// table has been checked already.
bool checked_before(const name_index& x, int i, const object_key& source) {
    const int* end = x.by_source + cd_cntl_count;
    for (const int* p = first_named(x.by_source, cd_cntl_count, x.source, source);
         p != end && *p < i && same(x.source[*p], source); ++p)
        if (!entry_omitted(cd_cntl_list[*p])) return true;
    return false;
}

// The work list's names: a backup that is its own table, another entry's table, or the
// backup of an earlier entry's table. The entry named in the refusal is the first of the list
// that takes the name. Returns true when the entry was refused.
bool refused_by_work_list(const name_index& x, int i, const prune_names& n) {
    object_key source = source_of(n), backup = backup_of(n);
    if (same(backup, source)) {
        refuse(n, n.plain.c_str());
        return true;
    }
    // Another entry's table (omitted ones too: FALLBACK restores every table of the work
    // list). It differs from this entry's table, which is not the backup name.
    int taken_by = cd_cntl_count;
    const int* p = first_named(x.by_source, cd_cntl_count, x.source, backup);
    if (p != x.by_source + cd_cntl_count && same(x.source[*p], backup)) taken_by = *p;
    // The backup of an earlier converted entry of another table.
    const int* end = x.by_backup + x.converted;
    for (p = first_named(x.by_backup, x.converted, x.backup, backup);
         p != end && *p < i && *p < taken_by && same(x.backup[*p], backup); ++p) {
        if (!same(x.source[*p], source)) {
            taken_by = *p;
            break;
        }
    }
    if (taken_by == cd_cntl_count) return false;
    prune_names other;
    form_prune_names(cd_cntl_list[taken_by], other);
    refuse(n, other.plain.c_str());
    return true;
}

// The data server's catalog: an object of the backup's name must be a table, and the
// version-1 name must no longer be a table. 0 (refused or not, see `refused`), or 4 when a
// look-up failed.
int check_catalog(const prune_names& n, bool& refused) {
    refused = false;
    int plain_type = catalog_type(n.plain.c_str());
    if (plain_type < 0) return 4;
    int backup_type = catalog_type(n.backup.c_str());
    if (backup_type < 0) return 4;
    if (backup_type == 0) return 0;
    if (backup_type == 'T' && plain_type != 'T') return 0;  // its own backup
    fixed_text<kObjectNameWidth> backup;
    form_unquoted_backup(n, backup);
    refuse(n, backup.c_str());
    refused = true;
    return 0;
}

}  // namespace

int check_backup_names() {
    trace_printf("\nCHECK_BACKUP_NAMES");
    name_index x;
    if (build_index(x) != 0) {
        free_index(x);
        trace_printf("\n  Out of storage....!!!!!!!!!!!!!!");
        return kBackupNameTaken;
    }
    int conflicts = 0;
    int rc = 0;
    for (int i = 0; i < cd_cntl_count; ++i) {
        const cd_cntl_entry& e = cd_cntl_list[i];
        if (entry_omitted(e)) continue;
        prune_names n;
        form_prune_names(e, n);
        if (checked_before(x, i, source_of(n))) continue;
        trace_printf("\n  Backup of %s is %s.", n.plain.c_str(), n.backup.c_str());
        if (refused_by_work_list(x, i, n)) {
            ++conflicts;
            continue;
        }
        bool refused = false;
        if (check_catalog(n, refused) != 0) {
            rc = kBackupNameTaken;
            break;
        }
        if (refused) ++conflicts;
    }
    free_index(x);
    if (rc != 0) return rc;
    return conflicts == 0 ? 0 : kBackupNameTaken;
}
