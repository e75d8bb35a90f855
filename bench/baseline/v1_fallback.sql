-- Baseline, a version-1 control server, FALLBACK: the status and synchpoint of every set
-- written back to its version-1 subscriptions (the control server's copy attached as c).
UPDATE "SUBS1.QMXSNAP_REF_CNTL" SET STATUS = s.STATUS, LAST_DIFF_SEQUENCE = s.SYNCHPOINT,
    QMXSNAP_LOGMARKER = s.LASTSUCCESS, LASTRUN = s.LASTRUN
  FROM c."RZV.QMXSNAP_SUBS_SET" s, c."RZV.QMXSNAP_SUBS_MEMBR" b
  WHERE s.APPLY_QUAL = b.APPLY_QUAL AND s.SET_NAME = b.SET_NAME
    AND b.TARGET_OWNER = COPY_OWNER AND b.TARGET_TABLE = COPY_TABLE AND RUNMODE <> 'EI';
