// FALLBACK at a data server: the round trip on each platform, the refusal while a control
// server still reads from it, a second FALLBACK, and failures half way.
#include <gtest/gtest.h>

#include "capture_fixtures.h"
#include "harness.h"

using namespace scenario;

namespace {

// Both commands name the same D= and S= values, so each FALLBACK below works on the server that
// MIGRATE has just converted.
const std::vector<std::string> kMigrate = {"MIGRATE", "D=MIG", "S=SRV1"};
const std::vector<std::string> kFallback = {"FALLBACK", "D=MIG", "S=SRV1"};

// Rows are compared by position, so the selects that can return several rows in a test carry an
// ORDER BY. After MIGRATE the same names answer through views, which lets one select serve before,
// between and after the runs.
const char* const kCdCntl = "SELECT * FROM RZV.QMXSNAP_CD_CNTL ORDER BY BASE_TABLE";
const char* const kPrune1 = "SELECT * FROM RZV.PRUNCNTL1 ORDER BY COPY_TABLE";
const char* const kPruneLong =
    "SELECT * FROM PRUNEOWNER_EIGHTEE.PRUNECNTL_EIGHTEEN ORDER BY COPY_TABLE";
const char* const kPrune3 = "SELECT * FROM RZV.PRUNCNTL3";
const char* const kEmpty = "SELECT * FROM RZV.EMPTYPC";

// Replaces the columns `cols` of the row whose first field is `key` (or of every row when key
// is empty) by `values`.
Rows with(Rows rows, const std::string& key, int key_col, const std::vector<int>& cols,
          const std::vector<std::string>& values) {
    // `rows` is a copy, so the caller's snapshot stays as it was read. values[i] goes into field
    // cols[i], counted from 0, so `values` needs at least as many entries as `cols`. With an empty
    // key the test on row[key_col] is not reached, and key_col has no effect.
    for (auto& row : rows)
        if (key.empty() || row[key_col] == key)
            for (size_t i = 0; i < cols.size(); ++i) row[cols[i]] = values[i];
    return rows;
}

// GoogleTest builds a new fixture object for each test and platform, so each one gets its own
// Instance and nothing carries over from one case to the next. The parameter is the platform name.
class CaptureFallback : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override { standard_capture_setup(inst, GetParam()); }
    bool midrange() const { return GetParam() == "midrange"; }
    Rows q(const std::string& select) const { return inst.query("SRV1", select); }
    std::string type(const std::string& owner, const std::string& name) const {
        return inst.object_type("SRV1", owner, name);
    }
    Instance inst;
};

}  // namespace

// Expected rows are built from what the tables held before MIGRATE, with only the carried columns
// replaced. A column that gets lost, or changed by mistake, on the way there or back therefore
// shows up as a difference.
TEST_P(CaptureFallback, RoundTrip) {
    // These must be read before MIGRATE runs, as they are the version-1 rows that FALLBACK has to
    // bring back.
    const Rows cd_cntl = q(kCdCntl), prune1 = q(kPrune1), prune_long = q(kPruneLong),
               prune3 = q(kPrune3);
    ASSERT_EQ(inst.rzvmig(kMigrate).exit_code, 0);
    // Read after MIGRATE and before FALLBACK, because the last check of this test compares with
    // the state MIGRATE left and not with the original one.
    const Rows ccpparms = q("SELECT * FROM RZV.QMXSNAP_CCPPARMS");
    // The advance belongs between the two runs: the synchpoints expected below are newer than
    // those in the snapshots, so bringing back the old rows alone would not pass.
    inst.sql("SRV1", kCaptureAdvance);

    RunResult r = inst.rzvmig(kFallback);
    EXPECT_EQ(r.exit_code, 0);
    // The full list is compared, order included, and it is the same on all three platforms.
    // Pruning control is finished before the registrations are touched, an order the failure tests
    // further down rely on.
    const std::vector<int> m = {kMsgTraceBegins, kMsgSummaryToReport, kMsgConnectionVerified,
                                kMsgSectionStarts, kMsgConnectionVerified, kMsgTableBegins,
                                kMsgObjectIsTable,  // RZV.QMXSNAP_PRUNCNTL
                                // RZV.PRUNCNTL1 restored from its backup
                                kMsgV1PruneObjectBegins, kMsgV1PruneObjectEnded,
                                // shared by ITEMS: a table again
                                kMsgV1PruneObjectBegins, kMsgObjectIsTable, kMsgV1PruneObjectEnded,
                                // the 18-character table
                                kMsgV1PruneObjectBegins, kMsgV1PruneObjectEnded,
                                // the omitted registration's table
                                kMsgV1PruneObjectBegins, kMsgObjectIsTable, kMsgV1PruneObjectEnded,
                                kMsgV1PruneObjectBegins, kMsgV1PruneObjectEnded,  // the empty table
                                kMsgTableEnded,  // RZV.QMXSNAP_PRUNCNTL done
                                // RZV.QMXSNAP_REGISTER; the view goes
                                kMsgTableBegins, kMsgObjectIsTable, kMsgObjectIsView,
                                kMsgTableEnded, kMsgSectionSucceeded};
    EXPECT_EQ(r.messages(), m) << r.out;

    // Every version-1 table is back with its rows; exactly the carried columns changed.
    EXPECT_EQ(type("RZV", "QMXSNAP_CD_CNTL"), "T");
    // Field 1 is BASE_TABLE and field 8 is CD_OLDEST_CHANGE. The ORDERS row gets the value ending
    // in 99, and the second call works on that result to give STOCK the one ending in 98. Rows of
    // other base tables must equal the snapshot.
    Rows cd_expected = with(cd_cntl, "ORDERS", 1, {8}, {"X'00000000000000000099'"});
    cd_expected = with(cd_expected, "STOCK", 1, {8}, {"X'00000000000000000098'"});
    EXPECT_EQ(q(kCdCntl), cd_expected);
    // The empty key selects every row, so the 0 is not used. Fields 3 and 4 are QMXSNAP_LOGMARKER
    // and PRUNE_LIMIT_SEQ, and both take the new synchpoint.
    EXPECT_EQ(q(kPrune1), with(prune1, "", 0, {3, 4},
                               {"2002-01-01-00.00.00.000000", "X'000000000000000000B1'"}));
    EXPECT_EQ(q(kPruneLong), with(prune_long, "", 0, {3, 4},
                                  {"2002-01-03-00.00.00.000000", "X'000000000000000000B3'"}));
    // No synchpoint is expected to change here: the rows must come back exactly as they were
    // before MIGRATE.
    EXPECT_EQ(q(kPrune3), prune3);
    EXPECT_EQ(q(kEmpty), Rows{});
    // The selects above would read just as well through a view, so the object type has to be
    // checked separately to show that real tables are back.
    for (const auto& [o, n] :
         std::vector<std::pair<std::string, std::string>>{{"RZV", "PRUNCNTL1"},
                                                          {kLongPruneOwner, kLongPruneTable},
                                                          {"RZV", "EMPTYPC"},
                                                          {"RZV", "PRUNCNTL3"}})
        EXPECT_EQ(type(o, n), "T") << o << "." << n;
    // The unique index of a re-created table; the data-capture clause except on midrange.
    if (!midrange()) {
        // Comparing with exactly one row also catches a missing index, since the catalog query
        // would then return no rows.
        EXPECT_EQ(q("SELECT UNIQUERULE FROM SYSQMX.SYSINDEXES WHERE TBCREATOR = "
                    "'PRUNEOWNER_EIGHTEE' AND NAME = 'XRUNECNTL_EIGHTEEN'"),
                  (Rows{{"U"}}));
        EXPECT_EQ(q("SELECT DATACAPTURE FROM SYSQMX.SYSTABLES WHERE CREATOR = 'RZV' AND NAME = "
                    "'PRUNCNTL1'"),
                  (Rows{{"Y"}}));
    }
    // The copies MIGRATE made are gone.
    for (const auto& [o, n] :
         std::vector<std::pair<std::string, std::string>>{{"RZV", "QMXSNAP_CD_CNTL1"},
                                                          {"RZV", "PRUNCNTL11"},
                                                          {kLongPruneOwner, "MRUNECNTL_EIGHTEEN"},
                                                          {"RZV", "EMPTYPC1"}})
        EXPECT_EQ(type(o, n), "") << o << "." << n;
    // The platforms end differently: on midrange the two current tables stay and keep the rows
    // that were not handed back, while on host and workstation both tables are dropped.
    if (midrange()) {
        // Only the rows that were not handed back stay: the base-name row of the source entry.
        EXPECT_EQ(q("SELECT SOURCE_OWNER, SOURCE_TABLE, SOURCE_VIEW_QUAL FROM "
                    "RZV.QMXSNAP_REGISTER"),
                  (Rows{{"SALES", "STOCK", "2"}}));
        EXPECT_EQ(q("SELECT SOURCE_OWNER, SOURCE_TABLE, TARGET_TABLE FROM RZV.QMXSNAP_PRUNCNTL"),
                  (Rows{{"SALES", "STOCK", "STOCK_CP"}}));
    } else {
        // An empty type means that no object of that name exists.
        EXPECT_EQ(type("RZV", "QMXSNAP_REGISTER"), "");
        EXPECT_EQ(type("RZV", "QMXSNAP_PRUNCNTL"), "");
    }
    // The small capture tables stay as MIGRATE left them.
    EXPECT_EQ(q("SELECT * FROM RZV.QMXSNAP_CCPPARMS"), ccpparms);
}

// Repeating a finished FALLBACK must be harmless: it reports success with exit code 0 and leaves
// the restored rows alone.
TEST_P(CaptureFallback, ASecondFallbackFindsTheSideDone) {
    ASSERT_EQ(inst.rzvmig(kMigrate).exit_code, 0);
    ASSERT_EQ(inst.rzvmig(kFallback).exit_code, 0);
    // Taken after the first FALLBACK, so the comparison below isolates what the second one does.
    const Rows cd_cntl = q(kCdCntl), prune1 = q(kPrune1);
    RunResult r = inst.rzvmig(kFallback);
    EXPECT_EQ(r.exit_code, 0);
    // The version-1 tables are back and MIGRATE's copies gone (on midrange the current tables
    // stay): the side is told it is done and succeeds without a change.
    EXPECT_EQ(r.messages(),
              (std::vector<int>{kMsgTraceBegins, kMsgSummaryToReport, kMsgConnectionVerified,
                                kMsgSectionStarts, kMsgConnectionVerified, kMsgSideCompletedEarlier,
                                kMsgSectionSucceeded}))
        << r.out;
    // From offset 24 the summary line holds the command padded to 10 characters and then the
    // result padded to 16, hence the trailing blanks in the expected text.
    EXPECT_EQ(r.summary().substr(24, 10 + 16), "FALLBACK  Success         ");
    EXPECT_EQ(q(kCdCntl), cd_cntl);
    EXPECT_EQ(q(kPrune1), prune1);
    // Equal rows alone would not reveal a table that was dropped and filled again, so the trace
    // must show no DROP statement either.
    EXPECT_EQ(r.trace.find("DROP "), std::string::npos);
}

// Each of the two tests above runs once per name, six runs in all. The spelling matters:
// midrange() compares the parameter with the literal text, and the setup receives the same string.
INSTANTIATE_TEST_SUITE_P(Platforms, CaptureFallback,
                         testing::Values("host", "midrange", "workstation"));

namespace {

// A migrated workstation data server whose pruning control names the control servers CTLA
// (no subscription tables) and CTLB and CTLC (sets reading from SRV1).
void migrated_with_control_servers(Instance& inst, const std::string& platform) {
    // The platform applies to SRV1 only; the control servers are created with fixed platforms of
    // their own.
    standard_capture_setup(inst, platform);
    // ASSERT_EQ may only be used in a function returning void. When it fails it leaves this
    // helper, not the test that called it.
    ASSERT_EQ(inst.rzvmig(kMigrate).exit_code, 0);
    inst.sql("SRV1",
             "UPDATE RZV.QMXSNAP_PRUNCNTL SET CNTL_ALIAS = 'CTLA' WHERE SOURCE_TABLE = 'ORDERS';\n"
             "UPDATE RZV.QMXSNAP_PRUNCNTL SET CNTL_ALIAS = 'CTLB' WHERE SOURCE_TABLE = 'ITEMS';\n"
             "UPDATE RZV.QMXSNAP_PRUNCNTL SET CNTL_ALIAS = 'CTLC' WHERE SOURCE_TABLE = 'STOCK';\n");
    // CTLA is created without running apply.sql, which is what leaves it without subscription
    // tables.
    inst.create_server("CTLA", "workstation");
    // The tables must exist before the insert. SOURCE_SERVER 'SRV1' in the set is what makes CTLB
    // and CTLC count as still reading from the data server.
    for (const char* ctl : {"CTLB", "CTLC"}) {
        inst.create_server(ctl, "host");
        inst.ddl(ctl, "apply.sql");
        inst.sql(ctl, "INSERT INTO RZV.QMXSNAP_SUBS_SET (APPLY_QUAL, SET_NAME, WHOS_ON_FIRST, "
                      "ACTIVATE, SOURCE_SERVER, TARGET_SERVER, STATUS, LASTRUN, REFRESH_TIMING, "
                      "AUX_STMTS, ARCH_LEVEL) VALUES ('QUAL1', 'SET1', 'S', 1, 'SRV1', 'COPY1', "
                      "0, '2001-07-01-12.00.00.000000', 'R', 0, '0201');\n");
    }
}

}  // namespace

// The refusal must list every reader in one run instead of stopping at the first, so that a user
// can deal with all of them before trying again.
TEST(CaptureFallbackRefusal, EveryControlServerStillReadingIsNamed) {
    Instance inst;
    migrated_with_control_servers(inst, "workstation");
    // Ordering by column positions gives a stable sequence for comparing the whole table before
    // and after the refused run.
    const Rows before = inst.query("SRV1",
                                   "SELECT * FROM RZV.QMXSNAP_PRUNCNTL ORDER BY 1, 2, 3, 6, 7");
    RunResult r = inst.rzvmig(kFallback);
    EXPECT_EQ(r.exit_code, 2);
    // CTLA has no subscription tables and is passed over; CTLB and CTLC are both named.
    EXPECT_EQ(r.messages(),
              (std::vector<int>{kMsgTraceBegins, kMsgSummaryToReport, kMsgConnectionVerified,
                                kMsgSectionStarts, kMsgConnectionVerified, kMsgTableBegins,
                                kMsgObjectIsTable, kMsgConnectionVerified, kMsgConnectionVerified,
                                kMsgObjectIsTable, kMsgDataServerStillRead, kMsgConnectionVerified,
                                kMsgObjectIsTable, kMsgDataServerStillRead, kMsgSectionFailed}))
        << r.out;
    EXPECT_EQ(r.summary().substr(24, 10 + 16), "FALLBACK  Failure         ");
    EXPECT_EQ(inst.query("SRV1", "SELECT * FROM RZV.QMXSNAP_PRUNCNTL ORDER BY 1, 2, 3, 6, 7"),
              before);
    // Both names are still compatibility views, so the control servers were asked before anything
    // was restored.
    EXPECT_EQ(inst.object_type("SRV1", "RZV", "PRUNCNTL1"), "V");
    EXPECT_EQ(inst.object_type("SRV1", "RZV", "QMXSNAP_CD_CNTL"), "V");
}

// The setup is the one that is refused on a workstation server; here it must succeed.
TEST(CaptureFallbackRefusal, MidrangeDoesNotAskTheControlServers) {
    Instance inst;
    migrated_with_control_servers(inst, "midrange");
    RunResult r = inst.rzvmig(kFallback);
    EXPECT_EQ(r.messages().back(), kMsgSectionSucceeded) << r.out;
    // Success alone could also mean that the servers were asked and the answer ignored, so the
    // trace must not mention a control server at all.
    EXPECT_EQ(r.trace.find("V2 control server"), std::string::npos);
}

TEST(CaptureFallbackEdges, AVersionOneTableStillInPlaceGetsTheSynchpoints) {
    Instance inst;
    standard_capture_setup(inst, "workstation");
    ASSERT_EQ(inst.rzvmig(kMigrate).exit_code, 0);
    // Somebody put the version-1 table back by hand, rows included.
    std::string v1 =
        "DROP VIEW RZV.QMXSNAP_CD_CNTL;\nCREATE TABLE RZV.QMXSNAP_CD_CNTL "
        "(BASE_OWNER CHAR(18) NOT NULL, BASE_TABLE CHAR(18) NOT NULL, "
        "CRIT_SECTION_OWNER CHAR(18) NOT NULL, CRIT_SECTION_TABLE CHAR(18) NOT NULL, "
        "CD_OWNER CHAR(18), CD_TABLE CHAR(18), PRUNE_CNTL_OWNER CHAR(18) NOT NULL, "
        "PRUNE_CNTL_TABLE CHAR(18) NOT NULL, CD_OLDEST_CHANGE CHAR(10) FOR BIT DATA, "
        "FULLREFRESHENABLE SMALLINT NOT NULL, CCD_OWNER CHAR(18), CCD_TABLE CHAR(18), "
        "CCD_OLDEST_CHANGE CHAR(10) FOR BIT DATA, CD_CONDENSED CHAR(1), CD_CONSISTENT "
        "CHAR(1), CD_COMPLETE CHAR(1), CCD_CONDENSED CHAR(1), CCD_CONSISTENT CHAR(1), "
        "CCD_COMPLETE CHAR(1), BASE_STRUCTURE SMALLINT NOT NULL, BASE_CONDENSED "
        "CHAR(1) NOT NULL, BASE_CONSISTENT CHAR(1) NOT NULL, BASE_COMPLETE CHAR(1) NOT "
        "NULL, REGISTRAR CHAR(18) NOT NULL, ARCH_LEVEL CHAR(4) NOT NULL, DESCRIPTION "
        "CHAR(254), PREFIX_CHAR VARCHAR(4));\nCREATE UNIQUE INDEX RZV.QMXSNAP_CD_CNTLX "
        "ON RZV.QMXSNAP_CD_CNTL (BASE_OWNER, BASE_TABLE);\nINSERT INTO "
        "RZV.QMXSNAP_CD_CNTL SELECT * FROM RZV.QMXSNAP_CD_CNTL1;\n";
    // The view has to go first because the table takes its name. The rows are copied before the
    // advance runs, so the new synchpoint still has to be brought in by FALLBACK.
    inst.sql("SRV1", v1 + kCaptureAdvance);
    RunResult r = inst.rzvmig(kFallback);
    std::vector<int> m = r.messages();
    std::vector<int> tail(m.end() - 5, m.end());
    // The rows being there already is reported with kMsgRowExists but does not fail the side,
    // unlike the duplicate in the next test.
    EXPECT_EQ(tail, (std::vector<int>{kMsgTableBegins, kMsgObjectIsTable, kMsgRowExists,
                                      kMsgTableEnded, kMsgSectionSucceeded}))
        << r.out;
    EXPECT_EQ(inst.query("SRV1", "SELECT CD_OLDEST_CHANGE FROM RZV.QMXSNAP_CD_CNTL WHERE "
                                 "BASE_TABLE = 'ORDERS'"),
              (Rows{{"X'00000000000000000099'"}}));
    // Still six rows: the existing ones were updated in place, with none added or lost.
    EXPECT_EQ(inst.query("SRV1", "SELECT COUNT(*) FROM RZV.QMXSNAP_CD_CNTL"), (Rows{{"6"}}));
}

// The backup is the only place where the version-1 pruning rows survive at this point, so it may
// be dropped only once its copy has succeeded.
TEST(CaptureFallbackEdges, ABackupThatCannotBeRestoredIsKept) {
    Instance inst;
    standard_capture_setup(inst, "workstation");
    ASSERT_EQ(inst.rzvmig(kMigrate).exit_code, 0);
    // The backup has no unique index: a doubled row makes its copy into the re-created table
    // fail as a duplicate.
    inst.sql("SRV1", "INSERT INTO RZV.PRUNCNTL11 SELECT * FROM RZV.PRUNCNTL11 WHERE COPY_TABLE = "
                     "'ORDERS_CP';\n");
    RunResult r = inst.rzvmig(kFallback);
    std::vector<int> m = r.messages();
    EXPECT_EQ(std::vector<int>(m.end() - 4, m.end()),
              (std::vector<int>{kMsgV1PruneObjectBegins, kMsgRowExists, kMsgExecuteFailed,
                                kMsgSectionFailed}))
        << r.out;
    EXPECT_NE(r.out.find("RZV2769E: An SQL EXECUTE failed: SQLSTATE 23505"), std::string::npos);
    EXPECT_EQ(inst.object_type("SRV1", "RZV", "PRUNCNTL11"), "T");
    // MIGRATE left two rows and the doubled one makes three, so a count of 3 shows that the backup
    // is untouched.
    EXPECT_EQ(inst.query("SRV1", "SELECT COUNT(*) FROM RZV.PRUNCNTL11"), (Rows{{"3"}}));
    // Registrations are handled after pruning control, so the run stopped before it reached this
    // copy.
    EXPECT_EQ(inst.object_type("SRV1", "RZV", "QMXSNAP_CD_CNTL1"), "T");
}

TEST(CaptureFallbackFaults, AFailureAfterTheViewWasDroppedIsCompletedByASecondFallback) {
    // This instance goes through the same steps without a fault and supplies the end state that
    // the interrupted one has to reach.
    Instance clean;
    standard_capture_setup(clean, "workstation");
    ASSERT_EQ(clean.rzvmig(kMigrate).exit_code, 0);
    clean.sql("SRV1", kCaptureAdvance);
    ASSERT_EQ(clean.rzvmig(kFallback).messages().back(), kMsgSectionSucceeded);

    Instance inst;
    standard_capture_setup(inst, "workstation");
    ASSERT_EQ(inst.rzvmig(kMigrate).exit_code, 0);
    inst.sql("SRV1", kCaptureAdvance);
    // The first synchpoint update fails: the compatibility view is gone (its drop committed),
    // the re-created table is rolled back.
    RunResult r = inst.rzvmig(kFallback,
                              {{"ZBK_FAULTS", "execute~UPDATE RZV.QMXSNAP_CD_CNTL=58004"}});
    EXPECT_EQ(r.messages().back(), kMsgSectionFailed) << r.out;
    // Neither the view nor the table exists now. This is the gap between the committed drop and
    // the rolled-back create from which a second FALLBACK must be able to go on.
    EXPECT_EQ(inst.object_type("SRV1", "RZV", "QMXSNAP_CD_CNTL"), "");
    // The copy still holds the registrations, and the second run needs it to fill the table again.
    EXPECT_EQ(inst.object_type("SRV1", "RZV", "QMXSNAP_CD_CNTL1"), "T");
    EXPECT_EQ(inst.object_type("SRV1", "RZV", "PRUNCNTL1"), "T");  // committed before

    // Run without the fault setting, so the same command can now go through to the end.
    RunResult again = inst.rzvmig(kFallback);
    EXPECT_EQ(again.messages().back(), kMsgSectionSucceeded) << again.out;
    // PRUNCNTL1 was already restored by the failed run, so this also shows that the second run
    // neither doubles nor loses rows that were committed earlier.
    for (const char* sel : {kCdCntl, kPrune1, kPruneLong, kPrune3})
        EXPECT_EQ(inst.query("SRV1", sel), clean.query("SRV1", sel)) << sel;
    // The copy goes only with the run that completes the registrations.
    EXPECT_EQ(inst.object_type("SRV1", "RZV", "QMXSNAP_CD_CNTL1"), "");
}
