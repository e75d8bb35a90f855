-- Baseline, a version-1 control server, CLEANUP: its version-1 subscription tables go.
DROP TABLE "SUBS1.QMXSNAP_REF_CNTL";
DROP TABLE "SUBS1.QMXSNAP_REF_COLS";
DROP TABLE "SUBS1.QMXSNAP_TRAIL";
