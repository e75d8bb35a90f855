// Fixture builders of the apply side: control servers with the current subscription tables,
// the version-1 routing server and control servers of a subscriber, data servers with their
// registrations and pruning control, copy servers, and a dump of every table of a set of
// servers (to show a run changed nothing).
#pragma once

#include <string>
#include <vector>

#include "fixtures.h"

namespace scenario {

// One row of a version-1 U.QMXSNAP_REF_CNTL. last_diff_sequence is an SQL literal (X'..' or
// NULL).
struct V1Sub {
    std::string data_server = "SRV1";
    std::string base_owner = "SALES";
    std::string base_table = "ORDERS";
    std::string copy_server = "COPY1";
    std::string copy_owner = "SALES";
    std::string copy_table = "ORDERS_CP";
    int stmt_number = 0;
    std::string runmode = "PA";
    int status = 0;
    std::string last_diff_sequence = "NULL";
    opt_text logmarker;
    opt_text lastrun;
};

// One row of a version-1 U.QMXSNAP_REF_COLS.
struct V1Col {
    std::string copy_server = "COPY1";
    std::string copy_owner = "SALES";
    std::string copy_table = "ORDERS_CP";
    int stmt_number = 0;
    std::string col_type = "R";
    std::string target_name = "ORDER_ID";
    std::string is_key = "N";
    int colno = 1;
    std::string expression = "ORDER_ID";
};

// One row of RZV.QMXSNAP_PRUNCNTL as the data-server migration leaves it: APPLY_QUAL and
// SET_NAME "?", the version-1 control server, CNTL_ALIAS NULL. synchpoint is an SQL literal.
struct PruneRow {
    std::string target_server = "COPY1";
    std::string target_owner = "SALES";
    std::string target_table = "ORDERS_CP";
    opt_text synchtime = "2001-07-01-12.00.00.000000";
    std::string synchpoint = "X'000000000000000000A1'";
    std::string source_owner = "SALES";
    std::string source_table = "ORDERS";
    int source_view_qual = 0;
    std::string apply_qual = "?";
    std::string set_name = "?";
    std::string cntl_server = "CNTL1";
    int target_structure = 1;
    opt_text cntl_alias;
};

std::string insert_v1_sub(const V1Sub& r);
std::string insert_v1_col(const V1Col& r);
std::string insert_prune(const PruneRow& r);
// A registration of RZV.QMXSNAP_REGISTER with the given source.
std::string insert_register(const std::string& owner, const std::string& table, int view_qual = 0);

// Each server below is of `platform` ("host", "midrange", "workstation").
// A control server with the six current subscription tables (ddl/apply.sql).
void make_control_server(const Instance& inst, const std::string& name,
                         const std::string& platform = "workstation");
// The routing server with the subscriber's QMXSNAP_ROUTING naming `cntl_servers`, one row each.
void make_routing_server(const Instance& inst, const std::string& name,
                         const std::string& subscriber,
                         const std::vector<std::string>& cntl_servers,
                         const std::string& platform = "workstation");
// A version-1 control server of the subscriber with its subscriptions and column mappings.
void make_v1_control_server(const Instance& inst, const std::string& name,
                            const std::string& subscriber, const std::vector<V1Sub>& subs,
                            const std::vector<V1Col>& cols,
                            const std::string& platform = "workstation");
// A data server with the current capture tables (ddl/capture.sql), `registrations` rows in
// RZV.QMXSNAP_REGISTER and the given pruning-control rows.
void make_apply_data_server(const Instance& inst, const std::string& name, int registrations,
                            const std::vector<PruneRow>& prune_rows);
// A copy server, with RZV.QMXSNAP_REGISTER (ddl/capture.sql) or without any table.
void make_copy_server(const Instance& inst, const std::string& name, bool with_register,
                      const std::string& platform = "workstation");

// Every row of every table (not the catalog) of the servers, as sorted text.
std::string dump_servers(const Instance& inst, const std::vector<std::string>& servers);

// The rows of a table, every column, ordered by the given columns.
Rows table_rows(const Instance& inst, const std::string& server, const std::string& table,
                const std::string& order_by);

// The standard subscriber setup. LOCAL is the environment's connection, MIG the migration
// database, CNTL the control server (C=), ROUTE the routing server (T=) of subscriber SUBS1,
// whose routing table names the version-1 control servers CNTL1 and CNTL2.
//   CNTL1: only statement ("EI") subscriptions of the statement-only set SETA: two that
//          migrate (PREDICATES of 11 and of 60 characters, one substituted statement), one
//          with BEFORE_OR_AFTER "X" and one with ACTION_ON_SQLSTMT "R" (both passed over).
//   CNTL2: set SET1 of two members (ENABLE -1, REFRESH_TIMING NULL, ACTION_ON_PRED "R" and
//          "S") and one statement; set SET2 of one source member (view qualifier 2) at the
//          data server DATASERVER2, reached by its alias SRV2, REFRESH_TIMING "B"; set SET3
//          of one member without a version-1 row (ENABLE 0, REFRESH_TIMING "R" with an event
//          name, no copy alias) whose pruning-control row would become a duplicate; a member
//          with COPY_STRUCTURE 32 (set SET4) and an omitted one.
//   SRV1 and SRV2: registrations and the pruning-control rows of those subscriptions, plus a
//          row of another control server.
//   COPY1: a copy server with RZV.QMXSNAP_REGISTER, whose target SALES.ORDERS_CP is a
//          registered source in the migration data; COPY2: a bare server.
// The apply qualifier of every work row is AQNEW.
void standard_subscriber_setup(const Instance& inst);
// The servers of the standard setup.
extern const std::vector<std::string> kSubscriberServers;

// The whole setup on the environment's own server LOCAL (migration database, control server,
// routing server, version-1 control server, data server and copy server at once): one member
// SETL of SALES.ORDERS to SALES.ORDERS_CP, whose target is a registered source, and its
// pruning-control row.
void single_server_setup(const Instance& inst);

// The arguments of a subscriber-only MIGRATE, and FALLBACK, of the standard setup.
std::vector<std::string> subscriber_migrate_args();
std::vector<std::string> subscriber_fallback_args();

// The capture setup of SRV1 (workstation) and a subscriber SUBS1 with one version-1 control
// server CNTL1 of two subscriptions (ORDERS and ITEMS), to be migrated to the control server CNTL
// through the routing server ROUTE.
void both_sides_setup(const Instance& inst);

// The messages of a run from its first section start (714) on.
std::vector<int> messages_from_section(const RunResult& r);

}  // namespace scenario
