// The migration-database check: the version of the migration data used by the run and the
// server alias list, then the work lists.
#pragma once

#include "base/fixed_text.h"

// The decimal text of the run's version, appended after " WHERE VERSION = " in statements.
extern fixed_text<6> version_no_text;

// Connects to the migration database unless it is current: 0, or 2.
int connect_migdb();

// The migration-database check, which also loads the work lists: 0, or 4 when the run must end.
// The run calls it at start-up, after migration_init.
int check_migdb();
