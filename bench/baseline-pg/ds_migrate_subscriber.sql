-- Baseline, data server, subscriber MIGRATE: the pruning-control rows of the subscriptions
-- pointed at their new sets, those of omitted subscriptions deleted. m is the migration
-- database's copy.
create temp table subs as
  select "CNTL_SERVER", "CNTL_ALIAS", coalesce("SOURCE_OWNER", "BASE_OWNER") as "SO",
         coalesce("SOURCE_TABLE", "BASE_TABLE") as "ST",
         case when "SOURCE_OWNER" is null then 0 else "SOURCE_VIEW_QUAL" end as "VQ",
         "COPY_SERVER", "COPY_OWNER", "COPY_TABLE", "FINAL_SET_NAME", "NEW_APPLY_QUAL", "OMIT"
  from m."GLOBAL_REF_CNTL" where "VERSION" = 1 and "SUBSCRIBER" = 'SUBS1' and "RUNMODE" <> 'EI';
create index subs_key on subs ("SO", "ST", "VQ", "COPY_SERVER", "COPY_OWNER", "COPY_TABLE");
analyze subs;
delete from "RZV"."QMXSNAP_PRUNCNTL" t where exists (select 1 from subs s
  where s."OMIT" is not null and s."SO" = t."SOURCE_OWNER" and s."ST" = t."SOURCE_TABLE"
    and s."VQ" = t."SOURCE_VIEW_QUAL" and s."COPY_SERVER" = t."TARGET_SERVER"
    and s."COPY_OWNER" = t."TARGET_OWNER" and s."COPY_TABLE" = t."TARGET_TABLE"
    and s."CNTL_SERVER" = t."CNTL_SERVER");
update "RZV"."QMXSNAP_PRUNCNTL" t set "APPLY_QUAL" = s."NEW_APPLY_QUAL", "SET_NAME" = s."FINAL_SET_NAME",
    "CNTL_SERVER" = 'APPLYCTL', "CNTL_ALIAS" = s."CNTL_ALIAS"
  from subs s
  where s."OMIT" is null and s."SO" = t."SOURCE_OWNER" and s."ST" = t."SOURCE_TABLE"
    and s."VQ" = t."SOURCE_VIEW_QUAL" and s."COPY_SERVER" = t."TARGET_SERVER"
    and s."COPY_OWNER" = t."TARGET_OWNER" and s."COPY_TABLE" = t."TARGET_TABLE"
    and s."CNTL_SERVER" = t."CNTL_SERVER";
