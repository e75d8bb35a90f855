// Fixture builders shared by the scenarios.
#include "fixtures.h"

#include <algorithm>

namespace scenario {

// Turns C++ values into the SQL that fills the migration database, and picks the start-up part out
// of a run's messages. The insert functions render nullable and text values through lit and num,
// and each returns one statement ending in a semicolon and a newline, so results can be joined
// into one script. make_migdb has to run before such a script, since it creates the tables. In
// lit, O'Neil becomes 'O''Neil', and an empty string becomes '' rather than NULL, which stands
// only for an absent value.
std::string lit(const opt_text& v) {
    if (!v) return "NULL";
    std::string out = "'";
    for (char c : *v) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

// Tests for presence, not for zero: a held 0 gives "0", and only an absent value gives NULL.
std::string num(const opt_int& v) { return v ? std::to_string(*v) : "NULL"; }

// The timestamps are constants, so every setup holds identical rows; an unprepared version differs
// only in its NULL PREPARE_TIME.
std::string insert_version(int version, bool prepared) {
    return "INSERT INTO RZV.VERSION_CONTROL (VERSION, COLLECT_TIME, PREPARE_TIME) VALUES (" +
           std::to_string(version) + ", '2001-07-01-10.00.00.000000', " +
           (prepared ? "'2001-07-02-10.00.00.000000'" : "NULL") + ");\n";
}

// Values match columns by position alone, so a new column has to go into both lists at the same
// place. Swapping two text values would still be valid SQL and put them in the wrong columns.
std::string insert_cd(const CdRow& r) {
    return "INSERT INTO RZV.GLOBAL_CD_CNTL (VERSION, DATA_ALIAS, DATA_SERVER, BASE_OWNER, "
           "BASE_TABLE, PRUNE_CNTL_OWNER, PRUNE_CNTL_TABLE, SOURCE_OWNER, SOURCE_TABLE, "
           "SOURCE_VIEW_QUAL, NEW_BASE_STRUCTURE, OMIT) VALUES (" +
           std::to_string(r.version) + ", " + lit(r.data_alias) + ", " + lit(r.data_server) + ", " +
           lit(r.base_owner) + ", " + lit(r.base_table) + ", " + lit(r.prune_cntl_owner) + ", " +
           lit(r.prune_cntl_table) + ", " + lit(r.source_owner) + ", " + lit(r.source_table) +
           ", " + num(r.source_view_qual) + ", " + num(r.new_base_structure) + ", " + lit(r.omit) +
           ");\n";
}

// Plain integers are written directly because they cannot be NULL, while optional ones go through
// num. Predicates and statements may hold quotes themselves, which lit doubles so that they stay
// inside their literal.
std::string insert_ref(const RefRow& r) {
    return "INSERT INTO RZV.GLOBAL_REF_CNTL (VERSION, SUBSCRIBER, CNTL_SERVER, CNTL_ALIAS, "
           "DATA_ALIAS, COPY_ALIAS, ENABLE, DATA_SERVER, BASE_OWNER, BASE_TABLE, STMT_NUMBER, "
           "COPY_OWNER, COPY_TABLE, RUNMODE, STATUS, INTERVAL_MINUTES, COPY_CONDENSED, "
           "COPY_COMPLETE, COPY_STRUCTURE, COPY_SERVER, PREDICATES, SQL_STMT, BEFORE_OR_AFTER, "
           "ACTION_ON_PRED, SUBSTITUTE_PRED, ACTION_ON_SQLSTMT, SUBSTITUTE_SQLSTMT, "
           "FINAL_SET_NAME, OMIT, NEW_APPLY_QUAL, REFRESH_TIMING, EVENT_NAME, SOURCE_OWNER, "
           "SOURCE_TABLE, SOURCE_VIEW_QUAL) VALUES (" +
           std::to_string(r.version) + ", " + lit(r.subscriber) + ", " + lit(r.cntl_server) + ", " +
           lit(r.cntl_alias) + ", " + lit(r.data_alias) + ", " + lit(r.copy_alias) + ", " +
           std::to_string(r.enable) + ", " + lit(r.data_server) + ", " + lit(r.base_owner) + ", " +
           lit(r.base_table) + ", " + std::to_string(r.stmt_number) + ", " + lit(r.copy_owner) +
           ", " + lit(r.copy_table) + ", " + lit(r.runmode) + ", " + std::to_string(r.status) +
           ", " + std::to_string(r.interval_minutes) + ", " + lit(r.copy_condensed) + ", " +
           lit(r.copy_complete) + ", " + std::to_string(r.copy_structure) + ", " +
           lit(r.copy_server) + ", " + lit(r.predicates) + ", " + lit(r.sql_stmt) + ", " +
           lit(r.before_or_after) + ", " + lit(r.action_on_pred) + ", " + lit(r.substitute_pred) +
           ", " + lit(r.action_on_sqlstmt) + ", " + lit(r.substitute_sqlstmt) + ", " +
           lit(r.final_set_name) + ", " + lit(r.omit) + ", " + lit(r.new_apply_qual) + ", " +
           lit(r.refresh_timing) + ", " + lit(r.event_name) + ", " + lit(r.source_owner) + ", " +
           lit(r.source_table) + ", " + num(r.source_view_qual) + ");\n";
}

void make_migdb(const Instance& inst, const std::string& name, const std::string& platform) {
    inst.create_server(name, platform);
    inst.ddl(name, "migdb.sql");
}

std::vector<int> startup_messages(const RunResult& r) {
    std::vector<int> all = r.messages();
    // When no section started, find returns the end and the whole list is the result, as for a run
    // that stops during start-up.
    auto end = std::find(all.begin(), all.end(), kMsgSectionStarts);
    return std::vector<int>(all.begin(), end);
}

}  // namespace scenario
