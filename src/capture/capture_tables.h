// The predicates of a work entry, its source names, and the small steps that the capture actions
// share (a refused copy, the data-server connection).
#pragma once

#include <zbk/zbkapp.h>

#include "base/fixed_text.h"
#include "migdb/work_lists.h"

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

// After a create-and-copy: true when its copy was refused as a duplicate (message 744), which
// keeps nothing. The refusal is then reported as the failed statement it is (SQLSTATE 23505)
// and the unit of work is rolled back, so that the failure names its cause.
bool copy_refused();

// Connects to the data server unless it is current: 0, or 2.
int connect_data_server();
