-- Baseline, routing server, FALLBACK: the routing table back from its backup.
CREATE TABLE "SUBS1.QMXSNAP_ROUTING" AS SELECT * FROM "SUBS1.QMXSNAP_ROUTING1";
