-- Baseline, routing server, CLEANUP: the routing table's backup goes.
drop table "SUBS1"."QMXSNAP_ROUTING1";
