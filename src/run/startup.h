// The start-up steps of the run: handing the message sources down to the message layer (first
// of all), and migration_init (first database contact, password file) after the command line
// and the run files. The migration-database check that follows is check_migdb (migdb/migdb.h).
#pragma once

// The maintenance level shown at the start of every trace.
constexpr const char* kMaintenanceLevel = "GG04162";

// 0; 4 when the password file is missing, must not be used (a link, not a regular file, open
// to group or others) or holds no password; kFirstContactFailed when the first database
// contact fails.
int migration_init();

// Points the message layer at the values it shows but the layers above it own (the session's
// last outcome, table, server and role; the run-file name, the section's server, a refused
// command-line value). Called once at start-up, before the first message.
void hand_down_msg_sources();
