// Fixture builders of the apply side and the standard subscriber setup.
#include "apply_fixtures.h"

#include <algorithm>

#include "capture_fixtures.h"

namespace scenario {

// The table name has no owner, so the statement must run with the subscriber passed to inst.sql as
// the schema, as with "SUBS1". last_diff_sequence is spliced in without quoting and therefore has
// to be a complete SQL expression, such as X'000000000000000000E9'. The copy is fixed as
// condensed, complete and of structure 1. The closing semicolon and line break let callers append
// several results into one script.
std::string insert_v1_sub(const V1Sub& r) {
    return "INSERT INTO QMXSNAP_REF_CNTL (DATA_SERVER, BASE_OWNER, BASE_TABLE, COPY_SERVER, "
           "COPY_OWNER, COPY_TABLE, STMT_NUMBER, RUNMODE, STATUS, COPY_CONDENSED, COPY_COMPLETE, "
           "COPY_STRUCTURE, LAST_DIFF_SEQUENCE, QMXSNAP_LOGMARKER, LASTRUN) VALUES (" +
           lit(r.data_server) + ", " + lit(r.base_owner) + ", " + lit(r.base_table) + ", " +
           lit(r.copy_server) + ", " + lit(r.copy_owner) + ", " + lit(r.copy_table) + ", " +
           std::to_string(r.stmt_number) + ", " + lit(r.runmode) + ", " + std::to_string(r.status) +
           ", 'Y', 'Y', 1, " + r.last_diff_sequence + ", " + lit(r.logmarker) + ", " +
           lit(r.lastrun) + ");\n";
}

// This table name is unqualified too and needs the subscriber as schema. COPY_SERVER, COPY_OWNER,
// COPY_TABLE and STMT_NUMBER together tie the column to a row of insert_v1_sub; a different
// statement number alone makes it belong to another subscription.
std::string insert_v1_col(const V1Col& r) {
    return "INSERT INTO QMXSNAP_REF_COLS (COPY_SERVER, COPY_OWNER, COPY_TABLE, STMT_NUMBER, "
           "COL_TYPE, TARGET_NAME, IS_KEY, COLNO, EXPRESSION) VALUES (" +
           lit(r.copy_server) + ", " + lit(r.copy_owner) + ", " + lit(r.copy_table) + ", " +
           std::to_string(r.stmt_number) + ", " + lit(r.col_type) + ", " + lit(r.target_name) +
           ", " + lit(r.is_key) + ", " + std::to_string(r.colno) + ", " + lit(r.expression) +
           ");\n";
}

// The owner RZV is written out, so no schema has to be passed. synchpoint goes in as raw SQL text
// while synchtime passes through lit, so only the former must arrive already in the form of an SQL
// expression.
std::string insert_prune(const PruneRow& r) {
    return "INSERT INTO RZV.QMXSNAP_PRUNCNTL (TARGET_SERVER, TARGET_OWNER, TARGET_TABLE, "
           "SYNCHTIME, SYNCHPOINT, SOURCE_OWNER, SOURCE_TABLE, SOURCE_VIEW_QUAL, APPLY_QUAL, "
           "SET_NAME, CNTL_SERVER, TARGET_STRUCTURE, CNTL_ALIAS) VALUES (" +
           lit(r.target_server) + ", " + lit(r.target_owner) + ", " + lit(r.target_table) + ", " +
           lit(r.synchtime) + ", " + r.synchpoint + ", " + lit(r.source_owner) + ", " +
           lit(r.source_table) + ", " + std::to_string(r.source_view_qual) + ", " +
           lit(r.apply_qual) + ", " + lit(r.set_name) + ", " + lit(r.cntl_server) + ", " +
           std::to_string(r.target_structure) + ", " + lit(r.cntl_alias) + ");\n";
}

std::string insert_register(const std::string& owner, const std::string& table, int view_qual) {
    return "INSERT INTO RZV.QMXSNAP_REGISTER (SOURCE_OWNER, SOURCE_TABLE, SOURCE_VIEW_QUAL, "
           "GLOBAL_RECORD, SOURCE_STRUCTURE, SOURCE_CONDENSED, SOURCE_COMPLETE, DISABLE_REFRESH, "
           "ARCH_LEVEL) VALUES (" +
           lit(owner) + ", " + lit(table) + ", " + std::to_string(view_qual) +
           ", 'N', 1, 'Y', 'Y', 0, '0201');\n";
}

// The server must exist before its scripts can run on it. The trail table comes from a script of
// its own; a FALLBACK drops the subscription tables but keeps the trail.
void make_control_server(const Instance& inst, const std::string& name,
                         const std::string& platform) {
    inst.create_server(name, platform);
    inst.ddl(name, "apply.sql");
    inst.ddl(name, "apply_trail.sql");
}

// The script and the rows run under the same subscriber, because the INSERT names the table
// without an owner. An empty cntl_servers list leaves the routing table in place with no rows.
void make_routing_server(const Instance& inst, const std::string& name,
                         const std::string& subscriber,
                         const std::vector<std::string>& cntl_servers,
                         const std::string& platform) {
    inst.create_server(name, platform);
    inst.ddl(name, "apply_v1_routing.sql", subscriber);
    std::string rows;
    for (const auto& cs : cntl_servers)
        rows += "INSERT INTO QMXSNAP_ROUTING (CNTL_SERVER, TRY_CONNECT_TIME) VALUES (" + lit(cs) +
                ", '2001-06-30-08.00.00.000000');\n";
    if (!rows.empty()) inst.sql(name, rows, subscriber);
}

// Rows of both kinds are gathered into one script and sent once under the subscriber's schema.
// Without any subscriptions or columns the tables are still created and nothing is inserted.
void make_v1_control_server(const Instance& inst, const std::string& name,
                            const std::string& subscriber, const std::vector<V1Sub>& subs,
                            const std::vector<V1Col>& cols, const std::string& platform) {
    inst.create_server(name, platform);
    inst.ddl(name, "apply_v1_control.sql", subscriber);
    std::string rows;
    for (const auto& s : subs) rows += insert_v1_sub(s);
    for (const auto& c : cols) rows += insert_v1_col(c);
    if (!rows.empty()) inst.sql(name, rows, subscriber);
}

// registrations is a count, not a list: 2 registers SALES.T0 and SALES.T1. These names do not
// depend on the source tables in prune_rows, so a pruning row can name a source that is not
// registered here.
void make_apply_data_server(const Instance& inst, const std::string& name, int registrations,
                            const std::vector<PruneRow>& prune_rows) {
    inst.create_server(name, "workstation");
    inst.ddl(name, "capture.sql");
    std::string rows;
    for (int i = 0; i < registrations; ++i)
        rows += insert_register("SALES", "T" + std::to_string(i));
    for (const auto& p : prune_rows) rows += insert_prune(p);
    if (!rows.empty()) inst.sql(name, rows);
}

// Without the capture script the server has no registration table, a case the FALLBACK check of
// copy targets has to pass over.
void make_copy_server(const Instance& inst, const std::string& name, bool with_register,
                      const std::string& platform) {
    inst.create_server(name, platform);
    if (with_register) inst.ddl(name, "capture.sql");
}

// table and order_by are pasted into the statement unchanged. The order should decide between all
// rows a test compares, since rows that tie may come back in either order.
Rows table_rows(const Instance& inst, const std::string& server, const std::string& table,
                const std::string& order_by) {
    return inst.query(server, "SELECT * FROM " + table + " ORDER BY " + order_by);
}

// Turns the user objects of the given servers and their contents into one text, so that two
// instances, or one before and after a run, can be compared with a single equality. The servers
// appear in the order given, so both dumps must use the same list.
std::string dump_servers(const Instance& inst, const std::vector<std::string>& servers) {
    std::string out;
    for (const auto& server : servers) {
        Rows objects = inst.query(server,
                                  "SELECT CREATOR, NAME, TYPE FROM SYSQMX.SYSTABLES WHERE CREATOR "
                                  "<> 'SYSQMX' ORDER BY 1, 2");
        for (const auto& o : objects) {
            // The heading is written even when the object has no rows, so a dropped table and an
            // emptied one give different dumps.
            out += server + " " + o[0] + "." + o[1] + " " + o[2] + "\n";
            // Quoting keeps catalog names exactly as stored; unquoted, a lower-case owner would be
            // folded to upper case and not be found.
            Rows rows = inst.query(server, "SELECT * FROM \"" + o[0] + "\".\"" + o[1] + "\"");
            std::vector<std::string> lines;
            for (const auto& r : rows) {
                std::string line = "  ";
                for (const auto& v : r) line += v + "|";
                lines.push_back(line);
            }
            // The query has no ORDER BY, so the server may return rows in any order. Sorting the
            // finished lines removes that difference, and duplicates stay, so a row inserted twice
            // still shows.
            std::sort(lines.begin(), lines.end());
            for (const auto& l : lines) out += l + "\n";
        }
    }
    return out;
}

// The servers of the standard setup. COPY3, COPY9, CNTL9 and CNTLX occur only as values in rows
// and are not listed, as there is nothing to dump for them. A server added to the setup has to be
// added here, or changes to it go unnoticed by the comparisons.
const std::vector<std::string> kSubscriberServers = {"LOCAL", "MIG",  "CNTL", "ROUTE", "CNTL1",
                                                     "CNTL2", "SRV1", "SRV2", "COPY1", "COPY2"};

std::vector<std::string> subscriber_migrate_args() {
    return {"MIGRATE", "D=MIG", "C=CNTL", "T=ROUTE", "U=SUBS1"};
}

// Names the same servers and subscriber as the MIGRATE arguments, so that the run undoes that
// migration. A test that also wants the data-server section appends S= with a server name.
std::vector<std::string> subscriber_fallback_args() {
    return {"FALLBACK", "D=MIG", "C=CNTL", "T=ROUTE", "U=SUBS1"};
}

// Drops the messages before the first section start and keeps everything after it, including later
// sections. If no section started, find returns the end and the result is empty, so a comparison
// fails instead of reading past the list.
std::vector<int> messages_from_section(const RunResult& r) {
    std::vector<int> all = r.messages();
    auto start = std::find(all.begin(), all.end(), kMsgSectionStarts);
    return std::vector<int>(start, all.end());
}

namespace {

// Both times lie in 2001, while the tests advance the sets to times in 2002, so a value written
// back by FALLBACK cannot be mistaken for one that was there from the start.
const char* const kLogmarker = "2001-07-01-12.00.00.000000";
const char* const kLastrun = "2001-07-01-12.30.00.000000";

// Starts each entry of the standard setup with the control server's alias equal to its name and
// the apply qualifier AQNEW. The remaining fields keep the RefRow defaults unless the caller
// changes them.
RefRow work_row(const std::string& cntl_server) {
    RefRow r;
    r.cntl_server = cntl_server;
    r.cntl_alias = cntl_server;
    r.new_apply_qual = "AQNEW";
    return r;
}

// Only builds the script; the caller runs it on MIG. It holds one version row, two registrations
// and eleven entries, four for CNTL1 and seven for CNTL2. Their keys have to agree with the
// version-1 and pruning-control rows that standard_subscriber_setup creates, so a change here
// usually needs one there.
std::string migration_data() {
    std::string s = insert_version(1);
    // Registrations: the alias of DATASERVER2, and the copy target SALES.ORDERS_CP at COPY1
    // registered as a source.
    CdRow srv2;
    // Name and alias differ on purpose of the data: the server is created and connected to as
    // SRV2, while rows and messages call it DATASERVER2.
    srv2.data_alias = "SRV2";
    srv2.data_server = "DATASERVER2";
    srv2.base_table = "ORDERS3";
    s += insert_cd(srv2);
    CdRow copy1;
    copy1.data_alias = "COPY1";
    copy1.data_server = "COPY1";
    copy1.base_table = "ORDERS_CP";
    s += insert_cd(copy1);

    // CNTL1: statements only.
    const std::string pred60 = "01000,01001,01002,01003,01004,01005,01006,01007,01008,01009,";
    RefRow r1 = work_row("CNTL1");
    r1.runmode = "EI";
    r1.copy_table = "STMT_T";
    r1.stmt_number = 1;
    r1.before_or_after = "B";
    r1.sql_stmt = "DELETE FROM SALES.STAGE";
    r1.predicates = "02000,23505";
    r1.final_set_name = "SETA";
    s += insert_ref(r1);
    // Copies of r1 share its copy table, set name and every field not overwritten. r3 and r4 also
    // start from r1, not from r2, so they do not inherit the substitute statement.
    RefRow r2 = r1;
    r2.stmt_number = 2;
    r2.before_or_after = "A";
    r2.sql_stmt = "DELETE FROM SALES.OLD";
    r2.action_on_sqlstmt = "S";
    r2.substitute_sqlstmt = "UPDATE SALES.STAGE SET N = 0";
    // Ten codes of five digits, each followed by a comma, make 10 * 6 = 60 characters, so the
    // value ends in a comma.
    r2.predicates = pred60;
    s += insert_ref(r2);
    RefRow r3 = r1;
    r3.stmt_number = 3;
    // Neither B nor A, which makes statement 3 the one that is passed over.
    r3.before_or_after = "X";
    s += insert_ref(r3);
    RefRow r4 = r1;
    r4.stmt_number = 4;
    r4.action_on_sqlstmt = "R";
    s += insert_ref(r4);

    // CNTL2.
    RefRow m1 = work_row("CNTL2");
    m1.enable = -1;
    m1.refresh_timing = std::nullopt;
    m1.event_name = "EV1";
    m1.action_on_pred = "R";
    m1.predicates = "AMOUNT > 1";
    // The version-1 row of ORDERS_CP has status 2, so a test can tell which of the two sources a
    // status was taken from.
    m1.status = 9;
    s += insert_ref(m1);
    RefRow m2 = work_row("CNTL2");
    m2.base_table = "ITEMS";
    // This member shares SET1 with ORDERS_CP, but its target server is COPY2 while the set's is
    // COPY1. FALLBACK therefore finds no current subscription for ITEMS_CP and leaves its
    // version-1 row alone.
    m2.copy_server = "COPY2";
    m2.copy_alias = "COPY2";
    m2.copy_table = "ITEMS_CP";
    m2.copy_complete = "N";
    m2.refresh_timing = "B";
    m2.event_name = "EV2";
    m2.action_on_pred = "S";
    m2.predicates = "QTY > 9";
    m2.substitute_pred = "QTY > 0";
    s += insert_ref(m2);
    RefRow st1 = work_row("CNTL2");
    st1.runmode = "EI";
    st1.copy_server = "COPY2";
    st1.copy_table = "STMT_T";
    st1.stmt_number = 3;
    st1.before_or_after = "A";
    st1.sql_stmt = "CALL SALES.AFTER1";
    s += insert_ref(st1);
    RefRow m3 = work_row("CNTL2");
    m3.data_server = "DATASERVER2";
    m3.data_alias = "SRV2";
    m3.base_table = "ORDERS3";
    m3.copy_table = "ORDERS3_CP";
    m3.copy_condensed = "N";
    // Structure 3 makes FALLBACK look at the copy server for a registration of this target.
    m3.copy_structure = 3;
    // The source is the view SALESV.ORDERS_V with qualifier 2, not the base table ORDERS3. The
    // pruning-control row at SRV2 must carry the same three values to match.
    m3.source_owner = "SALESV";
    m3.source_table = "ORDERS_V";
    m3.source_view_qual = 2;
    m3.refresh_timing = "B";
    m3.event_name = "EV3";
    m3.predicates = "REGION = 'N'";
    m3.final_set_name = "SET2";
    s += insert_ref(m3);
    // The fourth member, after ORDERS_CP, ITEMS_CP and ORDERS3_CP. It has no copy alias and no
    // version-1 row at CNTL2, so its status 5 exists only in the migration data.
    RefRow m5 = work_row("CNTL2");
    m5.base_table = "PARTS";
    m5.copy_server = "COPY3";
    m5.copy_alias = std::nullopt;
    m5.copy_table = "PARTS_CP";
    m5.enable = 0;
    m5.status = 5;
    m5.refresh_timing = "R";
    m5.event_name = "EV5";
    m5.final_set_name = "SET3";
    s += insert_ref(m5);
    RefRow s1 = work_row("CNTL2");
    s1.base_table = "SKIP32";
    s1.copy_table = "SKIP32_CP";
    s1.copy_structure = 32;
    s1.final_set_name = "SET4";
    s += insert_ref(s1);
    RefRow s2 = work_row("CNTL2");
    s2.base_table = "OLD";
    s2.copy_table = "OLD_CP";
    // An omitted entry: MIGRATE deletes its pruning-control rows at SRV1 and SRV2, and FALLBACK
    // does not bring them back.
    s2.omit = "Y";
    s2.final_set_name = std::nullopt;
    s += insert_ref(s2);
    return s;
}

V1Sub v1_sub(const std::string& base, const std::string& copy_server, const std::string& copy,
             int status) {
    V1Sub v;
    v.base_table = base;
    v.copy_server = copy_server;
    v.copy_table = copy;
    v.status = status;
    // The status becomes the last hex digit, so status 2 ends in A002 and rows of different status
    // stay distinguishable. Only a one-digit status keeps the literal at its intended length.
    v.last_diff_sequence = "X'0000000000000000A00" + std::to_string(status) + "'";
    v.logmarker = kLogmarker;
    v.lastrun = kLastrun;
    return v;
}

}  // namespace

// Builds the whole starting state before MIGRATE. Tests also build it a second time and edit it by
// hand into the expected result, so every value has to be fixed; a clock or a random value would
// make the two dumps differ.
void standard_subscriber_setup(const Instance& inst) {
    inst.create_server("LOCAL", "workstation");
    inst.set_default_server("LOCAL");
    make_migdb(inst, "MIG");
    inst.sql("MIG", migration_data());
    make_control_server(inst, "CNTL");
    // The two rows are what the tests later count in the routing backup, and SUBS1 has to equal
    // the U= argument of the runs.
    make_routing_server(inst, "ROUTE", "SUBS1", {"CNTL1", "CNTL2"});

    // CNTL1: the statement subscriptions, and column rows of a statement that migrates and of
    // one passed over.
    std::vector<V1Sub> subs1;
    // Numbers 1 to 4 pair these rows with the four CNTL1 entries of the migration data.
    for (int n = 1; n <= 4; ++n) {
        V1Sub v = v1_sub("STMT", "COPY1", "STMT_T", 1);
        v.runmode = "EI";
        v.stmt_number = n;
        subs1.push_back(v);
    }
    V1Col stmt_col;
    stmt_col.copy_table = "STMT_T";
    stmt_col.stmt_number = 1;
    stmt_col.target_name = "STAGE_N";
    stmt_col.expression = "N";
    V1Col skipped_stmt_col = stmt_col;
    skipped_stmt_col.stmt_number = 3;
    make_v1_control_server(inst, "CNTL1", "SUBS1", subs1, {stmt_col, skipped_stmt_col});

    // CNTL2.
    std::vector<V1Sub> subs2 = {v1_sub("ORDERS", "COPY1", "ORDERS_CP", 2),
                                v1_sub("ITEMS", "COPY2", "ITEMS_CP", 1),
                                v1_sub("SKIP32", "COPY1", "SKIP32_CP", 1),
                                v1_sub("OLD", "COPY1", "OLD_CP", 1)};
    V1Sub v3 = v1_sub("ORDERS3", "COPY1", "ORDERS3_CP", 3);
    // Uses the server name, not the alias SRV2, just as the migration entry does.
    v3.data_server = "DATASERVER2";
    subs2.push_back(v3);
    V1Sub vst = v1_sub("STMT", "COPY2", "STMT_T", 4);
    vst.runmode = "EI";
    // Statement number 3 with COPY2 and STMT_T matches the statement entry for CNTL2.
    vst.stmt_number = 3;
    subs2.push_back(vst);
    std::vector<V1Col> cols2;
    V1Col c;
    c.target_name = "ORDER_ID";
    c.is_key = "Y";
    // push_back stores a copy, so c can be changed and pushed again below. Of the seven rows here
    // and the two at CNTL1, five become column mappings: ORDER_ID, REGION, AMOUNT, ITEM_ID and
    // STAGE_N.
    cols2.push_back(c);  // SET1, ORDERS_CP
    V1Col c3;
    c3.copy_table = "ORDERS3_CP";
    c3.target_name = "REGION";
    c3.expression = "SUBSTR(REGION, 1, 1)";
    cols2.push_back(c3);  // SET2
    c.target_name = "AMOUNT";
    c.is_key = "N";
    c.colno = 2;
    c.expression = "AMOUNT * 100";
    cols2.push_back(c);  // SET1, ORDERS_CP
    V1Col c2;
    c2.copy_server = "COPY2";
    c2.copy_table = "ITEMS_CP";
    c2.target_name = "ITEM_ID";
    c2.is_key = "Y";
    c2.expression = "ITEM_ID";
    cols2.push_back(c2);  // SET1, ITEMS_CP
    V1Col other_stmt = c;
    other_stmt.stmt_number = 1;
    other_stmt.target_name = "NOT_MINE";
    cols2.push_back(other_stmt);  // no entry has statement number 1 for ORDERS_CP
    // Belongs to the entry with structure 32, which is skipped, so the column must not be migrated
    // either.
    V1Col skipped = c;
    skipped.copy_table = "SKIP32_CP";
    cols2.push_back(skipped);
    V1Col unknown = c;
    // No entry has a copy at COPY9, so this column matches on the table name but not on the
    // server.
    unknown.copy_server = "COPY9";
    cols2.push_back(unknown);
    make_v1_control_server(inst, "CNTL2", "SUBS1", subs2, cols2);

    // Data servers.
    auto prune = [](const std::string& target_server, const std::string& table,
                    const std::string& source_table) {
        PruneRow p;
        p.target_server = target_server;
        p.target_table = table;
        p.source_table = source_table;
        p.cntl_server = "CNTL2";
        return p;
    };
    PruneRow other_cntl = prune("COPY1", "OTHER_CP", "ORDERS");
    // The same source table under a control server that the routing table does not list, so the
    // row is outside this subscriber's migration.
    other_cntl.cntl_server = "CNTL9";
    // Already holds the qualifier and set that the PARTS_CP entry asks for, but under CNTLX. SRV1
    // thus starts with two rows for this target, and only the other one names CNTL2.
    PruneRow set3_taken = prune("COPY3", "PARTS_CP", "PARTS");
    set3_taken.apply_qual = "AQNEW";
    set3_taken.set_name = "SET3";
    set3_taken.cntl_server = "CNTLX";
    set3_taken.cntl_alias = "CNTLX";
    make_apply_data_server(inst, "SRV1", 2,
                           {prune("COPY1", "ORDERS_CP", "ORDERS"),
                            prune("COPY2", "ITEMS_CP", "ITEMS"), prune("COPY1", "OLD_CP", "OLD"),
                            prune("COPY1", "SKIP32_CP", "SKIP32"), other_cntl,
                            prune("COPY3", "PARTS_CP", "PARTS"), set3_taken});
    PruneRow source_row = prune("COPY1", "ORDERS3_CP", "ORDERS_V");
    source_row.source_owner = "SALESV";
    source_row.source_view_qual = 2;
    make_apply_data_server(inst, "SRV2", 1, {source_row, prune("COPY1", "OLD_CP", "OLD")});

    // COPY1 gets a registration table without ORDERS3_CP in it, so the structure 3 check runs and
    // finds nothing. COPY2 has no such table; a test that needs one there loads the script itself.
    make_copy_server(inst, "COPY1", true);
    make_copy_server(inst, "COPY2", false);
}

// One server plays every role, so each server name and alias in the rows is LOCAL and the tables
// of all roles sit side by side. Only the owners, RZV and SUBS1, keep them apart.
void single_server_setup(const Instance& inst) {
    inst.create_server("LOCAL", "workstation");
    inst.set_default_server("LOCAL");
    for (const char* script : {"migdb.sql", "apply.sql", "apply_trail.sql", "capture.sql"})
        inst.ddl("LOCAL", script);
    inst.ddl("LOCAL", "apply_v1_routing.sql", "SUBS1");
    inst.ddl("LOCAL", "apply_v1_control.sql", "SUBS1");

    std::string migdb = insert_version(1);
    CdRow copy_target;
    copy_target.data_alias = "LOCAL";
    copy_target.data_server = "LOCAL";
    // The copy target is registered in the migration data and, below, in the server's own
    // registration table.
    copy_target.base_table = "ORDERS_CP";
    migdb += insert_cd(copy_target);
    RefRow m;
    m.cntl_server = "LOCAL";
    m.cntl_alias = "LOCAL";
    m.data_alias = "LOCAL";
    m.copy_alias = "LOCAL";
    m.data_server = "LOCAL";
    m.copy_server = "LOCAL";
    m.final_set_name = "SETL";
    migdb += insert_ref(m);
    PruneRow p;
    p.target_server = "LOCAL";
    p.cntl_server = "LOCAL";
    inst.sql("LOCAL", migdb + insert_register("SALES", "ORDERS_CP") + insert_prune(p));

    V1Sub v;
    v.data_server = "LOCAL";
    v.copy_server = "LOCAL";
    V1Col c;
    c.copy_server = "LOCAL";
    // A separate call, because these statements have unqualified names and need SUBS1 as schema,
    // unlike the batch before.
    inst.sql("LOCAL",
             insert_v1_sub(v) + insert_v1_col(c) +
                 "INSERT INTO QMXSNAP_ROUTING (CNTL_SERVER) VALUES ('LOCAL');\n",
             "SUBS1");
}

// Adds the subscriber side to the capture setup, which must run first because the entries at the
// end go into its MIG database.
void both_sides_setup(const Instance& inst) {
    standard_capture_setup(inst, "workstation");
    make_control_server(inst, "CNTL");
    make_routing_server(inst, "ROUTE", "SUBS1", {"CNTL1"});
    V1Sub orders;
    orders.status = 2;
    orders.lastrun = "2001-07-01-12.30.00.000000";
    // Copied after status and last run are set, so both subscriptions agree in everything but
    // their base and copy tables.
    V1Sub items = orders;
    items.base_table = "ITEMS";
    items.copy_table = "ITEMS_CP";
    make_v1_control_server(inst, "CNTL1", "SUBS1", {orders, items}, {});
    RefRow r;
    RefRow i = r;
    i.base_table = "ITEMS";
    i.copy_table = "ITEMS_CP";
    inst.sql("MIG", insert_ref(r) + insert_ref(i));
}

}  // namespace scenario
