// The status line of a run on a terminal: while a run works through a list (registrations,
// pruning-control tables, subscriptions, control servers), standard error shows the step, how
// many of how many, the percentage and an estimate of the time left. Only when standard error
// is a terminal; redrawn at most ten times a second; cleared before every message line.
#pragma once

// Starts a list of `total` items named `what` ("registrations", ...). Lists may nest once (a
// list of subscriptions within a list of control servers): the line shows both.
void progress_begin(const char* what, int total);
// `done` items of the innermost list are finished.
void progress_step(int done);
// Ends the innermost list; the line goes when no list is left.
void progress_end();
// Removes the line from the terminal until the next redraw (before a message is written).
void progress_clear();

// One list for the scope of a loop: begun when made, ended when the scope is left, also by an
// early return.
class progress_list {
public:
    progress_list(const char* what, int total) { progress_begin(what, total); }
    ~progress_list() { progress_end(); }
    progress_list(const progress_list&) = delete;
    progress_list& operator=(const progress_list&) = delete;
    void step(int done) { progress_step(done); }
};
