// Storage of the run parameters and of the command line they came from.
#include "base/run_parms.h"

run_parms_t run_parms;
int run_argc = 0;
char** run_argv = nullptr;
