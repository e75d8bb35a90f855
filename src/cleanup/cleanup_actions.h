// The actions of CLEANUP: the data-server and the subscriber cleanup of the version-1 objects
// that MIGRATE kept. Each reads the run parameters and returns 0 or its own negative code.
#pragma once

// The failure codes, one for each side, so that a trace tells which cleanup stopped.
constexpr int kDataServerCleanupFailed = -1060;
constexpr int kControlServerCleanupFailed = -1160;

// At the data server: every registration's pruning-control view and backup, then
// RZV.QMXSNAP_CD_CNTL, RZV.QMXSNAP_CD_CNTL1 and RZV.QMXSNAP_AUTH. 0; 4 the connection to
// the data server failed; kDataServerCleanupFailed RZV.QMXSNAP_CD_CNTL is missing or a drop
// failed.
int cleanup_data_srvr_tbls();

// At every version-1 control server of the routing backup: the subscriber's version-1
// tables, then the routing backup itself. 0 (also for an empty routing backup);
// kControlServerCleanupFailed.
int cleanup_cntl_srvr_tbls();
