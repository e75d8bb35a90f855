// The signals that interrupt a run: SIGINT, SIGTERM and SIGHUP.
#pragma once

// From here on the first of them asks the run to stop at its next check point (the statement in
// progress is cancelled); a second one takes its default action.
void catch_interruptions();
