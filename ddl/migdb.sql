-- Migration database: the version list and the two work tables that the preparation step
-- fills and rzvmig reads (RZV.VERSION_CONTROL, RZV.GLOBAL_CD_CNTL, RZV.GLOBAL_REF_CNTL).
-- Run once at the migration database:
--   zbk sql MIGDB -f ddl/migdb.sql
-- Columns that rzvmig fetches without a null indicator are NOT NULL here.

-- One row per version of the migration data; the highest version is the default one.
-- A version is complete once PREPARE_TIME is set.
CREATE TABLE RZV.VERSION_CONTROL
  (VERSION            SMALLINT     NOT NULL,
   COLLECT_TIME       TIMESTAMP    NOT NULL,
   PREPARE_TIME       TIMESTAMP);

CREATE UNIQUE INDEX RZV.VERSION_CONTROLX ON RZV.VERSION_CONTROL (VERSION);

-- One row per version-1 registration to convert, per version. DATA_ALIAS is the name the
-- data server is connected by (and the value of S=).
CREATE TABLE RZV.GLOBAL_CD_CNTL
  (VERSION            SMALLINT     NOT NULL,
   DATA_ALIAS         CHAR(8),
   DATA_SERVER        CHAR(18)     NOT NULL,
   BASE_OWNER         CHAR(18)     NOT NULL,
   BASE_TABLE         CHAR(18)     NOT NULL,
   PRUNE_CNTL_OWNER   CHAR(18)     NOT NULL,
   PRUNE_CNTL_TABLE   CHAR(18)     NOT NULL,
   SOURCE_OWNER       CHAR(18),
   SOURCE_TABLE       CHAR(18),
   SOURCE_VIEW_QUAL   SMALLINT,
   NEW_BASE_STRUCTURE SMALLINT,
   OMIT               CHAR(1));

-- One row per version-1 subscription to convert, per version, with the decisions made for
-- it (final set name, omission, substitutions, new apply qualifier).
CREATE TABLE RZV.GLOBAL_REF_CNTL
  (VERSION            SMALLINT      NOT NULL,
   SUBSCRIBER         CHAR(18)      NOT NULL,
   CNTL_SERVER        CHAR(18)      NOT NULL,
   CNTL_ALIAS         CHAR(8),
   DATA_ALIAS         CHAR(8),
   COPY_ALIAS         CHAR(8),
   ENABLE             SMALLINT      NOT NULL,
   DATA_SERVER        CHAR(18)      NOT NULL,
   BASE_OWNER         CHAR(18)      NOT NULL,
   BASE_TABLE         CHAR(18)      NOT NULL,
   STMT_NUMBER        SMALLINT      NOT NULL,
   COPY_OWNER         CHAR(18)      NOT NULL,
   COPY_TABLE         CHAR(18)      NOT NULL,
   RUNMODE            CHAR(2)       NOT NULL,
   STATUS             SMALLINT      NOT NULL,
   INTERVAL_MINUTES   INTEGER       NOT NULL,
   COPY_CONDENSED     CHAR(1)       NOT NULL,
   COPY_COMPLETE      CHAR(1)       NOT NULL,
   COPY_STRUCTURE     SMALLINT      NOT NULL,
   COPY_SERVER        CHAR(18)      NOT NULL,
   PREDICATES         VARCHAR(512),
   SQL_STMT           VARCHAR(1024),
   BEFORE_OR_AFTER    CHAR(1),
   ACTION_ON_PRED     CHAR(1),
   SUBSTITUTE_PRED    VARCHAR(512),
   ACTION_ON_SQLSTMT  CHAR(1),
   SUBSTITUTE_SQLSTMT VARCHAR(1024),
   FINAL_SET_NAME     CHAR(18),
   OMIT               CHAR(1),
   NEW_APPLY_QUAL     CHAR(18),
   REFRESH_TIMING     CHAR(1),
   EVENT_NAME         CHAR(18),
   SOURCE_OWNER       CHAR(18),
   SOURCE_TABLE       CHAR(18),
   SOURCE_VIEW_QUAL   SMALLINT);

-- rzvmig counts, for every subscription, the other rows of its final set: without this index
-- each count reads the whole table. FINAL_SET_NAME leads so that the reads of whole work lists
-- (by VERSION, SUBSCRIBER, CNTL_SERVER) keep reading the table in its own order.
CREATE INDEX RZV.GLOBAL_REF_CNTLX1 ON RZV.GLOBAL_REF_CNTL (FINAL_SET_NAME, SUBSCRIBER, VERSION);
