// The capture-side control tables in one place: the definition texts the data-server steps
// create, the names of a version-1 pruning-control table's objects, and the platform rules.
#pragma once

#include <zbk/zbkapp.h>

#include "db/db_session.h"
#include "migdb/work_lists.h"
#include "base/fixed_text.h"

// Version-1 change-data control layout (RZV.QMXSNAP_CD_CNTL1, and RZV.QMXSNAP_CD_CNTL when
// FALLBACK re-creates it), and the unique indexes of the two tables.
extern const char* const kCdCntlColumns;
extern const char* const kCdCntl1Index;
extern const char* const kCdCntlIndex;
// The compatibility view RZV.QMXSNAP_CD_CNTL over RZV.QMXSNAP_REGISTER and
// RZV.QMXSNAP_CD_CNTL1 (the text after the view's name).
extern const char* const kCdCntlViewText;
// Version-1 pruning-control layout (backups and re-created tables).
extern const char* const kPruneCntlColumns;
// The view that takes a version-1 pruning-control table's name (the text after the name).
extern const char* const kPruneCntlViewText;

constexpr size_t kObjectNameWidth = kTableNameWidth;

// The objects of one version-1 pruning-control table.
struct prune_names {
    fixed_text<18> owner;  // PRUNE_CNTL_OWNER, trimmed
    fixed_text<18> table;  // PRUNE_CNTL_TABLE, trimmed
    fixed_text<kObjectNameWidth> plain;   // owner.table, for look-ups, counts and messages
    fixed_text<kObjectNameWidth> quoted;  // "owner"."table"
    fixed_text<kObjectNameWidth> backup;  // "owner"."table1", or "owner"."Mable" at 18
    fixed_text<kObjectNameWidth> index;   // "owner"."tableX", or "owner"."Xable" at 18
};

void form_prune_names(const cd_cntl_entry& e, prune_names& out);
// The backup name without delimiters, owner.table1 or owner.Mable, each part spliced as an
// identifier (the cleanup finds the backups under this name).
void form_unquoted_backup(const prune_names& n, fixed_text<kObjectNameWidth>& out);

// Platform of the connected data server, from its product-ID prefix.
enum capture_platform { PLATFORM_HOST, PLATFORM_MIDRANGE, PLATFORM_WORKSTATION };
capture_platform connected_platform();

// The platform rules of the capture side.
struct capture_rules {
    const char* uowx2_index;         // CREATE of RZV.QMXSNAP_UOWX2, or nullptr: UOW left alone
    const char* recreate_clause;     // appended to a re-created version-1 pruning-control table
    bool ask_control_servers;        // ask the control servers before FALLBACK of pruning control
    bool drop_current_tables;        // FALLBACK drops RZV.QMXSNAP_PRUNCNTL/REGISTER (else rows)
};
const capture_rules& rules_of(capture_platform p);

// Registration kinds of a work entry.
inline bool entry_omitted(const cd_cntl_entry& e) { return e.omit_ind >= 0; }
inline bool entry_is_source(const cd_cntl_entry& e) { return e.source_owner_ind >= 0; }

// The source names of an entry's (first) registration: the base names with view qualifier 0
// for a base entry, the source names and qualifier for a source entry.
struct source_values {
    fixed_text<18> owner;
    fixed_text<18> table;
    int16_t view_qual = 0;
};
void first_source_values(const cd_cntl_entry& e, source_values& out);
// The three markers (owner, table, view qualifier) of a statement keyed by those names.
void source_key(source_values& src, zbk_value (&key)[3]);

// Catalog type of `name` at the connected server: 'T', 'V', 0 when there is no such object,
// -1 when the look-up failed (reported and rolled back).
int catalog_type(const char* name);

// check_object, and whether its answer holds: 0 (object_exists tells), 4 when the existence
// test or the type look-up failed (reported and rolled back: the object is not known missing).
int test_object();

// After a create-and-copy: true when its copy was refused as a duplicate (message 744), which
// keeps nothing. The refusal is then reported as the failed statement it is (SQLSTATE 23505)
// and the unit of work is rolled back, so that the failure names its cause.
bool copy_refused();

// Connects to the data server unless it is current: 0, or 2.
int connect_data_server();
