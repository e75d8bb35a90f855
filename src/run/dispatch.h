// The dispatch of a command to its server sections: the table (command, sections, actions)
// as data, the section framing messages and the side statuses (the summary line that shows
// them is in summary_line.h).
#pragma once

#include <cstdint>

#include "base/fixed_text.h"

// A server action: reads the run parameters and work lists; 0 for success.
using server_action = int (*)();

enum section_side : short { SIDE_DATA_SERVER, SIDE_SUBSCRIBER };

constexpr int kMaxSectionActions = 8;

struct section_def {
    section_side side;
    // Run only when the section before it ended with 0; otherwise shown as "Pending  ".
    bool needs_previous_success;
    int n_actions;
    server_action actions[kMaxSectionActions];
};

struct command_def {
    const char* command;
    int n_sections;
    section_def sections[2];
};

extern const command_def dispatch_table[];
extern const int dispatch_count;

// The server named in messages 714 to 716.
extern fixed_text<18> section_server;

// Result and status text ("-", "Success  ", "Failure  ", "Pending  ") of each side.
struct side_outcome {
    int16_t rc;
    fixed_text<9> status;
};
extern side_outcome side_outcomes[2];

void section_start(const char* role, const char* server);
int section_end(int rc, const char* role, const char* server);

// False (with a trace line) when a side named on the command line has no section for the
// command in `table`: such a run must end before it touches a server.
bool sections_available(const command_def* table, int n);

// Runs the sections of run_parms.command from `table` (n rows) in order. After an
// interruption, no further section starts: the sides still to run are `Pending`.
void run_sections(const command_def* table, int n);

// Every side named on the command line becomes `Pending` (a run interrupted in its start-up).
void pend_named_sides();
