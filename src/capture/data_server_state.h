// What the objects at the data server tell about an earlier run: whether MIGRATE's copies and
// views of the version-1 pruning-control tables are still there, and the facts FALLBACK's two
// steps share about the state they found.
#pragma once

// The version-1 pruning-control objects of the work list, as the catalog shows them.
struct prune_objects {
    bool any_view = false;         // a version-1 name is MIGRATE's view
    bool any_backup = false;       // a backup table exists
    bool any_unconverted = false;  // a registration that is not omitted names a table without
                                   // a backup: MIGRATE has not converted it
};

// Looks up the names and backups of every work entry (no messages). 0, or 4 when a look-up
// failed (reported and rolled back).
int scan_prune_objects(prune_objects& out);

// Set by fallback_pruncntl_tbl for fallback_cd_cntl_tbl: the data server's FALLBACK had been
// completed by an earlier run (message 720 issued, nothing to do), and RZV.QMXSNAP_PRUNCNTL
// was already gone when this FALLBACK began.
extern bool fallback_already_done;
extern bool fallback_pruncntl_gone;

// Message 720 for the data server: its side of the command was completed by an earlier run.
void say_side_completed();
