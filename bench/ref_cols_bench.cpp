// Benchmark of migrate_ref_cols_tbl: N subscriptions of one version-1 control server with six
// column rows each, at three sizes, on a temporary instance. The time per size shows how the
// column-mapping migration grows with its input. Not a test: run bench/run-ref-cols-bench.sh.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "apply/apply_actions.h"
#include "apply/apply_work.h"
#include "db/db_session.h"
#include "migdb/work_lists.h"
#include "base/run_parms.h"

namespace {

constexpr int kColsPerEntry = 6;

std::string zbk_tool;
std::string instance_dir;

int run_zbk(const std::string& args) {
    std::string cmd = zbk_tool + " --instance " + instance_dir + " " + args + " > /dev/null";
    return system(cmd.c_str());
}

std::string copy_table(int i) { return "T" + std::to_string(i); }

// The version-1 control server V1C with entries * 6 column rows (plus as many rows of tables
// no entry names), and the control server CNTL with the current tables.
bool build_instance(int entries, const std::string& ddl_dir) {
    if (run_zbk("init") != 0) return false;
    for (const char* s : {"V1C", "CNTL"}) {
        if (run_zbk(std::string("create ") + s + " --platform workstation") != 0) return false;
        std::string pw = instance_dir + "/pw";
        FILE* f = fopen(pw.c_str(), "w");
        if (f == nullptr) return false;
        fputs("benchpw\n", f);
        fclose(f);
        if (run_zbk(std::string("user ") + s + " BENCH --password-file " + pw) != 0) return false;
    }
    if (run_zbk("sql CNTL -f " + ddl_dir + "/apply.sql") != 0) return false;
    if (run_zbk("sql CNTL -f " + ddl_dir + "/apply_trail.sql") != 0) return false;
    if (run_zbk("sql V1C --user SUBS1 -f " + ddl_dir + "/apply_v1_control.sql") != 0) return false;

    std::string script = instance_dir + "/cols.sql";
    FILE* f = fopen(script.c_str(), "w");
    if (f == nullptr) return false;
    // Rows in an order unrelated to the work list: column by column over all tables.
    for (int c = 0; c < kColsPerEntry; ++c)
        for (int i = entries - 1; i >= 0; --i)
            fprintf(f,
                    "INSERT INTO QMXSNAP_REF_COLS (COPY_SERVER, COPY_OWNER, COPY_TABLE, "
                    "STMT_NUMBER, COL_TYPE, TARGET_NAME, IS_KEY, COLNO, EXPRESSION) VALUES "
                    "('COPY1', 'SALES', '%s', %d, 'R', 'C%d', 'N', %d, 'C%d');\n",
                    copy_table(i).c_str(), c == 0 && i % 2 ? 1 : 0, c, c + 1, c);
    fclose(f);
    return run_zbk("sql V1C --user SUBS1 -f " + script) == 0;
}

void fill_work_list(int entries) {
    ref_cntl_list = new ref_cntl_entry[entries];
    ref_cntl_count = entries;
    for (int i = 0; i < entries; ++i) {
        ref_cntl_entry& e = ref_cntl_list[i];
        e.cntl_server.set("V1C");
        e.copy_server.set("COPY1");
        e.copy_owner.set("SALES");
        e.copy_table.set(copy_table(i).c_str());
        e.runmode.set("PA");
        e.copy_structure = 1;
        e.final_set_name.set(("SET" + std::to_string(i / 10)).c_str());
        e.omit_ind = e.before_or_after_ind = e.action_on_sqlstmt_ind = -1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: %s ZBK_TOOL DDL_DIR ENTRIES...\n", argv[0]);
        return 2;
    }
    zbk_tool = argv[1];
    const std::string ddl_dir = argv[2];
    // The figures go to standard error; the utility's messages go to standard output.
    fprintf(stderr, "%8s %8s %12s %14s\n", "entries", "columns", "seconds", "us per column");
    for (int a = 3; a < argc; ++a) {
        int entries = atoi(argv[a]);
        char tmpl[] = "/tmp/refcols-bench-XXXXXX";
        if (mkdtemp(tmpl) == nullptr) return 1;
        instance_dir = std::string(tmpl) + "/zbk";
        if (!build_instance(entries, ddl_dir)) {
            fprintf(stderr, "building the instance failed\n");
            return 1;
        }
        setenv("ZBK_INSTANCE", instance_dir.c_str(), 1);

        run_parms.subscriber.set("SUBS1");
        run_parms.cntl_srvr.set("CNTL");
        connection.connect_userid.set("BENCH");
        connection.password.set("benchpw");
        apply_qual.set("AQ");
        fill_work_list(entries);
        v1_control_server.set("V1C");
        connection.target_server.set("V1C");
        if (connect_server_1("V1 control server") != 0) return 1;

        auto t0 = std::chrono::steady_clock::now();
        int rc = migrate_ref_cols_tbl();
        auto t1 = std::chrono::steady_clock::now();
        struct sqlca ca;
        zbk_connect_reset(&ca);
        double s = std::chrono::duration<double>(t1 - t0).count();
        int columns = entries * kColsPerEntry;
        if (rc != 0) fprintf(stderr, "migrate_ref_cols_tbl returned %d\n", rc);
        fprintf(stderr, "%8d %8d %12.3f %14.2f\n", entries, columns, s, s * 1e6 / columns);
        delete[] ref_cntl_list;
        ref_cntl_list = nullptr;
        std::string rm = std::string("rm -rf ") + tmpl;
        if (system(rm.c_str()) != 0) return 1;
        if (rc != 0) return 1;
    }
    return 0;
}
