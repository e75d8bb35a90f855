// The start-up steps after the command line and the run files: migration_init (first database
// contact, password file) and the migration-database check.
#pragma once

// The maintenance level shown at the start of every trace.
constexpr const char* kMaintenanceLevel = "GG04162";

// 0; 4 when the password file is missing, must not be used (a link, not a regular file, open
// to group or others) or holds no password; kFirstContactFailed when the first database
// contact fails.
int migration_init();

// The migration-database check, which also loads the work lists: 0, or 4 when the run must end.
// Defined by the migration-database subsystem.
int check_migdb();
