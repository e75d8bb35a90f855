-- Template of a version-1 pruning-control table, here RZV.QMXSNAP_PRUNE_CNTL with its unique
-- index. Run at a version-1 data server:
--   zbk sql DATASRV -f ddl/capture_v1_prune_cntl.sql
-- For a table of another name (the PRUNE_CNTL_OWNER.PRUNE_CNTL_TABLE of the registrations),
-- copy this file and replace the owner and table name in both statements, e.g.
--   sed 's/RZV\.QMXSNAP_PRUNE_CNTL/SALES.PRUNE_CTL/; s/RZV\.XMXSNAP_PRUNE_CNTL/SALES.PRUNE_CTX/' \
--     ddl/capture_v1_prune_cntl.sql > prune_sales.sql
-- Name the index as FALLBACK names it when it re-creates the table: the table name with "X"
-- appended, or, for a name of exactly 18 characters such as this one, with its first
-- character replaced by "X".

CREATE TABLE RZV.QMXSNAP_PRUNE_CNTL
  (COPY_SERVER        CHAR(18)     NOT NULL,
   COPY_OWNER         CHAR(18)     NOT NULL,
   COPY_TABLE         CHAR(18)     NOT NULL,
   QMXSNAP_LOGMARKER  TIMESTAMP,
   PRUNE_LIMIT_SEQ    CHAR(10) FOR BIT DATA,
   CNTL_SERVER        CHAR(18)     NOT NULL,
   COPY_STRUCTURE     SMALLINT     NOT NULL)
  DATA CAPTURE CHANGES;

CREATE UNIQUE INDEX RZV.XMXSNAP_PRUNE_CNTL
  ON RZV.QMXSNAP_PRUNE_CNTL (COPY_OWNER, COPY_TABLE, COPY_SERVER);
