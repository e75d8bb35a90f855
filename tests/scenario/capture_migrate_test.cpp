// MIGRATE at a data server on each platform: the small capture tables, the registrations and
// the pruning control, a second run, refusals, and failures half way.
#include <gtest/gtest.h>

#include "capture_fixtures.h"
#include "harness.h"

using namespace scenario;

namespace {

// Runs MIGRATE against the standard capture setup on three platforms and compares messages,
// tables, views and backups with exact expected values. SetUp builds a fresh, unmigrated instance
// for each test, so every test body starts with its own first run. The expected rows follow from
// the fixture data: a change to a registration or pruning row there has to be carried into the
// constants here. Midrange differs in one point, the unit-of-work table, which is left out of both
// its message list and its conversion.
const std::vector<std::string> kArgs = {"MIGRATE", "D=MIG", "S=SRV1"};

// The rows as written: the formatter would scatter them into columns.
// clang-format off
const Rows kRegister = {
    {"SALES", "ITEMS", "0", "N", "3", "N", "Y", "SALES", "CD_ITEMS", "SALES", "ITEMS",
     "X'00000000000000000012'", "\\N", "0", "SALES", "CCD_ITEMS", "X'00000000000000000022'",
     "\\N", "\\N", "Y", "Y", "0201", "items", "X", "0", "N"},
    {"SALES", "NOCD", "0", "N", "1", "N", "Y", "\\N", "\\N", "\\N", "\\N", "\\N", "\\N", "1",
     "\\N", "\\N", "\\N", "\\N", "\\N", "\\N", "\\N", "0201", "\\N", "X", "0", "N"},
    {"SALES", "ORDERS", "0", "N", "1", "N", "Y", "SALES", "CD_ORDERS", "SALES", "CD_ORDERS",
     "X'00000000000000000011'", "\\N", "0", "\\N", "\\N", "\\N", "\\N", "\\N", "\\N", "\\N",
     "0201", "orders", "X", "0", "N"},
    {"SALES", "STOCK", "2", "N", "5", "N", "Y", "SALES", "CD_STOCK", "SALES", "CD_STOCK",
     "X'00000000000000000013'", "\\N", "0", "\\N", "\\N", "\\N", "\\N", "\\N", "\\N", "\\N",
     "0201", "stock", "\\N", "0", "N"},
    {"SRC", "STOCK_V", "2", "N", "5", "N", "Y", "SALES", "CD_STOCK", "SALES", "CD_STOCK",
     "X'00000000000000000013'", "\\N", "0", "\\N", "\\N", "\\N", "\\N", "\\N", "\\N", "\\N",
     "0201", "stock", "\\N", "0", "N"},
};
// clang-format on

const Rows kPrunCntl = {
    {"COPY1", "SALES", "ITEMS_CP", "\\N", "\\N", "SALES", "ITEMS", "0", "?", "?", "CNTL1", "8",
     "\\N"},
    {"COPY1", "SALES", "ORDERS_CP", "2001-07-01-12.00.00.000000", "X'000000000000000000A1'",
     "SALES", "ITEMS", "0", "?", "?", "CNTL1", "1", "\\N"},
    {"COPY1", "SALES", "ITEMS_CP", "\\N", "\\N", "SALES", "ORDERS", "0", "?", "?", "CNTL1", "8",
     "\\N"},
    {"COPY1", "SALES", "ORDERS_CP", "2001-07-01-12.00.00.000000", "X'000000000000000000A1'",
     "SALES", "ORDERS", "0", "?", "?", "CNTL1", "1", "\\N"},
    {"COPY2", "SALES", "STOCK_CP", "2001-07-01-12.00.00.000000", "X'000000000000000000A3'", "SALES",
     "STOCK", "2", "?", "?", "CNTL1", "1", "\\N"},
    {"COPY2", "SALES", "STOCK_CP", "2001-07-01-12.00.00.000000", "X'000000000000000000A3'", "SRC",
     "STOCK_V", "2", "?", "?", "CNTL1", "1", "\\N"},
};

const char* const kRegisterQuery =
    "SELECT * FROM RZV.QMXSNAP_REGISTER ORDER BY SOURCE_OWNER, SOURCE_TABLE";
// TARGET_TABLE belongs to the sort key because one source can have several targets: ITEMS and
// ORDERS have two each, and their order would be open without it.
const char* const kPrunCntlQuery =
    "SELECT * FROM RZV.QMXSNAP_PRUNCNTL ORDER BY SOURCE_OWNER, SOURCE_TABLE, TARGET_TABLE";
const char* const kCdCntl1Query =
    "SELECT BASE_TABLE, PRUNE_CNTL_OWNER, PRUNE_CNTL_TABLE FROM RZV.QMXSNAP_CD_CNTL1 ORDER BY "
    "BASE_TABLE";
// Six rows against the four active registrations: OLDONE (omitted) and OTHER (not in the migration
// data) appear here but not in kRegister.
const Rows kVersion1Rows = {{"ITEMS", "RZV", "PRUNCNTL1"},
                            {"NOCD", "RZV", "EMPTYPC"},
                            {"OLDONE", "RZV", "PRUNCNTL3"},
                            {"ORDERS", "RZV", "PRUNCNTL1"},
                            {"OTHER", "RZV", "PRUNCNTL1"},
                            {"STOCK", kLongPruneOwner, kLongPruneTable}};

// Messages of the data-server section of a clean first MIGRATE.
std::vector<int> first_run_messages(bool midrange) {
    // The list is compared as a whole, so order and repetition count: 32 messages, or 29 on
    // midrange. RZV.PRUNCNTL1 comes up twice because ORDERS and ITEMS both name it; the first
    // entry turns it into a view and the second finds that view. The pruning-control block opens
    // with its own kMsgTableBegins, which the last kMsgTableEnded closes after the entries nested
    // in it.
    std::vector<int> m = {kMsgTraceBegins,   kMsgSummaryToReport,    kMsgConnectionVerified,
                          kMsgSectionStarts, kMsgConnectionVerified, kMsgTableBegins,
                          kMsgObjectIsTable,                                           // CRITSEC
                          kMsgTableBegins,   kMsgObjectIsTable,      kMsgTableEnded,   // WARM_START
                          kMsgTableBegins,   kMsgObjectIsTable,      kMsgTableEnded};  // CCPPARMS
    if (!midrange) m.insert(m.end(), {kMsgTableBegins, kMsgObjectIsTable, kMsgTableEnded});  // UOW
    // CD_CNTL: REGISTER, PRUNCNTL
    m.insert(m.end(), {kMsgTableBegins, kMsgObjectIsTable, kMsgObjectIsTable, kMsgTableEnded,
                       kMsgTableBegins,                  // V1 prune control
                       kMsgTableBegins, kMsgTableEnded,  // RZV.PRUNCNTL1 made a view
                       kMsgTableBegins, kMsgObjectIsView, kMsgTableEnded,  // RZV.PRUNCNTL1 shared
                       kMsgTableBegins, kMsgTableEnded,                    // the 18-character table
                       kMsgTableBegins, kMsgTableEnded,                    // the empty table
                       kMsgTableEnded, kMsgSectionSucceeded});
    return m;
}

// The parameter is the platform name, handed unchanged to the fixture builder. GoogleTest creates
// a new object per test and parameter, so inst is never shared between tests.
class CaptureMigrate : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override { standard_capture_setup(inst, GetParam()); }
    bool midrange() const { return GetParam() == "midrange"; }
    Rows q(const std::string& select) const { return inst.query("SRV1", select); }
    // The tests expect "T" for a table, "V" for a view and an empty string when no such object
    // exists.
    std::string type(const std::string& owner, const std::string& name) const {
        return inst.object_type("SRV1", owner, name);
    }
    // Everything a MIGRATE changes, as one comparable text.
    std::string state() const {
        // Call this only after a MIGRATE, since it reads RZV.PRUNCNTL11, a backup that the first
        // run creates. Row contents come first, each block headed by its query so that a
        // difference can be traced to its table; object types follow.
        std::string s;
        for (const char* sel :
             {kRegisterQuery, kPrunCntlQuery,
              "SELECT * FROM RZV.QMXSNAP_CD_CNTL ORDER BY BASE_TABLE",
              "SELECT * FROM RZV.QMXSNAP_CCPPARMS", "SELECT COUNT(*) FROM RZV.QMXSNAP_WARM_START",
              "SELECT * FROM RZV.PRUNCNTL11 ORDER BY COPY_TABLE", "SELECT * FROM RZV.PRUNCNTL3"}) {
            s += std::string(sel) + "\n";
            for (const auto& row : q(sel)) {
                for (const auto& f : row) s += f + "|";
                s += "\n";
            }
        }
        // Names are paired with their backups. A backup name is the original plus "1", as in
        // PRUNCNTL1 and PRUNCNTL11, but an 18-character name has its first letter replaced
        // instead: PRUNECNTL_EIGHTEEN becomes MRUNECNTL_EIGHTEEN. PRUNCNTL31 is listed although it
        // should stay absent, so that a backup of the omitted table would show up as a change.
        for (const auto& [o, n] :
             std::vector<std::pair<std::string, std::string>>{{"RZV", "QMXSNAP_CD_CNTL"},
                                                              {"RZV", "QMXSNAP_CD_CNTL1"},
                                                              {"RZV", "PRUNCNTL1"},
                                                              {"RZV", "PRUNCNTL11"},
                                                              {kLongPruneOwner, kLongPruneTable},
                                                              {kLongPruneOwner,
                                                               "MRUNECNTL_EIGHTEEN"},
                                                              {"RZV", "EMPTYPC"},
                                                              {"RZV", "EMPTYPC1"},
                                                              {"RZV", "PRUNCNTL3"},
                                                              {"RZV", "PRUNCNTL31"}})
            s += o + "." + n + "=" + type(o, n) + "\n";
        return s;
    }
    Instance inst;
};

}  // namespace

TEST_P(CaptureMigrate, ConvertsTheDataServer) {
    RunResult r = inst.rzvmig(kArgs);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.messages(), first_run_messages(midrange())) << r.out;
    // The summary line has fixed columns: from offset 24 on, 10 characters of command, 16 of
    // result and 19 for the last field, so the padding in the expected text matters.
    EXPECT_EQ(r.summary().substr(24, 10 + 16 + 19),
              "MIGRATE   Success         -                  ");

    // Four active registrations give five rows, because STOCK is registered twice: under its base
    // name and under its source SRC.STOCK_V, both with view qualifier 2 and structure 5.
    EXPECT_EQ(q(kRegisterQuery), kRegister);
    EXPECT_EQ(q(kPrunCntlQuery), kPrunCntl);
    // Every version-1 row is kept, also the one the migration data does not name.
    EXPECT_EQ(q(kCdCntl1Query), kVersion1Rows);
    EXPECT_EQ(type("RZV", "QMXSNAP_CD_CNTL1"), "T");
    // The compatibility view shows the registrations in the version-1 layout.
    EXPECT_EQ(type("RZV", "QMXSNAP_CD_CNTL"), "V");
    // The view returns four rows, leaving out SRC.STOCK_V. Its FULLREFRESHENABLE is the reverse of
    // the digit kept in the register: NOCD holds 1 there and reads 0 here, the others hold 0 and
    // read 1. STOCK shows the new structure 5, not the 1 it had in version 1.
    EXPECT_EQ(q("SELECT BASE_OWNER, BASE_TABLE, PRUNE_CNTL_TABLE, CD_OLDEST_CHANGE, "
                "FULLREFRESHENABLE, BASE_STRUCTURE, REGISTRAR FROM RZV.QMXSNAP_CD_CNTL ORDER BY "
                "BASE_TABLE"),
              (Rows{{"SALES", "ITEMS", "PRUNCNTL1", "X'00000000000000000012'", "1", "3", "REGUSER"},
                    {"SALES", "NOCD", "EMPTYPC", "\\N", "0", "1", "REGUSER"},
                    {"SALES", "ORDERS", "PRUNCNTL1", "X'00000000000000000011'", "1", "1",
                     "REGUSER"},
                    {"SALES", "STOCK", kLongPruneTable, "X'00000000000000000013'", "1", "5",
                     "REGUSER"}}));

    // Each converted pruning-control name is a view over RZV.QMXSNAP_PRUNCNTL; its backup
    // holds the original rows; the 18-character name's backup begins with "M".
    EXPECT_EQ(type("RZV", "PRUNCNTL1"), "V");
    EXPECT_EQ(type(kLongPruneOwner, kLongPruneTable), "V");
    EXPECT_EQ(type("RZV", "EMPTYPC"), "V");
    // Six and not the original two: the view shows all rows of RZV.QMXSNAP_PRUNCNTL, whichever old
    // table they came from.
    EXPECT_EQ(q("SELECT COUNT(*) FROM RZV.PRUNCNTL1"), (Rows{{"6"}}));
    EXPECT_EQ(q("SELECT * FROM RZV.PRUNCNTL11 ORDER BY COPY_TABLE"),
              (Rows{{"COPY1", "SALES", "ITEMS_CP", "\\N", "\\N", "CNTL1", "8"},
                    {"COPY1", "SALES", "ORDERS_CP", "2001-07-01-12.00.00.000000",
                     "X'000000000000000000A1'", "CNTL1", "1"}}));
    EXPECT_EQ(q(std::string("SELECT COPY_TABLE FROM ") + kLongPruneOwner + ".MRUNECNTL_EIGHTEEN"),
              (Rows{{"STOCK_CP"}}));
    // An empty pruning-control table is converted like the others and leaves an empty backup.
    EXPECT_EQ(type("RZV", "EMPTYPC1"), "T");
    EXPECT_EQ(q("SELECT COUNT(*) FROM RZV.EMPTYPC1"), (Rows{{"0"}}));
    // The omitted registration's table is left alone.
    EXPECT_EQ(type("RZV", "PRUNCNTL3"), "T");
    EXPECT_EQ(type("RZV", "PRUNCNTL31"), "");

    // Small tables: every warm-start table emptied, the pruning interval set.
    EXPECT_EQ(q("SELECT COUNT(*) FROM RZV.QMXSNAP_WARM_START"), (Rows{{"0"}}));
    EXPECT_EQ(q("SELECT COUNT(*) FROM CAP2.QMXSNAP_WARM_START"), (Rows{{"0"}}));
    // The fixture inserted COMMIT_INTERVAL 30 and no pruning interval, so 30 shows that the old
    // value survives and 300 is what MIGRATE supplied.
    EXPECT_EQ(q("SELECT COMMIT_INTERVAL, PRUNE_INTERVAL FROM RZV.QMXSNAP_CCPPARMS"),
              (Rows{{"30", "300"}}));
}

TEST_P(CaptureMigrate, UnitOfWorkTableByPlatform) {
    RunResult r = inst.rzvmig(kArgs);
    ASSERT_EQ(r.exit_code, 0);
    if (midrange()) {
        // The step's name must not occur in the trace at all, which shows that it was skipped and
        // not merely run without effect.
        EXPECT_EQ(r.trace.find("MIGRATE_UOW_TB"), std::string::npos);
        // The table keeps its version-1 columns: the new ones are not there.
        EXPECT_NE(inst.zbk({"sql", "SRV1", "SELECT QMXSNAP_REJ_CODE FROM RZV.QMXSNAP_UOW"}, true)
                      .exit_code,
                  0);
        return;
    }
    // The query works only if both columns were added, and its single result row is the one the
    // fixture put there, so the conversion kept existing data.
    EXPECT_EQ(q("SELECT QMXSNAP_REJ_CODE, QMXSNAP_APPLY_QUAL FROM RZV.QMXSNAP_UOW"),
              (Rows{{"", ""}}));
    EXPECT_EQ(q("SELECT NAME, UNIQUERULE FROM SYSQMX.SYSINDEXES WHERE TBCREATOR = 'RZV' AND "
                "TBNAME = 'QMXSNAP_UOW' ORDER BY NAME"),
              (Rows{{"QMXSNAP_UOWX1", "U"}, {"QMXSNAP_UOWX2", "U"}}));
    // Midrange has returned above, so the second branch covers the workstation only. The blanks
    // inside these texts are part of the match, because the trace is searched for the literal
    // statement.
    const std::string x2 = GetParam() == "host" ? "(QMXSNAP_COMMITSEQ DESC,   QMXSNAP_UOWID ASC)"
                                                : "(QMXSNAP_UOWID DESC)";
    EXPECT_NE(r.trace.find("CREATE UNIQUE INDEX RZV.QMXSNAP_UOWX2  ON RZV.QMXSNAP_UOW  " + x2),
              std::string::npos);
}

TEST_P(CaptureMigrate, ASecondRunChangesNothing) {
    ASSERT_EQ(inst.rzvmig(kArgs).exit_code, 0);
    // Taken after the first run, so the comparison at the end covers the second run alone.
    const std::string before = state();
    RunResult r = inst.rzvmig(kArgs);
    EXPECT_EQ(r.exit_code, 0);
    std::vector<int> m = {kMsgTraceBegins, kMsgSummaryToReport, kMsgConnectionVerified,
                          kMsgSectionStarts, kMsgConnectionVerified, kMsgTableBegins,
                          kMsgObjectIsTable, kMsgTableBegins, kMsgObjectIsTable, kMsgTableEnded,
                          // PRUNE_INTERVAL exists
                          kMsgTableBegins, kMsgObjectIsTable, kMsgObjectExists, kMsgTableEnded};
    // Two kMsgObjectExists, one for each added column; the interval column above accounts for one.
    if (!midrange())
        m.insert(m.end(), {kMsgTableBegins, kMsgObjectIsTable, kMsgObjectExists, kMsgObjectExists,
                           kMsgTableEnded});  // both UOW columns
    // CD_CNTL is the view already; each pruning-control name is a view, whose rows were copied
    m.insert(m.end(), {kMsgTableBegins, kMsgObjectIsTable, kMsgObjectIsTable, kMsgObjectIsView,
                       kMsgTableBegins});  // V1 prune control
    // One round per active entry of the migration data: ORDERS, ITEMS, STOCK and NOCD. The shared
    // table counts twice, while OLDONE is omitted and OTHER is not named. All of them are views by
    // now, so each round gives the same three messages.
    for (int entry = 0; entry < 4; ++entry)
        m.insert(m.end(), {kMsgTableBegins, kMsgObjectIsView, kMsgTableEnded});
    m.insert(m.end(), {kMsgTableEnded, kMsgSectionSucceeded});
    EXPECT_EQ(r.messages(), m) << r.out;
    // Matching messages alone would not show pruning rows copied a second time; the state text
    // would.
    EXPECT_EQ(state(), before);
}

// Each name reaches the tests through GetParam, where "host" and "midrange" are compared
// literally, so a renamed platform would silently take the workstation branch.
INSTANTIATE_TEST_SUITE_P(Platforms, CaptureMigrate,
                         testing::Values("host", "midrange", "workstation"));
