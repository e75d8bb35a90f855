// Interruption of the run by a signal: the flag the run's handler sets, and the check that acts
// on it at the next check point (every reported statement outcome, and the end of a failed
// section): the unit of work in progress is rolled back and message 709 names the step.
#pragma once

#include <csignal>

// The number of the signal that asked the run to stop; 0 while none came.
extern volatile sig_atomic_t interrupt_signal;

// At a check point: when a signal came and no check point has acted on it yet, rolls back the
// unit of work in progress and issues 709; returns true then, and false otherwise (later
// statements run as usual while the run ends).
bool stop_for_interruption();

// True once a check point has acted on a signal.
bool run_interrupted();
