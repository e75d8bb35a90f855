-- Baseline, data server, FALLBACK, after the per-table part: the version-1 registrations back
-- with their current synchpoints, the current tables dropped.
drop view "RZV"."QMXSNAP_CD_CNTL";
create table "RZV"."QMXSNAP_CD_CNTL" as select * from "RZV"."QMXSNAP_CD_CNTL1";
create unique index "QMXSNAP_CD_CNTLX" on "RZV"."QMXSNAP_CD_CNTL" ("BASE_OWNER", "BASE_TABLE");
update "RZV"."QMXSNAP_CD_CNTL" c set "CD_OLDEST_CHANGE" = r."CD_OLD_SYNCHPOINT",
    "CCD_OLDEST_CHANGE" = r."CCD_OLD_SYNCHPOINT"
  from "RZV"."QMXSNAP_REGISTER" r
  where r."SOURCE_OWNER" = c."BASE_OWNER" and r."SOURCE_TABLE" = c."BASE_TABLE" and r."SOURCE_VIEW_QUAL" = 0;
drop table "RZV"."QMXSNAP_REGISTER";
drop table "RZV"."QMXSNAP_PRUNCNTL";
drop table "RZV"."QMXSNAP_CD_CNTL1";
