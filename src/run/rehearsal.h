// A rehearsal of the command (--rehearse): the runtime put in rehearsal before the first
// connection, and at the end its comparison of every server written to <run files>.CHG and told
// by message 758 for each server (759 when a PostgreSQL lock table ran out).
#pragma once

// Puts the runtime in rehearsal when the command line asked for one: 0, or 4 when the runtime
// refuses (a trace line and a line on standard error tell why).
int begin_rehearsal();

// Ends a rehearsal begun by begin_rehearsal (nothing otherwise, and nothing the second time):
// every server's transaction is rolled back. Returns 0, or kExitRunFileIncomplete when the
// .CHG file could not be written completely.
int end_rehearsal();
