// check_backup_names: before the data-server MIGRATE changes anything, every backup name it
// will use for a version-1 pruning-control table must be free. A backup may not be its own
// table, nor another version-1 pruning-control table of the work list or the backup of one,
// nor any other object at the data server, unless it is this table's own backup from an
// earlier MIGRATE: a table while the version-1 name is a view or missing.
#include <algorithm>
#include <cstring>
#include <vector>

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

bool before(const object_key& a, const object_key& b) {
    int c = strcmp(a.owner.c_str(), b.owner.c_str());
    return c != 0 ? c < 0 : strcmp(a.table.c_str(), b.table.c_str()) < 0;
}

object_key source_of(const prune_names& n) {
    return {n.owner, n.table};
}

object_key backup_of(const prune_names& n) {
    object_key k;
    split_object_name(n.backup.c_str(), k.owner, k.table);
    return k;
}

// One name of one work-list entry, in a table sorted by name and then by entry.
struct keyed_entry {
    object_key key;
    int index;
};

bool key_order(const keyed_entry& a, const keyed_entry& b) {
    return before(a.key, b.key) || (same(a.key, b.key) && a.index < b.index);
}

// The work list's names, formed once, with two sorted tables over them, so that each entry is
// checked against all the others by look-up instead of by a walk of the whole list.
struct work_list_names {
    std::vector<object_key> source, backup;
    // Every entry by its version-1 table.
    std::vector<keyed_entry> by_source;
    // By backup name, the first converted entry of each version-1 table: the entries that
    // share a table share its backup, so the first one stands for all.
    std::vector<keyed_entry> by_backup;
    // Per entry, the first converted entry of its version-1 table, or -1 when omitted.
    std::vector<int> first_of_source;
};

// The first entry of `table` whose name is `key`, or the end.
std::vector<keyed_entry>::const_iterator first_named(const std::vector<keyed_entry>& table,
                                                     const object_key& key) {
    auto at = std::lower_bound(table.begin(), table.end(), keyed_entry{key, -1}, key_order);
    return at != table.end() && same(at->key, key) ? at : table.end();
}

void index_work_list(work_list_names& w) {
    int n = cd_cntl_count;
    w.source.resize(n);
    w.backup.resize(n);
    w.first_of_source.assign(n, -1);
    for (int i = 0; i < n; ++i) {
        prune_names names;
        form_prune_names(cd_cntl_list[i], names);
        w.source[i] = source_of(names);
        w.backup[i] = backup_of(names);
        w.by_source.push_back({w.source[i], i});
    }
    std::sort(w.by_source.begin(), w.by_source.end(), key_order);
    // Within a run of one table the entries are in list order: the first converted one of
    // the run stands for the table.
    for (size_t r = 0; r < w.by_source.size();) {
        size_t end = r;
        int first = -1;
        while (end < w.by_source.size() && same(w.by_source[end].key, w.by_source[r].key)) {
            int i = w.by_source[end].index;
            if (first < 0 && !entry_omitted(cd_cntl_list[i])) first = i;
            ++end;
        }
        for (size_t k = r; k < end; ++k) w.first_of_source[w.by_source[k].index] = first;
        if (first >= 0) w.by_backup.push_back({w.backup[first], first});
        r = end;
    }
    std::sort(w.by_backup.begin(), w.by_backup.end(), key_order);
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

// The work list's names: a backup that is its own table, another entry's table (omitted
// entries too: FALLBACK restores every table of the work list), or the backup of an earlier
// converted entry's table. Of several, the entry first in the list is named. Returns true
// when the entry was refused.
bool refused_by_work_list(const work_list_names& w, int i, const prune_names& n) {
    const object_key& source = w.source[i];
    const object_key& backup = w.backup[i];
    if (same(backup, source)) {
        refuse(n, n.plain.c_str());
        return true;
    }
    int other = -1;
    auto table = first_named(w.by_source, backup);
    if (table != w.by_source.end()) other = table->index;
    for (auto at = first_named(w.by_backup, backup);
         at != w.by_backup.end() && same(at->key, backup) && at->index < i; ++at) {
        if (same(w.source[at->index], source)) continue; // a table shared by two registrations
        if (other < 0 || at->index < other) other = at->index;
        break;
    }
    if (other < 0) return false;
    prune_names named;
    form_prune_names(cd_cntl_list[other], named);
    refuse(n, named.plain.c_str());
    return true;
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
    work_list_names w;
    index_work_list(w);
    for (int i = 0; i < cd_cntl_count; ++i) {
        // An earlier entry that names the same version-1 table has checked it already.
        if (w.first_of_source[i] != i) continue;
        prune_names n;
        form_prune_names(cd_cntl_list[i], n);
        trace_printf("\n  Backup of %s is %s.", n.plain.c_str(), n.backup.c_str());
        if (refused_by_work_list(w, i, n)) {
            ++conflicts;
            continue;
        }
        bool refused = false;
        if (check_catalog(n, refused) != 0) return kBackupNameTaken;
        if (refused) ++conflicts;
    }
    return conflicts == 0 ? 0 : kBackupNameTaken;
}
