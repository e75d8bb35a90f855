-- The apply trail at a control server, RZV.QMXSNAP_APPLYTRAIL: MIGRATE of a subscriber requires
-- it, FALLBACK leaves it in place. Run once at the control server (the C= server):
--   zbk sql CNTLSRV -f ddl/apply_trail.sql

-- One row per run of a set, written by the apply programs.
CREATE TABLE RZV.QMXSNAP_APPLYTRAIL
  (APPLY_QUAL         CHAR(18)     NOT NULL,
   SET_NAME           CHAR(18)     NOT NULL,
   WHOS_ON_FIRST      CHAR(1)      NOT NULL,
   RZVLOAD            CHAR(1),
   MASS_DELETE        CHAR(1),
   EFFECTIVE_MEMBERS  INT,
   SET_INSERTED       INT          NOT NULL,
   SET_DELETED        INT          NOT NULL,
   SET_UPDATED        INT          NOT NULL,
   SET_REWORKED       INT          NOT NULL,
   SET_REJECTED_TRXS  INT          NOT NULL,
   STATUS             SMALLINT     NOT NULL,
   LASTRUN            TIMESTAMP    NOT NULL,
   LASTSUCCESS        TIMESTAMP,
   SYNCHPOINT         CHAR(10) FOR BIT DATA,
   SYNCHTIME          TIMESTAMP,
   SOURCE_SERVER      CHAR(18)     NOT NULL,
   SOURCE_ALIAS       CHAR(8),
   SOURCE_OWNER       CHAR(18),
   SOURCE_TABLE       CHAR(18),
   SOURCE_VIEW_QUAL   SMALLINT,
   TARGET_SERVER      CHAR(18)     NOT NULL,
   TARGET_ALIAS       CHAR(8),
   TARGET_OWNER       CHAR(18)     NOT NULL,
   TARGET_TABLE       CHAR(18)     NOT NULL,
   SQLSTATE           CHAR(5),
   SQLCODE            INT,
   SQLERRP            CHAR(8),
   SQLERRM            VARCHAR(70),
   APPERRM            VARCHAR(760));
