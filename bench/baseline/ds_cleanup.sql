-- Baseline, data server, CLEANUP, before the per-table part (tables.sql, part cleanup): the
-- version-1 view and tables of the capture control tables go.
DROP VIEW "RZV.QMXSNAP_CD_CNTL";
DROP TABLE "RZV.QMXSNAP_CD_CNTL1";
DROP TABLE "RZV.QMXSNAP_AUTH";
