// MIGRATE at a data server that stops: missing current tables, faults half way and what a
// later run makes of them, and copies that would keep nothing.
#include <gtest/gtest.h>

#include "capture_fixtures.h"
#include "harness.h"

using namespace scenario;

namespace {

const std::vector<std::string> kArgs = {"MIGRATE", "D=MIG", "S=SRV1"};

// What MIGRATE changes at SRV1, as one comparable text.
std::string capture_state(const Instance& inst) {
    std::string s;
    for (const char* sel :
         {"SELECT * FROM RZV.QMXSNAP_REGISTER ORDER BY SOURCE_OWNER, SOURCE_TABLE",
          "SELECT * FROM RZV.QMXSNAP_PRUNCNTL ORDER BY SOURCE_OWNER, SOURCE_TABLE, TARGET_TABLE",
          "SELECT * FROM RZV.QMXSNAP_CD_CNTL ORDER BY BASE_TABLE",
          "SELECT * FROM RZV.QMXSNAP_CD_CNTL1 ORDER BY BASE_TABLE",
          "SELECT * FROM RZV.PRUNCNTL11 ORDER BY COPY_TABLE",
          "SELECT * FROM PRUNEOWNER_EIGHTEE.MRUNECNTL_EIGHTEEN",
          "SELECT * FROM RZV.QMXSNAP_CCPPARMS"}) {
        s += std::string(sel) + "\n";
        scenario::ProcResult p = inst.zbk({"sql", "SRV1", "--tsv", sel}, true);
        s += p.exit_code == 0 ? p.out : "(none)\n";
    }
    for (const auto& [o, n] :
         std::vector<std::pair<std::string, std::string>>{{"RZV", "QMXSNAP_CD_CNTL"},
                                                          {"RZV", "PRUNCNTL1"},
                                                          {kLongPruneOwner, kLongPruneTable},
                                                          {"RZV", "EMPTYPC"},
                                                          {"RZV", "EMPTYPC1"}})
        s += o + "." + n + "=" + inst.object_type("SRV1", o, n) + "\n";
    return s;
}

// The end state of a clean MIGRATE of the standard setup on a workstation server.
const std::string& clean_end_state() {
    static const std::string state = [] {
        Instance inst;
        standard_capture_setup(inst, "workstation");
        EXPECT_EQ(inst.rzvmig(kArgs).exit_code, 0);
        return capture_state(inst);
    }();
    return state;
}

std::vector<int> tail_from(const std::vector<int>& m, size_t n) {
    return std::vector<int>(m.end() - static_cast<long>(std::min(n, m.size())), m.end());
}

}  // namespace

TEST(CaptureRefusals, AMissingCurrentTableStopsMigrate) {
    struct Case {
        std::string table;
        std::vector<int> last;  // the last messages of the run
    };
    const std::vector<Case> cases = {
        {"RZV.QMXSNAP_CRITSEC",
         {kMsgSectionStarts, kMsgConnectionVerified, kMsgTableBegins, kMsgTableMissing,
          kMsgSectionFailed}},
        {"RZV.QMXSNAP_WARM_START",
         {kMsgTableBegins, kMsgObjectIsTable, kMsgTableBegins, kMsgTableMissing,
          kMsgSectionFailed}},
        {"RZV.QMXSNAP_REGISTER",
         {kMsgTableEnded, kMsgTableBegins, kMsgTableMissing, kMsgSectionFailed}},
        {"RZV.QMXSNAP_PRUNCNTL",
         {kMsgTableEnded, kMsgTableBegins, kMsgObjectIsTable, kMsgTableMissing, kMsgSectionFailed}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        Instance inst;
        standard_capture_setup(inst, "workstation");
        inst.sql("SRV1", "DROP TABLE " + c.table + ";\n");
        RunResult r = inst.rzvmig(kArgs);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(tail_from(r.messages(), c.last.size()), c.last) << r.out;
        EXPECT_EQ(r.summary().substr(24, 10 + 16), "MIGRATE   Failure         ");
        // The version-1 registrations are where they were.
        EXPECT_EQ(inst.object_type("SRV1", "RZV", "QMXSNAP_CD_CNTL"), "T");
        EXPECT_EQ(inst.query("SRV1", "SELECT COUNT(*) FROM RZV.QMXSNAP_CD_CNTL"), (Rows{{"6"}}));
        EXPECT_EQ(inst.object_type("SRV1", "RZV", "PRUNCNTL1"), "T");
    }
}

TEST(CaptureFaults, AFailureInTheRegistrationLoopUndoesTheWholeUnitOfWork) {
    Instance inst;
    standard_capture_setup(inst, "workstation");
    // The third registration insert fails.
    RunResult r = inst.rzvmig(kArgs, {{"ZBK_FAULTS", "execute#3=58004"}});
    EXPECT_EQ(tail_from(r.messages(), 2), (std::vector<int>{kMsgExecuteFailed, kMsgSectionFailed}))
        << r.out;
    EXPECT_NE(r.err.find("zbk: fault injected:"), std::string::npos);
    EXPECT_EQ(inst.object_type("SRV1", "RZV", "QMXSNAP_CD_CNTL"), "T");
    EXPECT_EQ(inst.object_type("SRV1", "RZV", "QMXSNAP_CD_CNTL1"), "");
    EXPECT_EQ(inst.query("SRV1", "SELECT COUNT(*) FROM RZV.QMXSNAP_REGISTER"), (Rows{{"0"}}));
    EXPECT_EQ(inst.query("SRV1", "SELECT COUNT(*) FROM RZV.QMXSNAP_CD_CNTL"), (Rows{{"6"}}));
    // The unit-of-work columns were in the same unit of work.
    EXPECT_NE(
        inst.zbk({"sql", "SRV1", "SELECT QMXSNAP_REJ_CODE FROM RZV.QMXSNAP_UOW"}, true).exit_code,
        0);

    RunResult again = inst.rzvmig(kArgs);
    EXPECT_EQ(again.messages().back(), kMsgSectionSucceeded) << again.out;
    EXPECT_EQ(capture_state(inst), clean_end_state());
}

TEST(CaptureFaults, AFailureAfterSomePruningEntriesKeepsTheCommittedOnes) {
    Instance inst;
    standard_capture_setup(inst, "workstation");
    // The copy of the 18-character table into its backup fails.
    RunResult r = inst.rzvmig(kArgs, {{"ZBK_FAULTS", "immediate~PRUNECNTL_EIGHTEEN=58004"}});
    EXPECT_EQ(tail_from(r.messages(), 2), (std::vector<int>{kMsgExecuteFailed, kMsgSectionFailed}))
        << r.out;
    // The first table was converted and committed; the failing one is still a table.
    EXPECT_EQ(inst.object_type("SRV1", "RZV", "PRUNCNTL1"), "V");
    EXPECT_EQ(inst.query("SRV1", "SELECT COUNT(*) FROM RZV.PRUNCNTL11"), (Rows{{"2"}}));
    EXPECT_EQ(inst.object_type("SRV1", kLongPruneOwner, kLongPruneTable), "T");
    EXPECT_EQ(inst.query("SRV1", std::string("SELECT COUNT(*) FROM ") + kLongPruneOwner + "." +
                                     kLongPruneTable),
              (Rows{{"1"}}));
    EXPECT_EQ(inst.object_type("SRV1", "RZV", "QMXSNAP_CD_CNTL"), "V");

    RunResult again = inst.rzvmig(kArgs);
    EXPECT_EQ(again.messages().back(), kMsgSectionSucceeded) << again.out;
    EXPECT_EQ(capture_state(inst), clean_end_state());
}

TEST(CaptureMends, ACopyThatKeepsNothingDropsNothing) {
    struct Case {
        std::string name;
        std::string prepare;     // makes the copy's target hold the rows already
        std::string kept_table;  // the version-1 table that must survive, with its rows
        std::string rows;
        std::vector<int> tail;  // the last messages of the run
    };
    const std::vector<Case> cases = {
        {"change-data control copy",
         "CREATE TABLE RZV.QMXSNAP_CD_CNTL1 (BASE_OWNER CHAR(18) NOT NULL, BASE_TABLE CHAR(18) "
         "NOT NULL, CRIT_SECTION_OWNER CHAR(18) NOT NULL, CRIT_SECTION_TABLE CHAR(18) NOT NULL, "
         "CD_OWNER CHAR(18), CD_TABLE CHAR(18), PRUNE_CNTL_OWNER CHAR(18) NOT NULL, "
         "PRUNE_CNTL_TABLE CHAR(18) NOT NULL, CD_OLDEST_CHANGE CHAR(10) FOR BIT DATA, "
         "FULLREFRESHENABLE SMALLINT NOT NULL, CCD_OWNER CHAR(18), CCD_TABLE CHAR(18), "
         "CCD_OLDEST_CHANGE CHAR(10) FOR BIT DATA, CD_CONDENSED CHAR(1), CD_CONSISTENT CHAR(1), "
         "CD_COMPLETE CHAR(1), CCD_CONDENSED CHAR(1), CCD_CONSISTENT CHAR(1), CCD_COMPLETE "
         "CHAR(1), BASE_STRUCTURE SMALLINT NOT NULL, BASE_CONDENSED CHAR(1) NOT NULL, "
         "BASE_CONSISTENT CHAR(1) NOT NULL, BASE_COMPLETE CHAR(1) NOT NULL, REGISTRAR CHAR(18) "
         "NOT NULL, ARCH_LEVEL CHAR(4) NOT NULL, DESCRIPTION CHAR(254), PREFIX_CHAR "
         "VARCHAR(4));\nCREATE UNIQUE INDEX RZV.QMXSNAP_CD_CNTL1X ON RZV.QMXSNAP_CD_CNTL1 "
         "(BASE_OWNER, BASE_TABLE);\nINSERT INTO RZV.QMXSNAP_CD_CNTL1 SELECT * FROM "
         "RZV.QMXSNAP_CD_CNTL;\n",
         "RZV.QMXSNAP_CD_CNTL",
         "6",
         {kMsgObjectIsTable, kMsgRowExists, kMsgExecuteFailed, kMsgSectionFailed}},
        {"pruning-control backup",
         "CREATE TABLE RZV.PRUNCNTL11 (COPY_SERVER CHAR(18) NOT NULL, COPY_OWNER CHAR(18) NOT "
         "NULL, COPY_TABLE CHAR(18) NOT NULL, QMXSNAP_LOGMARKER TIMESTAMP, PRUNE_LIMIT_SEQ "
         "CHAR(10) FOR BIT DATA, CNTL_SERVER CHAR(18) NOT NULL, COPY_STRUCTURE SMALLINT NOT "
         "NULL);\nCREATE UNIQUE INDEX RZV.PRUNCNTL11X ON RZV.PRUNCNTL11 (COPY_OWNER, "
         "COPY_TABLE, COPY_SERVER);\nINSERT INTO RZV.PRUNCNTL11 SELECT * FROM RZV.PRUNCNTL1;\n",
         // a table under the backup's name while the version-1 name is still a table is not
         // a backup of an earlier run: the run stops before its first change
         "RZV.PRUNCNTL1",
         "2",
         {kMsgConnectionVerified, kMsgBackupNameTaken, kMsgSectionFailed}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Instance inst;
        standard_capture_setup(inst, "workstation");
        inst.sql("SRV1", c.prepare);
        RunResult r = inst.rzvmig(kArgs);
        // A refused copy is reported as the failed statement (SQLSTATE 23505).
        EXPECT_EQ(tail_from(r.messages(), c.tail.size()), c.tail) << r.out;
        std::string owner = c.kept_table.substr(0, c.kept_table.find('.'));
        std::string table = c.kept_table.substr(c.kept_table.find('.') + 1);
        EXPECT_EQ(inst.object_type("SRV1", owner, table), "T");
        EXPECT_EQ(inst.query("SRV1", "SELECT COUNT(*) FROM " + c.kept_table), (Rows{{c.rows}}));
    }
}
