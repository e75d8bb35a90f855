-- Baseline, routing server, MIGRATE: the routing table retired into its backup (made anew).
drop table if exists "SUBS1"."QMXSNAP_ROUTING1";
create table "SUBS1"."QMXSNAP_ROUTING1" as select * from "SUBS1"."QMXSNAP_ROUTING";
drop table "SUBS1"."QMXSNAP_ROUTING";
