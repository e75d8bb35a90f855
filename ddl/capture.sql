-- Current-layout capture-side control tables at a data server, created before the first
-- MIGRATE: RZV.QMXSNAP_REGISTER, RZV.QMXSNAP_PRUNCNTL, RZV.QMXSNAP_CRITSEC,
-- RZV.QMXSNAP_WARM_START, and RZV.QMXSNAP_CCPPARMS and RZV.QMXSNAP_UOW in the form they have
-- before MIGRATE (MIGRATE adds CCPPARMS.PRUNE_INTERVAL, the two UOW columns
-- QMXSNAP_REJ_CODE and QMXSNAP_APPLY_QUAL and the indexes RZV.QMXSNAP_UOWX1/X2 itself).
-- Run at each data server:
--   zbk sql DATASRV -f ddl/capture.sql

-- One row per registered source.
CREATE TABLE RZV.QMXSNAP_REGISTER
  (SOURCE_OWNER       CHAR(18)     NOT NULL,
   SOURCE_TABLE       CHAR(18)     NOT NULL,
   SOURCE_VIEW_QUAL   SMALLINT     NOT NULL,
   GLOBAL_RECORD      CHAR(1)      NOT NULL,
   SOURCE_STRUCTURE   SMALLINT     NOT NULL,
   SOURCE_CONDENSED   CHAR(1)      NOT NULL,
   SOURCE_COMPLETE    CHAR(1)      NOT NULL,
   CD_OWNER           CHAR(18),
   CD_TABLE           CHAR(18),
   PHYS_CHANGE_OWNER  CHAR(18),
   PHYS_CHANGE_TABLE  CHAR(18),
   CD_OLD_SYNCHPOINT  CHAR(10) FOR BIT DATA,
   CD_NEW_SYNCHPOINT  CHAR(10) FOR BIT DATA,
   DISABLE_REFRESH    SMALLINT     NOT NULL,
   CCD_OWNER          CHAR(18),
   CCD_TABLE          CHAR(18),
   CCD_OLD_SYNCHPOINT CHAR(10) FOR BIT DATA,
   SYNCHPOINT         CHAR(10) FOR BIT DATA,
   SYNCHTIME          TIMESTAMP,
   CCD_CONDENSED      CHAR(1),
   CCD_COMPLETE       CHAR(1),
   ARCH_LEVEL         CHAR(4)      NOT NULL,
   DESCRIPTION        CHAR(254),
   BEFORE_IMG_PREFIX  VARCHAR(4),
   CONFLICT_LEVEL     CHAR(1),
   PARTITION_KEYS_CHG CHAR(1));

CREATE UNIQUE INDEX RZV.QMXSNAP_REGISTERX
  ON RZV.QMXSNAP_REGISTER (SOURCE_OWNER, SOURCE_TABLE, SOURCE_VIEW_QUAL);

-- One row per source, subscription set and target: how far each target has been applied.
CREATE TABLE RZV.QMXSNAP_PRUNCNTL
  (TARGET_SERVER      CHAR(18)     NOT NULL,
   TARGET_OWNER       CHAR(18)     NOT NULL,
   TARGET_TABLE       CHAR(18)     NOT NULL,
   SYNCHTIME          TIMESTAMP,
   SYNCHPOINT         CHAR(10) FOR BIT DATA,
   SOURCE_OWNER       CHAR(18)     NOT NULL,
   SOURCE_TABLE       CHAR(18)     NOT NULL,
   SOURCE_VIEW_QUAL   SMALLINT     NOT NULL,
   APPLY_QUAL         CHAR(18)     NOT NULL,
   SET_NAME           CHAR(18)     NOT NULL,
   CNTL_SERVER        CHAR(18)     NOT NULL,
   TARGET_STRUCTURE   SMALLINT     NOT NULL,
   CNTL_ALIAS         CHAR(8));

CREATE UNIQUE INDEX RZV.QMXSNAP_PRUNCNTLX
  ON RZV.QMXSNAP_PRUNCNTL (SOURCE_OWNER, SOURCE_TABLE, SOURCE_VIEW_QUAL, SET_NAME,
                           TARGET_SERVER, TARGET_OWNER, TARGET_TABLE);

-- Critical section of the apply programs: one row per apply qualifier that holds it.
-- rzvmig only proves that APPLY_QUAL exists; the layout is a plausible one.
CREATE TABLE RZV.QMXSNAP_CRITSEC
  (APPLY_QUAL         CHAR(18)     NOT NULL);

-- Warm-start information of the capture program; MIGRATE empties it. rzvmig reads none of
-- its columns; the layout is a plausible one.
CREATE TABLE RZV.QMXSNAP_WARM_START
  (SEQ                CHAR(10) FOR BIT DATA NOT NULL,
   AUTHID             CHAR(18),
   UOWTIME            INTEGER);

-- Capture parameters, one row. MIGRATE adds PRUNE_INTERVAL INT and sets it from
-- COMMIT_INTERVAL; the other columns are a plausible layout.
CREATE TABLE RZV.QMXSNAP_CCPPARMS
  (RETENTION_LIMIT    INTEGER,
   LAG_LIMIT          INTEGER,
   COMMIT_INTERVAL    INTEGER      NOT NULL WITH DEFAULT 30);

-- Units of work seen by the capture program. MIGRATE adds QMXSNAP_REJ_CODE and
-- QMXSNAP_APPLY_QUAL and the unique indexes RZV.QMXSNAP_UOWX1 (QMXSNAP_COMMITSEQ,
-- QMXSNAP_UOWID, QMXSNAP_LOGMARKER) and RZV.QMXSNAP_UOWX2; apart from the three columns those
-- indexes use, the layout is a plausible one.
CREATE TABLE RZV.QMXSNAP_UOW
  (QMXSNAP_UOWID      CHAR(10) FOR BIT DATA NOT NULL,
   QMXSNAP_COMMITSEQ  CHAR(10) FOR BIT DATA NOT NULL,
   QMXSNAP_LOGMARKER  TIMESTAMP    NOT NULL,
   QMXSNAP_AUTHID     CHAR(18)     NOT NULL WITH DEFAULT);
