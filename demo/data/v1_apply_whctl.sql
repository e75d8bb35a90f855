-- Version-1 subscriptions of subscriber SUBS1 at the version-1 control server WAREHOUSECTL
-- (a name of 12 characters, reached through its alias WHCTL): the set STOCKSET of one member
-- reading the source view STOCK.PARTS_V at DSHOST, and a statement run before each refresh.
-- Run as the subscriber after ddl/apply_v1_control.sql:
--   zbk sql WHCTL --user SUBS1 -f demo/data/v1_apply_whctl.sql
INSERT INTO QMXSNAP_REF_CNTL (
  DATA_SERVER, BASE_OWNER, BASE_TABLE, COPY_SERVER, COPY_OWNER, COPY_TABLE, STMT_NUMBER,
  RUNMODE, ENABLE, STATUS, INTERVAL_MINUTES, COPY_CONDENSED, COPY_COMPLETE, COPY_STRUCTURE,
  PREDICATES, SQL_STMT, BEFORE_OR_AFTER, LAST_DIFF_SEQUENCE, QMXSNAP_LOGMARKER, LASTRUN) VALUES
  ('DSHOST', 'STOCK', 'PARTS', 'WHOUSE', 'COPY', 'PARTS', 0, 'PA', 1, 0, 60, 'Y', 'Y', 1,
   NULL, NULL, NULL, X'00000000000000000113', '2001-07-01-13.00.00.000000',
   '2001-07-01-13.00.00.000000'),
  ('DSHOST', 'STOCK', 'PARTS', 'WHOUSE', 'COPY', 'PARTS', 1, 'EI', 1, 0, 60, 'Y', 'Y', 1,
   NULL, 'DELETE FROM COPY.PARTS_LOG', 'B', NULL, NULL, NULL);
INSERT INTO QMXSNAP_REF_COLS (COPY_SERVER, COPY_OWNER, COPY_TABLE, STMT_NUMBER, COL_TYPE, TARGET_NAME, IS_KEY, COLNO, EXPRESSION) VALUES
  ('WHOUSE', 'COPY', 'PARTS', 0, 'R', 'PART_ID', 'Y', 1, 'PART_ID'),
  ('WHOUSE', 'COPY', 'PARTS', 0, 'R', 'ON_HAND', 'N', 2, 'QUANTITY - RESERVED');
