// The migration-database check: the version of the migration data used by the run and the
// server alias list, then the work lists.
#pragma once

#include "run/fixed_text.h"

// The decimal text of the run's version, appended after " WHERE VERSION = " in statements.
extern fixed_text<6> version_no_text;

// Connects to the migration database unless it is current: 0, or 2.
int connect_migdb();

// check_migdb itself is declared with the other start-up steps (run/startup.h).
