-- Baseline, routing server, FALLBACK: the routing table back from its backup.
create table "SUBS1"."QMXSNAP_ROUTING" as select * from "SUBS1"."QMXSNAP_ROUTING1";
