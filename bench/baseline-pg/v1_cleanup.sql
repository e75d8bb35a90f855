-- Baseline, a version-1 control server, CLEANUP: its version-1 subscription tables go.
drop table "SUBS1"."QMXSNAP_REF_CNTL";
drop table "SUBS1"."QMXSNAP_REF_COLS";
drop table "SUBS1"."QMXSNAP_TRAIL";
