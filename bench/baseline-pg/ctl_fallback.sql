-- Baseline, control server, FALLBACK: the subscription tables go.
drop table "RZV"."QMXSNAP_SUBS_SET";
drop table "RZV"."QMXSNAP_SUBS_MEMBR";
drop table "RZV"."QMXSNAP_SUBS_STMTS";
drop table "RZV"."QMXSNAP_SUBS_COLS";
drop table "RZV"."QMXSNAP_SUBS_EVENT";
