-- Version-1 routing table of a subscriber at its routing server (the T= server): one row per
-- version-1 control server of the subscriber. Names are unqualified, so the table is created
-- under the subscriber's schema. Run as the subscriber:
--   zbk sql ROUTESRV --user SUBSCRIBER -f ddl/apply_v1_routing.sql
-- MIGRATE copies the rows into SUBSCRIBER.QMXSNAP_ROUTING1 and drops this table; FALLBACK
-- creates it again from that backup.
CREATE TABLE QMXSNAP_ROUTING
  (CNTL_SERVER        CHAR(18)     NOT NULL,
   TRY_CONNECT_TIME   TIMESTAMP);
