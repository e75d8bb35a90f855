// The command line: the keyword table that drives the parser, parm_text, parse_command_line,
// and the options --help and --version.
#pragma once

#include <cstdint>

#include "base/run_parms.h"

struct keyword_row {
    char key[3];                         // "D=", "V=", ...
    fixed_text<kShownValueWidth> value;  // the value after the key, as typed (upper-cased)
    bool cut;                            // the value was longer than `value` holds
    int16_t count;                       // occurrences on the command line
};

enum keyword_index { KW_D, KW_V, KW_S, KW_C, KW_T, KW_U, KW_COUNT };

// The six keywords, in the order the checks visit them.
extern keyword_row keyword_table[KW_COUNT];

// The offending text shown by messages 701, 738 and 740.
extern fixed_text<kShownValueWidth> parm_text;

// An option given alone instead of a command: --help or -h (the usage), --version.
enum standalone_option { OPTION_NONE, OPTION_HELP, OPTION_VERSION };
standalone_option find_standalone_option(int argc, char** argv);

// The usage help, messages 774 to 789, on standard output.
void write_usage();
// The program's version, its commit and the SQLite and libpq versions, on standard output.
void write_version();

// Reads and checks the command line (upper-casing the arguments in place) and fills the run
// parameters; `--rehearse` before the command sets run_parms.rehearse and is otherwise passed
// over. Returns 0, or 4 after issuing the one message that names the fault.
int parse_command_line(int argc, char** argv);
