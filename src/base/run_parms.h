// The run parameters: the one record of the run's settings, filled from the command line and
// read by every other subsystem. An empty text means the keyword was not given.
#pragma once

#include <cstdint>

#include "base/fixed_text.h"

// Width of the texts that can carry a refused command-line value (parm_text, version_text):
// wide enough to show an over-long value as it was typed.
constexpr size_t kShownValueWidth = 80;

struct run_parms_t {
    fixed_text<8> command;                      // MIGRATE, FALLBACK or CLEANUP
    fixed_text<8> migdb_name;                   // D=
    fixed_text<kShownValueWidth> version_text;  // V= (decimal digits), or the version chosen
    int16_t version_no = 0;      // the numeric version of the run, set by the migration-db check
    fixed_text<8> data_srvr;     // S=
    fixed_text<8> cntl_srvr;     // C=
    fixed_text<8> routing_srvr;  // T=
    fixed_text<18> subscriber;   // U=
    bool rehearse = false;       // --rehearse before the command
};

extern run_parms_t run_parms;

// The command line as given (upper-cased in place by the parser); the summary line repeats
// the arguments after the command.
extern int run_argc;
extern char** run_argv;
