// Hostile input: migration rows and version-1 names with quotes, semicolons, blanks, lower-case
// and over-long values; password files with odd bytes; a message catalog whose texts carry
// wrong conversions. Each run must end normally with its messages, and change nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "capture_fixtures.h"
#include "fixtures.h"
#include "harness.h"

using scenario::Instance;
using scenario::read_file;
using scenario::RunResult;

namespace fs = std::filesystem;

namespace {

// An instance whose environment connection is LOCAL, with the migration database MIG.
struct HostileInstance : Instance {
    HostileInstance() {
        create_server("LOCAL", "workstation");
        set_default_server("LOCAL");
        scenario::make_migdb(*this, "MIG");
    }
};

bool ended_normally(const RunResult& r) {
    return r.exit_code == 0 || r.exit_code == 2 || r.exit_code == 4;
}

}  // namespace

// Password files of odd bytes: the run ends with its start-up messages or a refused connect,
// and no byte of the file's first word reaches the console, the trace or the report.
TEST(Hostile, PasswordFilesWithOddBytes) {
    HostileInstance inst;
    struct Case {
        const char* what;
        std::string content;
        std::string secret;  // a part of the file that must never be shown
    };
    std::string binary;
    for (int i = 0; i < 256; ++i) binary += static_cast<char>(255 - i);
    const std::vector<Case> cases = {
        {"NUL inside the word", std::string("s3c\0ret\n", 8), "s3c"},
        {"NUL first", std::string("\0s3cret\n", 8), "s3cret"},
        {"CR LF line end", "pwCRLF\r\nsecond\r\n", "pwCRLF"},
        {"very long", std::string(100000, 'Q') + "\n", "QQQQQQQQQQQQQQQQ"},
        {"binary", binary, std::string("\xf0\xef\xee\xed", 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        inst.write_password_file(c.content);
        RunResult r = inst.rzvmig({"MIGRATE", "D=MIG", "S=SRV1"});
        EXPECT_EQ(r.exit_code, 4) << r.out << r.err;
        EXPECT_FALSE(r.messages().empty());
        EXPECT_EQ(r.out.find(c.secret), std::string::npos) << "password on the console";
        EXPECT_EQ(r.trace.find(c.secret), std::string::npos) << "password in the trace";
        EXPECT_EQ(r.report.find(c.secret), std::string::npos) << "password in the report";
        EXPECT_EQ(r.err.find(c.secret), std::string::npos) << "password on standard error";
    }
}

// A catalog whose texts have %d, %n, %x and more %s than fields, beside a copy of the binary:
// every such message takes the internal-error form, and nothing crashes.
TEST(Hostile, CatalogWithWrongConversions) {
    HostileInstance inst;
    fs::path bin = inst.dir() / "bin";
    fs::create_directories(bin);
    fs::copy_file(scenario::rzvmig_path(), bin / "rzvmig");
    fs::permissions(bin / "rzvmig", fs::perms::owner_all);
    std::istringstream source(
        read_file(fs::path(RZV_TEST_DDL_DIR).parent_path() / "nls" / "rzvmig.msg"));
    std::ostringstream msg;
    const std::map<std::string, std::string> bad = {
        {"701", "RZV2701E: value %d of %n"},
        {"756", "RZV2756I: %s %s %s %s %s %s %s %s %s %s %s %s"},
        {"757", "RZV2757I: %x%%%.5s"},
        {"774", "RZV2774I: %n%n%n%s"},
    };
    for (std::string line; std::getline(source, line);) {
        auto it = bad.find(line.substr(0, 3));
        msg << (it == bad.end() ? line : it->first + " " + it->second) << "\n";
    }
    std::ofstream(inst.dir() / "bad.msg") << msg.str();
    scenario::ProcResult g = scenario::run_process("/usr/bin/gencat",
                                                   {(bin / "rzvmig.cat").string(),
                                                    (inst.dir() / "bad.msg").string()},
                                                   inst.dir());
    ASSERT_EQ(g.exit_code, 0) << g.err;
    fs::path run = inst.dir() / "run";
    fs::create_directories(run);

    // The usage help (its first line has %n), a command-line fault (701 with %d and %n), and a
    // run through start-up (756 with too many %s, 757 with %x).
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"MIGRATE"},
                                               {"MIGRATE", "D=FARTOOLONGNAME", "S=SRV1"},
                                               {"MIGRATE", "D=MIG", "S=SRV1"}}) {
        SCOPED_TRACE(args.back());
        scenario::ProcResult r = scenario::run_process(
            (bin / "rzvmig").string(), args, run,
            {{"TZ", "UTC"}, {"ZBK_INSTANCE", (inst.dir() / "zbk").string()}});
        EXPECT_EQ(r.exit_code, 4) << r.out << r.err;
        EXPECT_EQ(r.out.find("%n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("%d"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("%x"), std::string::npos) << r.out;
    }
    scenario::ProcResult r = scenario::run_process((bin / "rzvmig").string(),
                                                   {"MIGRATE", "D=FARTOOLONGNAME", "S=SRV1"}, run,
                                                   {{"TZ", "UTC"}});
    EXPECT_NE(r.out.find("RZV1000S: INTERNAL ERROR OCCURRED FOR MESSAGE NUMBER RZV2701E."),
              std::string::npos)
        << r.out;
}

// Version-1 pruning-control names and migration rows with quotes, semicolons, blanks, lower
// case and 18-character or longer values: each is quoted into the statements (or refused), a
// sentinel table beside them survives, and the run ends with its messages.
TEST(Hostile, NamesWithQuotesAndSemicolons) {
    Instance inst;
    scenario::standard_capture_setup(inst, "workstation");
    inst.sql("SRV1",
             "CREATE TABLE RZV.SENTINEL (K CHAR(1)); INSERT INTO RZV.SENTINEL VALUES ('k');");
    // Hostile pruning-control names (and owners) in version-1 registrations and their rows of
    // the migration data; 18 characters is the column's limit.
    const std::vector<std::string> names = {"PC';DROP TABLE RZV", "PC\"X\"", "pc lower", "PC;",
                                            "PRUNE_NAME_EIGHTEE", "SENTINEL"};
    std::string v1, mig;
    for (size_t i = 0; i < names.size(); ++i) {
        scenario::V1Reg reg;
        reg.base_owner = i % 2 ? "O'NEIL" : "own er";
        reg.base_table = "H" + std::to_string(i);
        reg.prune_cntl_owner = i == 5 ? "RZV" : "H'; --";
        reg.prune_cntl_table = names[i];
        v1 += scenario::insert_v1_reg(reg) + ";\n";
        scenario::CdRow row;
        row.base_owner = reg.base_owner;
        row.base_table = reg.base_table;
        row.prune_cntl_owner = reg.prune_cntl_owner;
        row.prune_cntl_table = reg.prune_cntl_table;
        mig += scenario::insert_cd(row) + ";\n";
    }
    inst.sql("SRV1", v1);
    inst.sql("MIG", mig);
    RunResult r = inst.rzvmig({"MIGRATE", "D=MIG", "S=SRV1"});
    EXPECT_TRUE(ended_normally(r)) << r.out << r.err;
    EXPECT_FALSE(r.summary().empty()) << r.out;
    // The quoted hostile names are missing objects (726 each). RZV.SENTINEL, named as a
    // pruning-control table but of another layout, fails the copy into its backup: the failure
    // is rolled back and the table keeps its row.
    std::vector<int> m = r.messages();
    EXPECT_EQ(std::count(m.begin(), m.end(), kMsgTableMissing), 5) << r.out;
    EXPECT_EQ(m.back(), kMsgSectionFailed) << r.out;
    EXPECT_EQ(inst.query("SRV1", "SELECT K FROM RZV.SENTINEL"), (scenario::Rows{{"k"}})) << r.out;
    EXPECT_EQ(inst.object_type("SRV1", "RZV", "SENTINEL1"), "");
    EXPECT_EQ(inst.query("SRV1",
                         "SELECT COUNT(*) FROM RZV.QMXSNAP_REGISTER WHERE SOURCE_TABLE LIKE 'H%'"),
              (scenario::Rows{{"6"}}));
    // No server beside SRV1 and the migration database was written to, and no file but the
    // run files and the password file appeared in the run directory.
    for (const auto& f : r.files)
        EXPECT_TRUE(f == "zbk" || f == "DBA1.PWD" || f.ends_with(".RPT") || f.ends_with(".TRC") ||
                    f.starts_with("."))
            << f;
}
