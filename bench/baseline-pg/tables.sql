-- Generates the per-table parts of the data-server baseline from the migration database's
-- copy: one block per version-1 pruning-control table of the non-omitted registrations. Run by
-- bench/run-cycle.sh through `psql -At -v part=...` on that copy; the variable part chooses the
-- block (migrate, fallback or cleanup).
with t(o, n) as (select distinct rtrim("PRUNE_CNTL_OWNER"), rtrim("PRUNE_CNTL_TABLE")
                 from "RZV"."GLOBAL_CD_CNTL"
                 where "VERSION" = 1 and "DATA_SERVER" = 'DSBIG' and "OMIT" is null),
     nm(o, n, bk, ix) as (select o, n,
       case when length(n) = 18 then 'M' || substr(n, 2) else n || '1' end,
       case when length(n) = 18 then 'X' || substr(n, 2) else n || 'X' end
       from t)
select case :'part'
  when 'migrate' then format('create table %I.%I as select * from %I.%I;' || E'\n' ||
    'drop table %I.%I;' || E'\n' ||
    'create view %I.%I as select "TARGET_SERVER" as "COPY_SERVER", "TARGET_OWNER" as "COPY_OWNER", ' ||
    '"TARGET_TABLE" as "COPY_TABLE", "SYNCHTIME" as "QMXSNAP_LOGMARKER", "SYNCHPOINT" as "PRUNE_LIMIT_SEQ", ' ||
    '"SOURCE_OWNER", "SOURCE_TABLE", "SOURCE_VIEW_QUAL", "APPLY_QUAL", "SET_NAME", "CNTL_SERVER", ' ||
    '"TARGET_STRUCTURE" as "COPY_STRUCTURE" from "RZV"."QMXSNAP_PRUNCNTL";' || E'\n' ||
    'insert into "RZV"."QMXSNAP_PRUNCNTL" select b."COPY_SERVER", b."COPY_OWNER", b."COPY_TABLE", ' ||
    'b."QMXSNAP_LOGMARKER", b."PRUNE_LIMIT_SEQ", p."SO", p."ST", p."VQ", ''?'', ''?'', b."CNTL_SERVER", ' ||
    'b."COPY_STRUCTURE", null from %I.%I b, passes p where p."PC" = %L;',
    o, bk, o, n, o, n, o, n, o, bk, o || '.' || n)
  when 'fallback' then format('drop view %I.%I;' || E'\n' ||
    'create table %I.%I as select * from %I.%I;' || E'\n' ||
    'create unique index %I on %I.%I ("COPY_OWNER", "COPY_TABLE", "COPY_SERVER");' || E'\n' ||
    'drop table %I.%I;' || E'\n' ||
    'update %I.%I c set "QMXSNAP_LOGMARKER" = p."SYNCHTIME", "PRUNE_LIMIT_SEQ" = p."SYNCHPOINT" ' ||
    'from "RZV"."QMXSNAP_PRUNCNTL" p where p."TARGET_SERVER" = c."COPY_SERVER" and ' ||
    'p."TARGET_OWNER" = c."COPY_OWNER" and p."TARGET_TABLE" = c."COPY_TABLE" and p."SYNCHPOINT" is not null;',
    o, n, o, n, o, bk, ix, o, n, o, bk, o, n)
  else format('drop view if exists %I.%I;' || E'\n' || 'drop table if exists %I.%I;', o, n, o, bk) end
from nm order by o, n;
