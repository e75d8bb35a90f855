-- Baseline, data server, CLEANUP, before the per-table part: the registrations' view and the
-- backup under it go (PostgreSQL drops no table under a view).
drop view "RZV"."QMXSNAP_CD_CNTL";
drop table "RZV"."QMXSNAP_CD_CNTL1";
