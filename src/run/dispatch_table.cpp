// The dispatch table: for each command, its sections in running order and their actions.
// MIGRATE: data server, then subscriber (only after a data-server success); FALLBACK:
// subscriber, then data server (only after a subscriber success); CLEANUP: data server, then
// subscriber whatever the first result. A section is listed once its actions exist.
#include "run/dispatch.h"

const command_def dispatch_table[] = {
    {"MIGRATE", 0, {}},
    {"FALLBACK", 0, {}},
    {"CLEANUP", 0, {}},
};

const int dispatch_count = sizeof dispatch_table / sizeof dispatch_table[0];
