// The start-up step that keeps two runs from working on one instance at once.
#pragma once

// Takes the instance's run lock for the rest of the process: 0, or 4 when another run holds it
// (message 773) or it cannot be taken (message 729). Nothing is changed when it fails.
int take_run_lock();
