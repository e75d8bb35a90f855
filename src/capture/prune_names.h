// The naming rules of a version-1 pruning-control table's objects: the plain and delimited
// names of the table, its backup and its index.
#pragma once

#include "base/fixed_text.h"
#include "base/widths.h"
#include "migdb/work_lists.h"

constexpr size_t kObjectNameWidth = kTableNameWidth;

// The objects of one version-1 pruning-control table.
struct prune_names {
    fixed_text<18> owner;                 // PRUNE_CNTL_OWNER, trimmed
    fixed_text<18> table;                 // PRUNE_CNTL_TABLE, trimmed
    fixed_text<kObjectNameWidth> plain;   // owner.table, for look-ups, counts and messages
    fixed_text<kObjectNameWidth> quoted;  // "owner"."table"
    fixed_text<kObjectNameWidth> backup;  // "owner"."table1", or "owner"."Mable" at 18
    fixed_text<kObjectNameWidth> index;   // "owner"."tableX", or "owner"."Xable" at 18
};

void form_prune_names(const cd_cntl_entry& e, prune_names& out);
// The backup name without delimiters, owner.table1 or owner.Mable, each part spliced as an
// identifier (the cleanup finds the backups under this name).
void form_unquoted_backup(const prune_names& n, fixed_text<kObjectNameWidth>& out);
