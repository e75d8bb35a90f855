-- Baseline, control server, MIGRATE: sets, members, statements and column mappings from the
-- migration data and the version-1 control servers' copies (the foreign schemas m, a, b, w).
create temp table v1 as
  select 'V1CA' as "CS", * from a."QMXSNAP_REF_CNTL" union all
  select 'V1CB', * from b."QMXSNAP_REF_CNTL" union all
  select 'WAREHOUSECTL', * from w."QMXSNAP_REF_CNTL";
create index v1_key on v1 ("CS", "COPY_SERVER", "COPY_OWNER", "COPY_TABLE", "STMT_NUMBER");
create temp table g as select * from m."GLOBAL_REF_CNTL"
  where "VERSION" = 1 and "SUBSCRIBER" = 'SUBS1' and "OMIT" is null;
create index g_set on g ("FINAL_SET_NAME");
analyze v1;
analyze g;
insert into "RZV"."QMXSNAP_SUBS_SET" ("APPLY_QUAL", "SET_NAME", "WHOS_ON_FIRST", "ACTIVATE",
  "SOURCE_SERVER", "TARGET_SERVER", "STATUS", "LASTRUN", "REFRESH_TIMING", "SLEEP_MINUTES", "EVENT_NAME",
  "LASTSUCCESS", "SYNCHPOINT", "SYNCHTIME", "MAX_SYNCH_MINUTES", "AUX_STMTS", "ARCH_LEVEL", "SOURCE_ALIAS",
  "TARGET_ALIAS")
  select g."NEW_APPLY_QUAL", g."FINAL_SET_NAME", 'S', g."ENABLE", g."DATA_SERVER", g."COPY_SERVER",
         v."STATUS", v."LASTRUN", g."REFRESH_TIMING", g."INTERVAL_MINUTES", null, v."QMXSNAP_LOGMARKER",
         v."LAST_DIFF_SEQUENCE", v."QMXSNAP_LOGMARKER", null,
         (select count(*) - 1 from g x where x."FINAL_SET_NAME" = g."FINAL_SET_NAME"), '0201',
         g."DATA_ALIAS", g."COPY_ALIAS"
  from g left join v1 v on v."CS" = g."CNTL_SERVER" and v."COPY_SERVER" = g."COPY_SERVER"
    and v."COPY_OWNER" = g."COPY_OWNER" and v."COPY_TABLE" = g."COPY_TABLE" and v."STMT_NUMBER" = g."STMT_NUMBER"
  where g."RUNMODE" <> 'EI'
  on conflict do nothing;
insert into "RZV"."QMXSNAP_SUBS_MEMBR" ("APPLY_QUAL", "SET_NAME", "WHOS_ON_FIRST", "SOURCE_OWNER",
  "SOURCE_TABLE", "SOURCE_VIEW_QUAL", "TARGET_OWNER", "TARGET_TABLE", "TARGET_CONDENSED", "TARGET_COMPLETE",
  "TARGET_STRUCTURE", "PREDICATES")
  select "NEW_APPLY_QUAL", "FINAL_SET_NAME", 'S', coalesce("SOURCE_OWNER", "BASE_OWNER"),
         coalesce("SOURCE_TABLE", "BASE_TABLE"), case when "SOURCE_OWNER" is null then 0 else "SOURCE_VIEW_QUAL" end,
         "COPY_OWNER", "COPY_TABLE", "COPY_CONDENSED", "COPY_COMPLETE", "COPY_STRUCTURE", "PREDICATES"
  from g where "RUNMODE" <> 'EI';
insert into "RZV"."QMXSNAP_SUBS_STMTS" ("APPLY_QUAL", "SET_NAME", "WHOS_ON_FIRST", "BEFORE_OR_AFTER",
  "STMT_NUMBER", "EI_OR_CALL", "SQL_STMT", "ACCEPT_SQLSTATES")
  select "NEW_APPLY_QUAL", "FINAL_SET_NAME", 'S', "BEFORE_OR_AFTER", "STMT_NUMBER", 'E', "SQL_STMT",
         substr("PREDICATES", 1, 50)
  from g where "RUNMODE" = 'EI';
create temp table cols as
  select 'V1CA' as "CS", * from a."QMXSNAP_REF_COLS" union all
  select 'V1CB', * from b."QMXSNAP_REF_COLS" union all
  select 'WAREHOUSECTL', * from w."QMXSNAP_REF_COLS";
create index cols_key on cols ("CS", "COPY_SERVER", "COPY_OWNER", "COPY_TABLE", "STMT_NUMBER");
analyze cols;
insert into "RZV"."QMXSNAP_SUBS_COLS" ("APPLY_QUAL", "SET_NAME", "WHOS_ON_FIRST", "TARGET_OWNER",
  "TARGET_TABLE", "COL_TYPE", "TARGET_NAME", "IS_KEY", "COLNO", "EXPRESSION")
  select g."NEW_APPLY_QUAL", g."FINAL_SET_NAME", 'S', c."COPY_OWNER", c."COPY_TABLE", c."COL_TYPE",
         c."TARGET_NAME", c."IS_KEY", c."COLNO", c."EXPRESSION"
  from g, cols c
  where g."RUNMODE" <> 'EI' and c."CS" = g."CNTL_SERVER" and c."COPY_SERVER" = g."COPY_SERVER"
    and c."COPY_OWNER" = g."COPY_OWNER" and c."COPY_TABLE" = g."COPY_TABLE" and c."STMT_NUMBER" = g."STMT_NUMBER";
