-- Baseline, routing server, CLEANUP: the routing table's backup goes.
DROP TABLE "SUBS1.QMXSNAP_ROUTING1";
