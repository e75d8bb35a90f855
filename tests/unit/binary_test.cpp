// The rzvmig program run in a temporary folder: usage, command-line faults, the run files of a
// valid command line, the password file, and a missing catalog.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Runs the rzvmig program and checks its exit code, console text and the .RPT and .TRC files it
// leaves. The tests build a RunDir of their own first: its constructor sets up an instance with
// the zbk tool, and its rzvmig method then starts the program in that folder with the instance
// named in the environment. Password files are written per test, because their presence and
// content decide how far a run gets. Expected messages are compared as ordered lists of numbers,
// so an extra, lost or swapped message fails a test.
const char* const kPassword = "s3cret";

// A temporary run folder with an instance whose environment connection is LOCAL (user DBA1).
struct RunDir {
    // Declared before inst on purpose: members are initialized in this order, and inst is built
    // from dir.path.
    ut::TempDir dir;
    std::string inst;

    RunDir() : inst(dir.path + "/zbk") {
        zbk({"init"});
        zbk({"config", "user", "DBA1"});
        zbk({"create", "LOCAL", "--platform", "workstation"});
        ut::write_file(dir.path + "/pw.tmp", std::string(kPassword) + "\n");
        zbk({"user", "LOCAL", "DBA1", "--password-file", dir.path + "/pw.tmp"});
        // The file has served its purpose once the user exists; rzvmig has to find its password in
        // DBA1.PWD, which write_password_file creates.
        fs::remove(dir.path + "/pw.tmp");
        zbk({"config", "default_server", "LOCAL"});
    }
    // Returns void because ASSERT_EQ needs a void function; the tool's error text is added to the
    // failure.
    void zbk(const std::vector<std::string>& args) const {
        std::vector<std::string> full = {"--instance", inst};
        full.insert(full.end(), args.begin(), args.end());
        ut::Proc p = ut::run(RZV_TEST_ZBK, full, dir.path);
        ASSERT_EQ(p.exit_code, 0) << p.err;
    }
    ut::Proc rzvmig(const std::vector<std::string>& args,
                    const std::string& program = RZV_TEST_RZVMIG) const {
        // The instance goes in through the environment, not as an argument, so args stays exactly
        // the command line under test. TZ fixes the time zone of the run.
        return ut::run(program, args, dir.path, {{"TZ", "UTC"}, {"ZBK_INSTANCE", inst}});
    }
    std::vector<std::string> run_files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path)) {
            std::string ext = e.path().extension().string();
            if (ext == ".RPT" || ext == ".TRC") names.push_back(e.path().filename().string());
        }
        // Directory iteration has no defined order. Sorted, a report comes before the trace of the
        // same base name, and "_2.TRC" comes last because '.' sorts before '_'.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string file_with(const std::string& ext) const {
        // Gives the first match in sorted order, so with two traces present ".TRC" means the first
        // run's. No match gives an empty text, not a failure.
        for (const auto& n : run_files())
            if (n.ends_with(ext)) return ut::read_file(dir.path + "/" + n);
        return "";
    }
    // The password file as a DBA keeps it: readable and writable by its owner alone.
    void write_password_file(const std::string& content) const {
        std::string p = dir.path + "/DBA1.PWD";
        ut::write_file(p, content);
        // fs::permissions replaces the mode by default, so rights that the new file gave to group
        // or others are taken away.
        fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
    }
    void clear_run_files() const {
        for (const auto& n : run_files()) fs::remove(dir.path + "/" + n);
    }
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

TEST(Binary, UsageIsSixteenLinesAndExitFour) {
    RunDir run;
    // No argument and two arguments both fall short of the three that a run needs, so both show
    // the usage.
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"MIGRATE", "D=X"}}) {
        ut::Proc p = run.rzvmig(args);
        EXPECT_EQ(p.exit_code, 4);
        std::vector<std::string> lines = lines_of(p.out);
        ASSERT_EQ(lines.size(), 20u) << p.out;
        int text_lines = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].find("RZV2"), std::string::npos) << lines[i];
            if (!lines[i].empty()) ++text_lines;
        }
        EXPECT_EQ(text_lines, 16);
        // Indexes count from 0 and include the empty lines: text at 0 to 2, 4, 6 to 7, 9 to 11 and
        // 13 to 19 makes 16 lines, and the four gaps bring the total to 20.
        for (size_t empty : {3u, 5u, 8u, 12u}) EXPECT_EQ(lines[empty], "") << empty;
        EXPECT_TRUE(run.run_files().empty());
    }
}

TEST(Binary, CommandLineFaultsGiveOneConsoleMessageAndNoFile) {
    RunDir run;
    const std::pair<std::vector<std::string>, int> cases[] = {
        {{"D=X", "MIGRATE", "S=Y"}, kMsgKeywordFirst},
        {{"MIGRATE", "D=A", "S=B", "C=X", "T=Y", "U=Z", "V=1", "S=Q"}, kMsgTooManyArguments},
        {{"MIGRATE", "D=A", "S=B", "JUNK"}, kMsgNotKeyword},
        {{"COPY", "D=A", "S=B"}, kMsgUnknownCommand},
        {{"MIGRATE", "D=A", "S=B", "X=1"}, kMsgArgumentRefused},
        {{"MIGRATE", "D=A", "C=B", "T=C"}, kMsgKeywordCombination},
        {{"MIGRATE", "D=ABCDEFGHI", "S=X"}, kMsgValueTooLong},
        {{"FALLBACK", "D=A", "S=B", "V=1A"}, kMsgVersionNotNumber},
    };
    // These faults are found before a run file is opened, so the folder must still be empty after
    // each case.
    for (const auto& [args, msg] : cases) {
        SCOPED_TRACE(msg);
        ut::Proc p = run.rzvmig(args);
        EXPECT_EQ(p.exit_code, 4);
        EXPECT_EQ(ut::numbers_of(ut::console_messages(p.out)), std::vector<int>{msg}) << p.out;
        EXPECT_TRUE(run.run_files().empty());
    }
}

TEST(Binary, ValidCommandLineWritesBothRunFiles) {
    RunDir run;
    run.write_password_file(std::string(kPassword) + "\n");
    ut::Proc p;
    std::vector<std::string> files;
    // File names carry date and time down to the minute. If the minute changes between the two
    // runs, the second gets a report of its own and the folder holds four files, so the pair is
    // tried again from an empty folder.
    for (int attempt = 0; attempt < 3; ++attempt) {  // both runs within one minute
        run.clear_run_files();
        p = run.rzvmig({"migrate", "d=mig1", "s=srv1"});
        files = run.run_files();
        ut::Proc second = run.rzvmig({"MIGRATE", "D=MIG2", "S=SRV2"});
        // Three files mean one shared report and two traces. From here on p is the second run,
        // which the message checks below refer to.
        if (run.run_files().size() == 3) {
            p = second;
            break;
        }
    }
    ASSERT_EQ(files.size(), 2u);
    // The second run shares the report of the minute; its trace is a file of its own.
    const std::string base = files[0].substr(0, files[0].size() - 4);
    ASSERT_EQ(run.run_files(), (std::vector<std::string>{files[0], files[1], base + "_2.TRC"}));
    // Eight digits of date and four of time.
    EXPECT_TRUE(std::regex_match(files[0], std::regex("MIGRATE_[0-9]{8}_[0-9]{4}\\.RPT")));
    EXPECT_EQ(files[1], files[0].substr(0, files[0].size() - 3) + "TRC");
    // the run ends at the migration-database check: the instance has no server MIG2
    EXPECT_EQ(p.exit_code, 4);
    EXPECT_EQ(ut::numbers_of(ut::console_messages(p.out)),
              (std::vector<int>{kMsgTraceBegins, kMsgSummaryToReport, kMsgConnectionFailed,
                                kMsgConnectionFailed}));

    std::vector<std::string> rpt = lines_of(run.file_with(".RPT"));
    // Four banner lines, two header lines and the dashed line; a second banner from the second run
    // would raise the count.
    ASSERT_EQ(rpt.size(), 7u);  // banner and headers once, no summary line of a failed start
    EXPECT_EQ(rpt[0], std::string(79, '*'));
    EXPECT_EQ(rpt[1],
              "*" + std::string(28, ' ') + "MIGRATE ACTION REPORT" + std::string(28, ' ') + "*");
    // The stamp is 20 characters, such as "Jan 02 2024 10:20:30". With 29 blanks before it, 28
    // after it and the two asterisks, the line is 79 wide like the border.
    EXPECT_TRUE(
        std::regex_match(rpt[2],
                         std::regex("\\* {29}[A-Z][a-z]{2} [0-9]{2} [0-9]{4} [0-9:]{8} {28}\\*")));
    EXPECT_EQ(rpt[3], std::string(79, '*'));
    EXPECT_FALSE(rpt[4].empty());
    EXPECT_FALSE(rpt[5].empty());
    EXPECT_EQ(rpt[6], std::string(129, '-'));

    EXPECT_NE(run.file_with(".TRC").find("MIG1"), std::string::npos);  // the first run's trace
    std::string trc = ut::read_file(run.dir.path + "/" + base + "_2.TRC");
    std::vector<std::string> t = lines_of(trc);
    ASSERT_GE(t.size(), 7u);
    EXPECT_EQ(t[0], std::string(79, '*'));
    EXPECT_EQ(t[1],
              "*" + std::string(29, ' ') + "MIGRATE ACTION TRACE" + std::string(28, ' ') + "*");
    EXPECT_EQ(t[3], std::string(79, '*'));
    EXPECT_EQ(t[4], "");
    EXPECT_EQ(ut::numbers_of(ut::console_messages(trc)),
              (std::vector<int>{kMsgTraceBegins, kMsgSummaryToReport, kMsgConnectionFailed,
                                kMsgConnectionFailed}));
    EXPECT_NE(trc.find(base + "_2: every message"), std::string::npos);
    EXPECT_NE(trc.find("report file " + files[0] + "."), std::string::npos);
    EXPECT_EQ(trc.find("MIG1"), std::string::npos);  // the trace holds only the second run
    for (const char* line :
         {"\nCurrent RZVMIG maintenance level:  GG04162.\n", "\nMIGRATION_INIT", "\nIMP_CONNECT",
          "\n  The userid is DBA1.", "\n  The local_srvr is LOCAL.",
          "  A password was found (password file: DBA1.PWD)."})
        EXPECT_NE(trc.find(line), std::string::npos) << line;
    // The password must not leak into either stream, the second trace or the shared report.
    for (const std::string& text : {p.out, p.err, trc, run.file_with(".RPT")})
        EXPECT_EQ(text.find(kPassword), std::string::npos);
}

TEST(Binary, MissingPasswordFileGives734AndNoSummary) {
    RunDir run;
    ut::Proc p = run.rzvmig({"CLEANUP", "D=MIG", "S=SRV"});
    EXPECT_EQ(p.exit_code, 4);
    // The run has already announced its trace and report when it looks for the password file, so
    // these two messages come before the fault.
    EXPECT_EQ(ut::numbers_of(ut::console_messages(p.out)),
              (std::vector<int>{kMsgTraceBegins, kMsgSummaryToReport, kMsgFileNotOpened}));
    EXPECT_NE(p.out.find("DBA1.PWD"), std::string::npos);
    EXPECT_EQ(lines_of(run.file_with(".RPT")).size(), 7u);
    // The missing file is told on the console, while the trace stays without this message number.
    EXPECT_EQ(run.file_with(".TRC").find("RZV2734E"), std::string::npos);
}

TEST(Binary, PasswordFileWithoutAWordEndsTheRunQuietly) {
    RunDir run;
    // An empty file, the right password behind a leading blank, and 18 letters without a line end:
    // none of them yields a password.
    for (const char* content : {"", " s3cret\n", "ABCDEFGHIJKLMNOPQR"}) {
        SCOPED_TRACE(content);
        // Without this, file_with could return the trace of the case before, since it picks the
        // first name in sorted order.
        run.clear_run_files();
        run.write_password_file(content);
        ut::Proc p = run.rzvmig({"MIGRATE", "D=MIG", "S=SRV"});
        EXPECT_EQ(p.exit_code, 4);
        // No connection message follows: the run stops before it tries to connect, and the reason
        // stands in the trace alone.
        EXPECT_EQ(ut::numbers_of(ut::console_messages(p.out)),
                  (std::vector<int>{kMsgTraceBegins, kMsgSummaryToReport}));
        EXPECT_NE(run.file_with(".TRC").find(
                      "  Did not find a password (password file: DBA1.PWD)."),
                  std::string::npos);
    }
}

TEST(Binary, MissingCatalogGivesInternalErrorTexts) {
    RunDir run;
    std::string copy = run.dir.path + "/bin/rzvmig";
    fs::create_directories(run.dir.path + "/bin");
    // The program is copied without its catalog, so this copy cannot load rzvmig.cat.
    fs::copy_file(RZV_TEST_RZVMIG, copy);
    // S=9 is refused because a server name may not start with a digit. That makes the program
    // issue a message whose text it cannot look up, and the fallback text then carries the number
    // and the field 9.
    ut::Proc p = run.rzvmig({"MIGRATE", "D=A", "S=9"}, copy);
    EXPECT_EQ(p.exit_code, 4);
    EXPECT_EQ(p.err, "Load rzvmig.cat failed");
    EXPECT_NE(p.out.find("RZV1000S: INTERNAL ERROR OCCURRED FOR MESSAGE NUMBER RZV2740E. ITS "
                         "SUBSTITUTION FIELDS ARE 9. THE ERROR CODE IS ."),
              std::string::npos)
        << p.out;
}

}  // namespace
