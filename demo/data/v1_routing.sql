-- The version-1 routing table of subscriber SUBS1 at the routing server ROUTER: its two
-- version-1 control servers. Run as the subscriber after ddl/apply_v1_routing.sql:
--   zbk sql ROUTER --user SUBS1 -f demo/data/v1_routing.sql
INSERT INTO QMXSNAP_ROUTING (CNTL_SERVER, TRY_CONNECT_TIME) VALUES
  ('V1CTL', NULL),
  ('WAREHOUSECTL', '2001-07-01-09.00.00.000000');
