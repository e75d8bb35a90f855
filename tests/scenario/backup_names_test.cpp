// Backup names of the version-1 pruning-control tables: MIGRATE refuses, before its first
// change, a work list whose backup name of a table is the table itself, another version-1
// pruning-control table or its backup, or any other object that is not this table's own
// backup from an earlier MIGRATE; a second MIGRATE over a converted server passes.
#include <gtest/gtest.h>

#include <algorithm>

#include "capture_fixtures.h"
#include "harness.h"

using namespace scenario;

namespace {

const std::vector<std::string> kMigrate = {"MIGRATE", "D=MIG", "S=SRV1"};
const std::vector<std::string> kFallback = {"FALLBACK", "D=MIG", "S=SRV1"};

// One registration of the case and its version-1 pruning-control table.
struct Entry {
    std::string table;  // PRUNE_CNTL_TABLE
    std::string owner = "RZV";
    bool omitted = false;
    bool created = true;  // the version-1 table exists, with one row
};

// A data server SRV1 whose registrations SALES.T0, SALES.T1, ... name the entries' tables;
// each table holds one row whose COPY_TABLE is the table's own name.
void build(const Instance& inst, const std::vector<Entry>& entries) {
    inst.create_server("LOCAL", "workstation");
    inst.set_default_server("LOCAL");
    make_migdb(inst, "MIG");
    make_v1_data_server(inst, "SRV1", "workstation");
    std::string v1, mig = insert_version(1);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        V1Reg reg;
        reg.base_table = "T" + std::to_string(i);
        reg.prune_cntl_owner = e.owner;
        reg.prune_cntl_table = e.table;
        v1 += insert_v1_reg(reg);
        CdRow cd;
        cd.base_table = reg.base_table;
        cd.prune_cntl_owner = e.owner;
        cd.prune_cntl_table = e.table;
        if (e.omitted) cd.omit = "Y";
        mig += insert_cd(cd);
        if (!e.created) continue;
        v1 += create_v1_prune_table(e.owner, e.table);
        V1Prune row;
        row.copy_table = e.table;
        v1 += insert_v1_prune(e.owner, e.table, row);
    }
    inst.sql("SRV1", v1);
    inst.sql("MIG", mig);
}

// Every object of a server with its type, and the rows of every table, as one text.
std::string dump(const Instance& inst, const std::string& server) {
    std::string s;
    Rows objects = inst.query(
        server, "SELECT CREATOR, NAME, TYPE FROM SYSQMX.SYSTABLES ORDER BY CREATOR, NAME");
    for (const auto& o : objects) {
        s += o[0] + "." + o[1] + " " + o[2] + "\n";
        if (o[2] != "T") continue;
        Rows rows = inst.query(server, "SELECT * FROM \"" + o[0] + "\".\"" + o[1] + "\"");
        std::sort(rows.begin(), rows.end());
        for (const auto& row : rows) {
            for (const auto& f : row) s += f + "|";
            s += "\n";
        }
    }
    return s;
}

// The message lines with number `number`.
std::vector<std::string> lines_of(const RunResult& r, int number) {
    std::vector<std::string> out;
    std::string tag = "RZV2" + std::to_string(number);  // whatever its letter
    size_t start = 0;
    while (start < r.out.size()) {
        size_t end = r.out.find('\n', start);
        if (end == std::string::npos) end = r.out.size();
        std::string line = r.out.substr(start, end - start);
        if (line.find(tag) != std::string::npos) out.push_back(line);
        start = end + 1;
    }
    return out;
}

const std::vector<int> kRefused = {kMsgTraceBegins,        kMsgSummaryToReport,
                                   kMsgConnectionVerified, kMsgSectionStarts,
                                   kMsgConnectionVerified, kMsgBackupNameTaken,
                                   kMsgSectionFailed};

}  // namespace

// Each case: the setup, what happens before the run, and the run's outcome. A refused run
// changes nothing at either server; the message names the table and the object in its way.
TEST(BackupNames, ConflictsAreRefusedBeforeAnyChangeAndOwnBackupsPass) {
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        std::string extra_sql;  // run at SRV1 after the setup
        bool migrated_before;   // a clean MIGRATE ran first (then extra_sql)
        std::vector<int> messages;
        // For each 733 line: two names it must show, the table and the object in its way.
        std::vector<std::pair<std::string, std::string>> shown;
        // A version-1 name whose view the run puts back over its own backup (else nothing changes).
        std::string view_back = "";
    };
    const std::string kLong = "RUNE_CONTROL_PART";  // 17 characters after the first letter
    const std::vector<Case> cases = {
        {"18 characters beginning with M: the backup is the table itself",
         {{"M" + kLong, "STOCK"}},
         "",
         false,
         kRefused,
         {{"STOCK.M" + kLong, "STOCK.M" + kLong}}},
        {"the backup is another table of the work list",
         {{"PRUNE_SALES"}, {"PRUNE_SALES1"}},
         "",
         false,
         kRefused,
         {{"RZV.PRUNE_SALES", "RZV.PRUNE_SALES1"}}},
        {"18 characters differing in the first letter only, one of them M",
         {{"A" + kLong}, {"M" + kLong}},
         "",
         false,
         {kMsgTraceBegins, kMsgSummaryToReport, kMsgConnectionVerified, kMsgSectionStarts,
          kMsgConnectionVerified, kMsgBackupNameTaken, kMsgBackupNameTaken, kMsgSectionFailed},
         {{"RZV.A" + kLong, "RZV.M" + kLong}, {"RZV.M" + kLong, "RZV.M" + kLong}}},
        {"two tables of 18 characters that would share one backup",
         {{"A" + kLong}, {"B" + kLong}},
         "",
         false,
         kRefused,
         {{"RZV.B" + kLong, "RZV.A" + kLong}}},
        {"the backup is the table of an omitted registration",
         {{"PRUNE_SALES"}, {"PRUNE_SALES1", "RZV", true}},
         "",
         false,
         kRefused,
         {{"RZV.PRUNE_SALES", "RZV.PRUNE_SALES1"}}},
        {"a table of the backup's name that the work list does not name",
         {{"PRUNE_SALES"}},
         "CREATE TABLE RZV.PRUNE_SALES1 (NOTE CHAR(8));\n"
         "INSERT INTO RZV.PRUNE_SALES1 VALUES ('mine');\n",
         false,
         kRefused,
         {{"RZV.PRUNE_SALES", "RZV.PRUNE_SALES1"}}},
        {"a view of the backup's name where the table is missing",
         {{"PRUNE_SALES", "RZV", false, false}},
         "CREATE VIEW RZV.PRUNE_SALES1 AS SELECT * FROM RZV.QMXSNAP_PRUNCNTL;\n",
         false,
         kRefused,
         {{"RZV.PRUNE_SALES", "RZV.PRUNE_SALES1"}}},
        {"a second MIGRATE over a converted server, 18 characters among them",
         {{"PRUNE_SALES"}, {"P" + kLong}, {"PRUNE_SALES", "RZV", false, false}},
         "",
         true,
         {kMsgTraceBegins, kMsgSummaryToReport, kMsgConnectionVerified, kMsgSectionStarts,
          kMsgConnectionVerified, kMsgTableBegins, kMsgObjectIsTable,  // CRITSEC
          kMsgTableBegins, kMsgObjectIsTable, kMsgTableEnded, kMsgTableBegins, kMsgObjectIsTable,
          kMsgObjectExists, kMsgTableEnded,  // WARM_START, CCPPARMS
          // UOW
          kMsgTableBegins, kMsgObjectIsTable, kMsgObjectExists, kMsgObjectExists, kMsgTableEnded,
          // CD_CNTL is the view already
          kMsgTableBegins, kMsgObjectIsTable, kMsgObjectIsTable, kMsgObjectIsView,
          // V1 prune control, RZV.PRUNE_SALES: its view tells that its rows were copied
          kMsgTableBegins, kMsgTableBegins, kMsgObjectIsView, kMsgTableEnded,
          // the 18-character table
          kMsgTableBegins, kMsgObjectIsView, kMsgTableEnded,
          // RZV.PRUNE_SALES shared
          kMsgTableBegins, kMsgObjectIsView, kMsgTableEnded, kMsgTableEnded, kMsgSectionSucceeded},
         {}},
        {"a converted table whose view was dropped: its backup is still its own",
         {{"PRUNE_SALES"}, {"PRUNE_ITEMS"}},
         "DROP VIEW RZV.PRUNE_SALES;\n",
         true,
         {kMsgTraceBegins, kMsgSummaryToReport, kMsgConnectionVerified, kMsgSectionStarts,
          kMsgConnectionVerified, kMsgTableBegins, kMsgObjectIsTable, kMsgTableBegins,
          kMsgObjectIsTable, kMsgTableEnded, kMsgTableBegins, kMsgObjectIsTable, kMsgObjectExists,
          kMsgTableEnded, kMsgTableBegins, kMsgObjectIsTable, kMsgObjectExists, kMsgObjectExists,
          kMsgTableEnded, kMsgTableBegins, kMsgObjectIsTable, kMsgObjectIsTable, kMsgObjectIsView,
          // RZV.PRUNE_SALES: its view is put back, its copied rows are found there
          kMsgTableBegins, kMsgTableBegins, kMsgResumedFromBackup, kMsgRowExists, kMsgTableEnded,
          kMsgTableBegins, kMsgObjectIsView, kMsgTableEnded, kMsgTableEnded, kMsgSectionSucceeded},
         {},
         "RZV.PRUNE_SALES"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Instance inst;
        build(inst, c.entries);
        if (c.migrated_before) {
            ASSERT_EQ(inst.rzvmig(kMigrate).exit_code, 0);
        }
        if (!c.extra_sql.empty()) inst.sql("SRV1", c.extra_sql);
        const std::string srv1 = dump(inst, "SRV1"), mig = dump(inst, "MIG");

        RunResult r = inst.rzvmig(kMigrate);
        EXPECT_EQ(r.exit_code, c.shown.empty() ? 0 : 2);
        EXPECT_EQ(r.messages(), c.messages);
        EXPECT_EQ(r.summary().substr(24, 10 + 16),
                  c.shown.empty() ? "MIGRATE   Success         " : "MIGRATE   Failure         ");
        std::string srv1_after = srv1;
        if (!c.view_back.empty())
            srv1_after.insert(srv1_after.find(c.view_back + "1 T\n"), c.view_back + " V\n");
        EXPECT_EQ(dump(inst, "SRV1"), srv1_after);
        EXPECT_EQ(dump(inst, "MIG"), mig);
        std::vector<std::string> refusals = lines_of(r, kMsgBackupNameTaken);
        if (refusals.size() != c.shown.size()) {
            ADD_FAILURE() << refusals.size() << " messages 733:\n" << r.out;
            continue;
        }
        for (size_t i = 0; i < refusals.size(); ++i) {
            const std::string& line = refusals[i];
            const auto& [table, other] = c.shown[i];
            size_t at = line.find(table);
            EXPECT_NE(at, std::string::npos) << line;
            // The second name is shown apart from the first (the two may be equal).
            EXPECT_NE(line.find(other, at == std::string::npos ? 0 : at + table.size()),
                      std::string::npos)
                << line;
        }
    }
}

// The check keeps the naming rule: a round trip through MIGRATE, a second MIGRATE and
// FALLBACK brings every version-1 table back with its rows, the 18-character one among them.
TEST(BackupNames, RoundTripOverASecondMigrateKeepsEveryRow) {
    Instance inst;
    build(inst, {{"PRUNE_SALES"}, {"PRUNECNTL_EIGHTEEN"}, {"PRUNE_ITEMS", "RZV", true}});
    auto rows = [&](const std::string& table) {
        return inst.query("SRV1", "SELECT * FROM RZV." + table);
    };
    const Rows sales = rows("PRUNE_SALES"), eighteen = rows("PRUNECNTL_EIGHTEEN"),
               items = rows("PRUNE_ITEMS");
    ASSERT_EQ(inst.rzvmig(kMigrate).exit_code, 0);
    EXPECT_EQ(inst.object_type("SRV1", "RZV", "MRUNECNTL_EIGHTEEN"), "T");
    RunResult again = inst.rzvmig(kMigrate);
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_TRUE(lines_of(again, kMsgBackupNameTaken).empty()) << again.out;
    EXPECT_EQ(again.messages().back(), kMsgSectionSucceeded) << again.out;

    RunResult back = inst.rzvmig(kFallback);
    EXPECT_EQ(back.messages().back(), kMsgSectionSucceeded) << back.out;
    EXPECT_EQ(inst.object_type("SRV1", "RZV", "PRUNE_SALES"), "T");
    EXPECT_EQ(inst.object_type("SRV1", "RZV", "PRUNECNTL_EIGHTEEN"), "T");
    EXPECT_EQ(rows("PRUNE_SALES"), sales);
    EXPECT_EQ(rows("PRUNECNTL_EIGHTEEN"), eighteen);
    EXPECT_EQ(rows("PRUNE_ITEMS"), items);
    EXPECT_EQ(inst.object_type("SRV1", "RZV", "PRUNE_SALES1"), "");
    EXPECT_EQ(inst.object_type("SRV1", "RZV", "MRUNECNTL_EIGHTEEN"), "");
}
