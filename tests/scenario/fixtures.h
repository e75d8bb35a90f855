// Fixture builders shared by the scenarios: SQL literals and the rows of the migration data.
#pragma once

#include <optional>
#include <string>

#include "harness.h"

namespace scenario {

using opt_text = std::optional<std::string>;
using opt_int = std::optional<int>;

// An SQL literal: the text with apostrophes doubled, or NULL.
std::string lit(const opt_text& v);
std::string num(const opt_int& v);

// A row of RZV.GLOBAL_CD_CNTL.
struct CdRow {
    int version = 1;
    opt_text data_alias = "SRV1";
    std::string data_server = "SRV1";
    std::string base_owner = "SALES";
    std::string base_table = "ORDERS";
    std::string prune_cntl_owner = "RZV";
    std::string prune_cntl_table = "PRUNCNTL1";
    opt_text source_owner;
    opt_text source_table;
    opt_int source_view_qual;
    opt_int new_base_structure;
    opt_text omit;
};

// A row of RZV.GLOBAL_REF_CNTL.
struct RefRow {
    int version = 1;
    std::string subscriber = "SUBS1";
    std::string cntl_server = "CNTL1";
    opt_text cntl_alias = "CNTL1";
    opt_text data_alias = "SRV1";
    opt_text copy_alias = "COPY1";
    int enable = 1;
    std::string data_server = "SRV1";
    std::string base_owner = "SALES";
    std::string base_table = "ORDERS";
    int stmt_number = 0;
    std::string copy_owner = "SALES";
    std::string copy_table = "ORDERS_CP";
    std::string runmode = "PA";
    int status = 0;
    int interval_minutes = 20;
    std::string copy_condensed = "Y";
    std::string copy_complete = "Y";
    int copy_structure = 1;
    std::string copy_server = "COPY1";
    opt_text predicates;
    opt_text sql_stmt;
    opt_text before_or_after;
    opt_text action_on_pred;
    opt_text substitute_pred;
    opt_text action_on_sqlstmt;
    opt_text substitute_sqlstmt;
    opt_text final_set_name = "SET1";
    opt_text omit;
    opt_text new_apply_qual;
    opt_text refresh_timing = "R";
    opt_text event_name;
    opt_text source_owner;
    opt_text source_table;
    opt_int source_view_qual;
};

std::string insert_version(int version, bool prepared = true);
std::string insert_cd(const CdRow& r);
std::string insert_ref(const RefRow& r);

// A server holding the migration-database tables of ddl/migdb.sql.
void make_migdb(const Instance& inst, const std::string& name,
                const std::string& platform = "workstation");

// The messages of a run up to (not including) the first section start, 714.
std::vector<int> startup_messages(const RunResult& r);

}  // namespace scenario
