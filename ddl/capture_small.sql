-- The small capture-side control tables at a data server: RZV.QMXSNAP_CRITSEC and
-- RZV.QMXSNAP_WARM_START (both required by MIGRATE), and RZV.QMXSNAP_CCPPARMS and
-- RZV.QMXSNAP_UOW in the form they have before MIGRATE (MIGRATE adds CCPPARMS.PRUNE_INTERVAL,
-- the two UOW columns QMXSNAP_REJ_CODE and QMXSNAP_APPLY_QUAL and the indexes
-- RZV.QMXSNAP_UOWX1/X2 itself). Run once at each data server:
--   zbk sql DATASRV -f ddl/capture_small.sql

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
