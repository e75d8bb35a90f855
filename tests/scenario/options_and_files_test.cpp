// What the real rzvmig does with an option given alone (--help, -h, --version), and the modes of
// the instance's files after a whole run under the usual umask.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include "apply_fixtures.h"
#include "harness.h"

using namespace scenario;
namespace fs = std::filesystem;

namespace {

bool has_run_files(const RunResult& r) {
    for (const auto& f : r.files)
        if (f.ends_with(".RPT") || f.ends_with(".TRC")) return true;
    return false;
}

}  // namespace

// --help and -h print the usage a bad command line prints, on standard output, and exit 0;
// --version the versions. Neither takes the run lock or writes run files. Given with other
// arguments they are no options, and the command line is refused as any other (exit 4).
TEST(Options, HelpAndVersionStandAlone) {
    Instance inst;
    const RunResult usage = inst.rzvmig({});
    ASSERT_EQ(usage.exit_code, 4);
    ASSERT_NE(usage.out.find("Usage: rzvmig [--rehearse] COMMAND"), std::string::npos) << usage.out;

    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        RunResult r = inst.rzvmig({option});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, usage.out);
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(has_run_files(r));
    }
    RunResult v = inst.rzvmig({"--version"});
    EXPECT_EQ(v.exit_code, 0);
    EXPECT_TRUE(std::regex_match(v.out, std::regex("rzvmig [0-9]+\\.[0-9]+\\.[0-9]+( \\(commit "
                                                   "[^)]+\\))?\nSQLite [0-9.]+, libpq [0-9.]+\n")))
        << v.out;
    EXPECT_EQ(v.err, "");
    EXPECT_FALSE(fs::exists(inst.dir() / "zbk" / "run.lock")) << "no run was started";

    struct Case {
        std::vector<std::string> args;
        std::vector<int> messages;  // empty: the usage
    };
    const Case refused[] = {
        {{"--help", "extra"}, {}},
        {{"--version", "D=A", "S=B"}, {kMsgUnknownCommand}},
        {{"MIGRATE", "--help"}, {}},
        {{"MIGRATE", "D=A", "S=B", "-h"}, {kMsgNotKeyword}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        RunResult r = inst.rzvmig(c.args);
        EXPECT_EQ(r.exit_code, 4);
        if (c.messages.empty())
            EXPECT_EQ(r.out, usage.out);
        else
            EXPECT_EQ(r.messages(), c.messages) << r.out;
    }
}

// Under umask 022 an instance built with zbk and run on by rzvmig stays its owner's alone:
// every folder 0700, every file 0600 (zbk.conf, the server files with the user store, the
// run lock, and whatever logs SQLite leaves beside a file).
TEST(InstanceFiles, PrivateAfterARun) {
    const mode_t old_mask = umask(022);
    Instance inst;
    both_sides_setup(inst);
    RunResult r = inst.rzvmig({"MIGRATE", "D=MIG", "S=SRV1", "C=CNTL", "T=ROUTE", "U=SUBS1"});
    umask(old_mask);
    EXPECT_EQ(r.summary().find("Failure"), std::string::npos) << r.out;
    const fs::path instance = inst.dir() / "zbk";
    EXPECT_TRUE(fs::exists(instance / "run.lock"));
    std::vector<std::string> wrong;
    auto check = [&wrong](const fs::path& p) {
        struct stat st;
        ASSERT_EQ(lstat(p.c_str(), &st), 0) << p;
        unsigned want = S_ISDIR(st.st_mode) ? 0700 : 0600;
        unsigned mode = st.st_mode & 07777;
        if (mode != want) wrong.push_back(p.string() + " " + std::to_string(mode));
    };
    check(instance);
    for (const auto& e : fs::recursive_directory_iterator(instance)) check(e.path());
    EXPECT_TRUE(wrong.empty()) << wrong.front();
}
