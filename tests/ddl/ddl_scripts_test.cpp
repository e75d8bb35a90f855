// Runs every control-table script of ddl/ through the real `zbk sql` on a new server of each
// platform, then checks in the platform's catalog views that each table (and unique index)
// is there, that the tables carry the columns rzvmig's statements use, and that the
// capture tables are in the form MIGRATE expects to change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_process.h"

namespace {

namespace fs = std::filesystem;

const char* const kZbk = RZV_TEST_ZBK;
const char* const kDdlDir = RZV_TEST_DDL_DIR;
const char* const kSubscriber = "SUBS1";

using Proc = test_process::Result;

// A temporary instance with one server; every zbk call goes to it through --instance.
class Instance {
public:
    Instance() {
        std::string tmpl = (fs::temp_directory_path() / "rzv-ddl-XXXXXX").string();
        char* made = mkdtemp(tmpl.data());
        if (made == nullptr) throw std::runtime_error("mkdtemp failed");
        dir_ = made;
    }
    ~Instance() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    Proc zbk(const std::vector<std::string>& args) const {
        test_process::Spec s;
        s.program = kZbk;
        s.args = {"--instance", (dir_ / "zbk").string()};
        s.args.insert(s.args.end(), args.begin(), args.end());
        return test_process::run(s);
    }

    // Runs an inline script (statements separated by ';') at the server.
    Proc script(const std::string& text) const {
        const fs::path f = dir_ / ".script.sql";
        std::ofstream(f) << text;
        return zbk({"sql", "SRV", "-f", f.string()});
    }

    // One line per row, values separated by tabs (zbk sql --tsv).
    std::string tsv(const std::string& select) const {
        Proc p = zbk({"sql", "SRV", "--tsv", select});
        EXPECT_EQ(p.exit_code, 0) << select << "\n" << p.err;
        return p.out;
    }

private:
    fs::path dir_;
};

// A script of ddl/ and the tables it must leave; `as_subscriber` runs it with --user, so its
// unqualified names land in the subscriber's schema.
struct Table {
    const char* name;
    // The columns rzvmig's statements read or write in this table (none: only its name).
    const char* columns;
};
struct Script {
    const char* file;
    bool as_subscriber;
    std::vector<Table> tables;
    std::vector<const char*> unique_indexes;  // index names, owner RZV or the subscriber
};

const std::vector<Script>& scripts() {
    static const std::vector<Script> all = {
        {"migdb.sql",
         false,
         {{"VERSION_CONTROL", "VERSION, COLLECT_TIME, PREPARE_TIME"},
          {"GLOBAL_CD_CNTL",
           "VERSION, DATA_ALIAS, DATA_SERVER, BASE_OWNER, BASE_TABLE, PRUNE_CNTL_OWNER, "
           "PRUNE_CNTL_TABLE, SOURCE_OWNER, SOURCE_TABLE, SOURCE_VIEW_QUAL, NEW_BASE_STRUCTURE, "
           "OMIT"},
          {"GLOBAL_REF_CNTL",
           "VERSION, SUBSCRIBER, CNTL_SERVER, CNTL_ALIAS, DATA_ALIAS, COPY_ALIAS, ENABLE, "
           "DATA_SERVER, BASE_OWNER, BASE_TABLE, STMT_NUMBER, COPY_OWNER, COPY_TABLE, RUNMODE, "
           "STATUS, INTERVAL_MINUTES, COPY_CONDENSED, COPY_COMPLETE, COPY_STRUCTURE, COPY_SERVER, "
           "PREDICATES, SQL_STMT, BEFORE_OR_AFTER, ACTION_ON_PRED, SUBSTITUTE_PRED, "
           "ACTION_ON_SQLSTMT, SUBSTITUTE_SQLSTMT, FINAL_SET_NAME, OMIT, NEW_APPLY_QUAL, "
           "REFRESH_TIMING, EVENT_NAME, SOURCE_OWNER, SOURCE_TABLE, SOURCE_VIEW_QUAL"}},
         {"VERSION_CONTROLX"}},
        {"capture_v1.sql",
         false,
         {{"QMXSNAP_CD_CNTL",
           "BASE_OWNER, BASE_TABLE, CRIT_SECTION_OWNER, CRIT_SECTION_TABLE, CD_OWNER, CD_TABLE, "
           "PRUNE_CNTL_OWNER, PRUNE_CNTL_TABLE, CD_OLDEST_CHANGE, FULLREFRESHENABLE, CCD_OWNER, "
           "CCD_TABLE, CCD_OLDEST_CHANGE, CD_CONDENSED, CD_CONSISTENT, CD_COMPLETE, "
           "CCD_CONDENSED, CCD_CONSISTENT, CCD_COMPLETE, BASE_STRUCTURE, BASE_CONDENSED, "
           "BASE_CONSISTENT, BASE_COMPLETE, REGISTRAR, ARCH_LEVEL, DESCRIPTION, PREFIX_CHAR"},
          {"QMXSNAP_AUTH", "AUTHID"}},
         {"QMXSNAP_CD_CNTLX"}},
        {"capture_v1_prune_cntl.sql",
         false,
         {{"QMXSNAP_PRUNE_CNTL",
           "COPY_SERVER, COPY_OWNER, COPY_TABLE, QMXSNAP_LOGMARKER, PRUNE_LIMIT_SEQ, CNTL_SERVER, "
           "COPY_STRUCTURE"}},
         {"XMXSNAP_PRUNE_CNTL"}},
        {"capture.sql",
         false,
         {{"QMXSNAP_REGISTER",
           "SOURCE_OWNER, SOURCE_TABLE, SOURCE_VIEW_QUAL, GLOBAL_RECORD, SOURCE_STRUCTURE, "
           "SOURCE_CONDENSED, SOURCE_COMPLETE, CD_OWNER, CD_TABLE, PHYS_CHANGE_OWNER, "
           "PHYS_CHANGE_TABLE, CD_OLD_SYNCHPOINT, CD_NEW_SYNCHPOINT, DISABLE_REFRESH, CCD_OWNER, "
           "CCD_TABLE, CCD_OLD_SYNCHPOINT, SYNCHPOINT, SYNCHTIME, CCD_CONDENSED, CCD_COMPLETE, "
           "ARCH_LEVEL, DESCRIPTION, BEFORE_IMG_PREFIX, CONFLICT_LEVEL, PARTITION_KEYS_CHG"},
          {"QMXSNAP_PRUNCNTL",
           "TARGET_SERVER, TARGET_OWNER, TARGET_TABLE, SYNCHTIME, SYNCHPOINT, SOURCE_OWNER, "
           "SOURCE_TABLE, SOURCE_VIEW_QUAL, APPLY_QUAL, SET_NAME, CNTL_SERVER, TARGET_STRUCTURE, "
           "CNTL_ALIAS"}},
         {"QMXSNAP_REGISTERX", "QMXSNAP_PRUNCNTLX"}},
        {"capture_small.sql",
         false,
         {{"QMXSNAP_CRITSEC", "APPLY_QUAL"},
          {"QMXSNAP_WARM_START", ""},
          {"QMXSNAP_CCPPARMS", "COMMIT_INTERVAL"},
          {"QMXSNAP_UOW", "QMXSNAP_COMMITSEQ, QMXSNAP_UOWID, QMXSNAP_LOGMARKER"}},
         {}},
        {"apply.sql",
         false,
         {{"QMXSNAP_SUBS_SET",
           "APPLY_QUAL, SET_NAME, WHOS_ON_FIRST, ACTIVATE, SOURCE_SERVER, TARGET_SERVER, STATUS, "
           "LASTRUN, REFRESH_TIMING, SLEEP_MINUTES, EVENT_NAME, LASTSUCCESS, SYNCHPOINT, "
           "SYNCHTIME, MAX_SYNCH_MINUTES, AUX_STMTS, ARCH_LEVEL, SOURCE_ALIAS, TARGET_ALIAS"},
          {"QMXSNAP_SUBS_MEMBR",
           "APPLY_QUAL, SET_NAME, WHOS_ON_FIRST, SOURCE_OWNER, SOURCE_TABLE, SOURCE_VIEW_QUAL, "
           "TARGET_OWNER, TARGET_TABLE, TARGET_CONDENSED, TARGET_COMPLETE, TARGET_STRUCTURE, "
           "PREDICATES"},
          {"QMXSNAP_SUBS_STMTS",
           "APPLY_QUAL, SET_NAME, WHOS_ON_FIRST, BEFORE_OR_AFTER, STMT_NUMBER, EI_OR_CALL, "
           "SQL_STMT, ACCEPT_SQLSTATES"},
          {"QMXSNAP_SUBS_EVENT", "EVENT_NAME, EVENT_TIME, END_OF_PERIOD"},
          {"QMXSNAP_SUBS_COLS",
           "APPLY_QUAL, SET_NAME, WHOS_ON_FIRST, TARGET_OWNER, TARGET_TABLE, COL_TYPE, "
           "TARGET_NAME, IS_KEY, COLNO, EXPRESSION"}},
         {"QMXSNAP_SUBS_SETX", "QMXSNAP_SUBS_MEMBRX", "QMXSNAP_SUBS_STMTSX", "QMXSNAP_SUBS_COLSX"}},
        {"apply_trail.sql", false, {{"QMXSNAP_APPLYTRAIL", ""}}, {}},
        {"apply_v1_routing.sql", true, {{"QMXSNAP_ROUTING", "CNTL_SERVER, TRY_CONNECT_TIME"}}, {}},
        {"apply_v1_control.sql",
         true,
         {{"QMXSNAP_REF_CNTL",
           "DATA_SERVER, BASE_OWNER, BASE_TABLE, COPY_SERVER, COPY_OWNER, COPY_TABLE, "
           "STMT_NUMBER, RUNMODE, STATUS, LAST_DIFF_SEQUENCE, QMXSNAP_LOGMARKER, LASTRUN"},
          {"QMXSNAP_REF_COLS",
           "COPY_SERVER, COPY_OWNER, COPY_TABLE, STMT_NUMBER, COL_TYPE, TARGET_NAME, IS_KEY, "
           "COLNO, EXPRESSION"},
          {"QMXSNAP_TRAIL", ""}},
         {}},
    };
    return all;
}

std::string owner_of(const Script& s) { return s.as_subscriber ? kSubscriber : "RZV"; }

class DdlScripts : public ::testing::TestWithParam<const char*> {
protected:
    bool midrange() const { return std::string(GetParam()) == "midrange"; }

    // A new server of the platform with every script run on it; each run must succeed
    // without a word on standard error.
    void SetUp() override {
        Proc p = db_.zbk({"init"});
        ASSERT_EQ(p.exit_code, 0) << p.err;
        p = db_.zbk({"create", "SRV", "--platform", GetParam()});
        ASSERT_EQ(p.exit_code, 0) << p.err;
        for (const Script& s : scripts()) {
            std::vector<std::string> args{"sql", "SRV"};
            if (s.as_subscriber) args.insert(args.end(), {"--user", kSubscriber});
            args.insert(args.end(), {"-f", (fs::path(kDdlDir) / s.file).string()});
            p = db_.zbk(args);
            ASSERT_EQ(p.exit_code, 0) << s.file << ":\n" << p.err;
            ASSERT_EQ(p.err, "") << s.file;
        }
    }

    // TYPE of the object in the platform's table catalog, empty when it is not listed.
    std::string catalog_type(const std::string& owner, const std::string& name) const {
        const std::string where = std::string(midrange() ? "DBNAME" : "CREATOR") + " = '" + owner +
                                  "' AND NAME = '" + name + "'";
        std::string out = db_.tsv(std::string("SELECT TYPE FROM ") +
                                  (midrange() ? "MRSYS" : "SYSQMX") + ".SYSTABLES WHERE " + where);
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
        return out;
    }

    Instance db_;
};

TEST_P(DdlScripts, EveryTableIsInTheCatalog) {
    for (const Script& s : scripts())
        for (const Table& t : s.tables)
            EXPECT_EQ(catalog_type(owner_of(s), t.name), "T") << s.file << ": " << t.name;
}

TEST_P(DdlScripts, UniqueKeysAreUniqueIndexes) {
    if (midrange()) GTEST_SKIP() << "midrange has no index catalog";
    for (const Script& s : scripts())
        for (const char* ix : s.unique_indexes)
            EXPECT_EQ(db_.tsv("SELECT UNIQUERULE FROM SYSQMX.SYSINDEXES WHERE CREATOR = '" +
                              owner_of(s) + "' AND NAME = '" + ix + "'"),
                      "U\n")
                << s.file << ": " << ix;
}

// Each column is named as the target of an UPDATE that touches no row: an undefined column
// fails it with 42703, whatever the table holds.
TEST_P(DdlScripts, TablesHaveTheColumnsTheUtilityUses) {
    for (const Script& s : scripts())
        for (const Table& t : s.tables) {
            if (*t.columns == '\0') continue;
            std::string set;
            std::istringstream cols(t.columns);
            for (std::string c; std::getline(cols >> std::ws, c, ',');)
                set += (set.empty() ? "" : ", ") + c + " = " + c;
            const std::string stmt = "UPDATE " + owner_of(s) + "." + t.name + " SET " + set +
                                     " WHERE 1 = 0";
            Proc p = db_.zbk({"sql", "SRV", stmt});
            EXPECT_EQ(p.exit_code, 0) << stmt << "\n" << p.err;
        }
}

TEST_P(DdlScripts, PruneControlTemplateCapturesChanges) {
    if (midrange()) GTEST_SKIP() << "midrange's catalog shows no capture option";
    EXPECT_EQ(db_.tsv("SELECT DATACAPTURE FROM SYSQMX.SYSTABLES WHERE CREATOR = 'RZV' AND "
                      "NAME = 'QMXSNAP_PRUNE_CNTL'"),
              "Y\n");
}

// CCPPARMS and UOW are made in their version-1 form: the columns and indexes that MIGRATE
// adds must not be there yet, so its ALTERs and CREATE INDEXes go through.
TEST_P(DdlScripts, MigrateCanExtendCaptureParametersAndUnitsOfWork) {
    const std::string script =
        "ALTER TABLE RZV.QMXSNAP_CCPPARMS ADD PRUNE_INTERVAL INT;\n"
        "UPDATE RZV.QMXSNAP_CCPPARMS SET PRUNE_INTERVAL = 10 * COMMIT_INTERVAL;\n"
        "ALTER TABLE RZV.QMXSNAP_UOW  ADD QMXSNAP_REJ_CODE CHAR(1) NOT NULL WITH DEFAULT ;\n"
        "ALTER TABLE RZV.QMXSNAP_UOW  ADD QMXSNAP_APPLY_QUAL CHAR(18) NOT NULL WITH DEFAULT;\n"
        "CREATE UNIQUE INDEX RZV.QMXSNAP_UOWX1  ON RZV.QMXSNAP_UOW  (QMXSNAP_COMMITSEQ ASC,  "
        "QMXSNAP_UOWID ASC,  QMXSNAP_LOGMARKER ASC);\n"
        "CREATE UNIQUE INDEX RZV.QMXSNAP_UOWX2  ON RZV.QMXSNAP_UOW  (QMXSNAP_UOWID DESC);\n";
    Proc p = db_.script(script);
    EXPECT_EQ(p.exit_code, 0) << p.err;
}

INSTANTIATE_TEST_SUITE_P(Platforms, DdlScripts,
                         ::testing::Values("host", "midrange", "workstation"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
