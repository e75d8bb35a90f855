-- Baseline, a version-1 control server, FALLBACK: the status and synchpoint of every set
-- written back to its version-1 subscriptions (the control server's copy reached as c).
create temp table sets as
  select b."TARGET_OWNER", b."TARGET_TABLE", s."STATUS", s."SYNCHPOINT", s."LASTSUCCESS", s."LASTRUN"
  from c."QMXSNAP_SUBS_SET" s, c."QMXSNAP_SUBS_MEMBR" b
  where s."APPLY_QUAL" = b."APPLY_QUAL" and s."SET_NAME" = b."SET_NAME";
update "SUBS1"."QMXSNAP_REF_CNTL" r set "STATUS" = s."STATUS", "LAST_DIFF_SEQUENCE" = s."SYNCHPOINT",
    "QMXSNAP_LOGMARKER" = s."LASTSUCCESS", "LASTRUN" = s."LASTRUN"
  from sets s
  where s."TARGET_OWNER" = r."COPY_OWNER" and s."TARGET_TABLE" = r."COPY_TABLE" and r."RUNMODE" <> 'EI';
