-- Baseline, data server, CLEANUP, before the per-table part (ds_cleanup_tables.sql).
DROP TABLE "RZV.QMXSNAP_CD_CNTL1";
