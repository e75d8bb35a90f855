-- Generates the per-table parts of the data-server baseline from the migration database's
-- copy (attached as m): one block per version-1 pruning-control table of the non-omitted
-- registrations. Run by bench/run-cycle.sh with `sqlite3 -cmd "ATTACH ..." :memory:`; the
-- parameter @part chooses the block (migrate, fallback or cleanup).
WITH t(o, n) AS (SELECT DISTINCT PRUNE_CNTL_OWNER, PRUNE_CNTL_TABLE FROM m."RZV.GLOBAL_CD_CNTL"
                 WHERE VERSION = 1 AND DATA_SERVER = 'DSBIG' AND OMIT IS NULL),
     nm(pc, bk, ix) AS (SELECT printf('"%s.%s"', o, n),
       printf('"%s.%s"', o, CASE WHEN length(n) = 18 THEN 'M' || substr(n, 2) ELSE n || '1' END),
       printf('"%s.%s"', o, CASE WHEN length(n) = 18 THEN 'X' || substr(n, 2) ELSE n || 'X' END)
       FROM t)
SELECT CASE @part
  WHEN 'migrate' THEN printf('CREATE TABLE %s AS SELECT * FROM %s;' || char(10) ||
    'DROP TABLE %s;' || char(10) ||
    'CREATE VIEW %s AS SELECT TARGET_SERVER AS COPY_SERVER, TARGET_OWNER AS COPY_OWNER, ' ||
    'TARGET_TABLE AS COPY_TABLE, SYNCHTIME AS QMXSNAP_LOGMARKER, SYNCHPOINT AS PRUNE_LIMIT_SEQ, ' ||
    'SOURCE_OWNER, SOURCE_TABLE, SOURCE_VIEW_QUAL, APPLY_QUAL, SET_NAME, CNTL_SERVER, ' ||
    'TARGET_STRUCTURE AS COPY_STRUCTURE FROM "RZV.QMXSNAP_PRUNCNTL";' || char(10) ||
    'INSERT INTO "RZV.QMXSNAP_PRUNCNTL" SELECT b.COPY_SERVER, b.COPY_OWNER, b.COPY_TABLE, ' ||
    'b.QMXSNAP_LOGMARKER, b.PRUNE_LIMIT_SEQ, p.SO, p.ST, p.VQ, ''?'', ''?'', b.CNTL_SERVER, ' ||
    'b.COPY_STRUCTURE, NULL FROM %s b, temp.passes p WHERE p.PC = ''%s'';',
    bk, pc, pc, pc, bk, replace(substr(pc, 2, length(pc) - 2), '"', ''))
  WHEN 'fallback' THEN printf('DROP VIEW %s;' || char(10) ||
    'CREATE TABLE %s AS SELECT * FROM %s;' || char(10) ||
    'CREATE UNIQUE INDEX %s ON %s (COPY_OWNER, COPY_TABLE, COPY_SERVER);' || char(10) ||
    'DROP TABLE %s;' || char(10) ||
    'UPDATE %s SET QMXSNAP_LOGMARKER = p.SYNCHTIME, PRUNE_LIMIT_SEQ = p.SYNCHPOINT ' ||
    'FROM "RZV.QMXSNAP_PRUNCNTL" p WHERE p.TARGET_SERVER = COPY_SERVER AND ' ||
    'p.TARGET_OWNER = COPY_OWNER AND p.TARGET_TABLE = COPY_TABLE AND p.SYNCHPOINT IS NOT NULL;',
    pc, pc, bk, ix, pc, bk, pc)
  ELSE printf('DROP VIEW IF EXISTS %s;' || char(10) || 'DROP TABLE IF EXISTS %s;', pc, bk) END
FROM nm;
