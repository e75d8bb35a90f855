-- Version-1 subscription tables of a subscriber at each of its version-1 control servers
-- (the servers its routing table lists): QMXSNAP_REF_CNTL, QMXSNAP_REF_COLS and
-- QMXSNAP_TRAIL. Names are unqualified, so the tables are created under the subscriber's
-- schema. Run as the subscriber at each version-1 control server:
--   zbk sql CNTLSRV1 --user SUBSCRIBER -f ddl/apply_v1_control.sql
-- CLEANUP drops all three once the migration is accepted.

-- One row per version-1 subscription (a copy, or with RUNMODE 'EI' an SQL statement to run).
-- rzvmig reads and writes the names, STMT_NUMBER, RUNMODE, STATUS, LAST_DIFF_SEQUENCE,
-- QMXSNAP_LOGMARKER and LASTRUN; the remaining columns are a plausible layout that mirrors
-- the subscription columns of RZV.GLOBAL_REF_CNTL.
CREATE TABLE QMXSNAP_REF_CNTL
  (DATA_SERVER        CHAR(18)     NOT NULL,
   BASE_OWNER         CHAR(18)     NOT NULL,
   BASE_TABLE         CHAR(18)     NOT NULL,
   COPY_SERVER        CHAR(18)     NOT NULL,
   COPY_OWNER         CHAR(18)     NOT NULL,
   COPY_TABLE         CHAR(18)     NOT NULL,
   STMT_NUMBER        SMALLINT     NOT NULL WITH DEFAULT,
   RUNMODE            CHAR(2)      NOT NULL,
   ENABLE             SMALLINT     NOT NULL WITH DEFAULT,
   STATUS             SMALLINT     NOT NULL WITH DEFAULT,
   INTERVAL_MINUTES   INTEGER      NOT NULL WITH DEFAULT,
   COPY_CONDENSED     CHAR(1)      NOT NULL,
   COPY_COMPLETE      CHAR(1)      NOT NULL,
   COPY_STRUCTURE     SMALLINT     NOT NULL,
   PREDICATES         VARCHAR(512),
   SQL_STMT           VARCHAR(1024),
   BEFORE_OR_AFTER    CHAR(1),
   LAST_DIFF_SEQUENCE CHAR(10) FOR BIT DATA,
   QMXSNAP_LOGMARKER  TIMESTAMP,
   LASTRUN            TIMESTAMP);

-- One row per target column of a version-1 subscription. rzvmig reads every column
-- without a null indicator, so all are NOT NULL.
CREATE TABLE QMXSNAP_REF_COLS
  (COPY_SERVER        CHAR(18)     NOT NULL,
   COPY_OWNER         CHAR(18)     NOT NULL,
   COPY_TABLE         CHAR(18)     NOT NULL,
   STMT_NUMBER        SMALLINT     NOT NULL WITH DEFAULT,
   COL_TYPE           CHAR(1)      NOT NULL,
   TARGET_NAME        CHAR(18)     NOT NULL,
   IS_KEY             CHAR(1)      NOT NULL,
   COLNO              SMALLINT     NOT NULL,
   EXPRESSION         VARCHAR(254) NOT NULL);

-- Version-1 apply trail: one row per copy run. rzvmig reads none of its columns; the layout
-- is a plausible one.
CREATE TABLE QMXSNAP_TRAIL
  (COPY_SERVER        CHAR(18)     NOT NULL,
   COPY_OWNER         CHAR(18)     NOT NULL,
   COPY_TABLE         CHAR(18)     NOT NULL,
   STMT_NUMBER        SMALLINT,
   STATUS             SMALLINT     NOT NULL,
   LASTRUN            TIMESTAMP    NOT NULL,
   LASTSUCCESS        TIMESTAMP,
   ROWS_COPIED        INTEGER,
   SQLSTATE           CHAR(5),
   SQLCODE            INTEGER,
   SQLERRM            VARCHAR(70));
