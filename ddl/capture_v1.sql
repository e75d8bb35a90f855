-- Version-1 capture-side control tables at a data server: the change-data control table
-- RZV.QMXSNAP_CD_CNTL with its unique index, and RZV.QMXSNAP_AUTH.
-- Run at each data server that is still in the version-1 layout:
--   zbk sql DATASRV -f ddl/capture_v1.sql
-- Each registration names its own pruning-control table; create those from
-- ddl/capture_v1_prune_cntl.sql.

-- One row per version-1 registration. MIGRATE copies the rows to RZV.QMXSNAP_CD_CNTL1 and
-- replaces this table by a view of the same name; FALLBACK makes it a table again.
CREATE TABLE RZV.QMXSNAP_CD_CNTL
  (BASE_OWNER         CHAR(18)     NOT NULL,
   BASE_TABLE         CHAR(18)     NOT NULL,
   CRIT_SECTION_OWNER CHAR(18)     NOT NULL,
   CRIT_SECTION_TABLE CHAR(18)     NOT NULL,
   CD_OWNER           CHAR(18),
   CD_TABLE           CHAR(18),
   PRUNE_CNTL_OWNER   CHAR(18)     NOT NULL,
   PRUNE_CNTL_TABLE   CHAR(18)     NOT NULL,
   CD_OLDEST_CHANGE   CHAR(10) FOR BIT DATA,
   FULLREFRESHENABLE  SMALLINT     NOT NULL,
   CCD_OWNER          CHAR(18),
   CCD_TABLE          CHAR(18),
   CCD_OLDEST_CHANGE  CHAR(10) FOR BIT DATA,
   CD_CONDENSED       CHAR(1),
   CD_CONSISTENT      CHAR(1),
   CD_COMPLETE        CHAR(1),
   CCD_CONDENSED      CHAR(1),
   CCD_CONSISTENT     CHAR(1),
   CCD_COMPLETE       CHAR(1),
   BASE_STRUCTURE     SMALLINT     NOT NULL,
   BASE_CONDENSED     CHAR(1)      NOT NULL,
   BASE_CONSISTENT    CHAR(1)      NOT NULL,
   BASE_COMPLETE      CHAR(1)      NOT NULL,
   REGISTRAR          CHAR(18)     NOT NULL,
   ARCH_LEVEL         CHAR(4)      NOT NULL,
   DESCRIPTION        CHAR(254),
   PREFIX_CHAR        VARCHAR(4));

CREATE UNIQUE INDEX RZV.QMXSNAP_CD_CNTLX ON RZV.QMXSNAP_CD_CNTL (BASE_OWNER, BASE_TABLE);

-- Version-1 authorization list of the capture side. rzvmig reads none of its columns; CLEANUP
-- drops it once the migration is accepted. The layout is a plausible one: one row per user
-- allowed to register sources.
CREATE TABLE RZV.QMXSNAP_AUTH
  (AUTHID             CHAR(18)     NOT NULL,
   GRANTED_TIME       TIMESTAMP    NOT NULL WITH DEFAULT);

CREATE UNIQUE INDEX RZV.QMXSNAP_AUTHX ON RZV.QMXSNAP_AUTH (AUTHID);
