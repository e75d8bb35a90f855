// The admin tool `zbk` as its users run it: every verb's form, output formats, exit codes
// (0, 1, 2), errors with their SQLSTATE, and no clear-text password anywhere.
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "fixture.h"

namespace fs = std::filesystem;

namespace rt {
namespace {

// Reads in binary so that a server file can be searched byte for byte. A file that cannot be
// opened gives an empty string, so a test that looks for the absence of a text should also look
// for something that must be there.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test runs the tool as a user would and judges it by exit code, standard output and standard
// error. One run hands its results to the next only through the instance folder, so the order of
// the commands within a test matters.
class Tool : public Runtime {
protected:
    Proc zbk(const std::vector<std::string>& args, const std::string& input = "") {
        return run_tool(instance(), args, input);
    }
    // The stream is a temporary, closed at the end of the statement, so the text is complete on
    // disk before the tool is started.
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir() / name, std::ios::binary) << text;
    }
    // The folder above the instance, so that scripts and other test files do not turn up among the
    // instance's own.
    fs::path dir() const { return instance().parent_path(); }
};

TEST_F(Tool, ServerLifecycle) {
    EXPECT_EQ(zbk({"init"}).exit_code, 0) << "init of an existing instance is fine";
    EXPECT_EQ(zbk({"create", "hst1", "--platform", "host"}).exit_code, 0);
    EXPECT_EQ(zbk({"create", "MID1", "--platform", "midrange", "--version", "07"}).exit_code, 0);
    // The name alone makes it a duplicate: 'hst1' was stored as HST1, and another platform does
    // not make it a different server.
    Proc dup = zbk({"create", "HST1", "--platform", "workstation"});
    EXPECT_EQ(dup.exit_code, 1);
    EXPECT_NE(dup.err.find("42710"), std::string::npos) << dup.err;

    Proc list = zbk({"list"});
    EXPECT_EQ(list.exit_code, 0);
    const std::string servers = (instance() / "servers").string();
    // The whole output is compared, column padding included. Version 07 given at creation shows up
    // as MWT07010, while HST1, created without a version, shows 05010.
    EXPECT_EQ(list.out, "HST1      host         HVQ05010  sqlite      " + servers +
                            "/HST1.db\n"
                            "MID1      midrange     MWT07010  sqlite      " +
                            servers + "/MID1.db\n");

    EXPECT_EQ(zbk({"drop", "mid1"}).exit_code, 0);
    EXPECT_FALSE(fs::exists(instance() / "servers" / "MID1.db"));
    EXPECT_EQ(zbk({"list"}).out,
              "HST1      host         HVQ05010  sqlite      " + servers + "/HST1.db\n");
    // The lower-case drop above removed it, so the name is now as unknown as one that never
    // existed.
    Proc gone = zbk({"drop", "MID1"});
    EXPECT_EQ(gone.exit_code, 1);
    EXPECT_NE(gone.err.find("SQLSTATE 08001"), std::string::npos) << gone.err;
}

TEST_F(Tool, SqlOutputForms) {
    ASSERT_EQ(zbk({"create", "SRV1", "--platform", "workstation"}).exit_code, 0);
    ASSERT_EQ(zbk({"sql", "SRV1",
                   "CREATE TABLE T (K CHAR(4), V VARCHAR(8), X CHAR(2) FOR BIT DATA)"})
                  .exit_code,
              0);
    ASSERT_EQ(zbk({"sql", "SRV1", "INSERT INTO T (K, V, X) VALUES ('a', NULL, X'0AFF')"}).exit_code,
              0);
    Proc tsv = zbk({"sql", "SRV1", "--tsv", "SELECT K, V, X FROM T"});
    EXPECT_EQ(tsv.exit_code, 0);
    // No heading in this form: K keeps its padding to four characters, a null is \N, and bit data
    // is written as a hexadecimal literal.
    EXPECT_EQ(tsv.out, "a   \t\\N\tX'0AFF'\n");
    Proc table = zbk({"sql", "SRV1", "SELECT K, V FROM DBA1.T"});
    EXPECT_EQ(table.exit_code, 0);
    // Here a null is shown as a dash. V is declared VARCHAR(8) yet its column is one character
    // wide, so the declared length does not set the width.
    EXPECT_EQ(table.out, "K     V\n----  -\na     -\n\n  1 record(s) selected.\n\n");
    // --user sets the schema of unqualified names.
    Proc other = zbk({"sql", "SRV1", "--user", "OTHER", "--tsv", "SELECT K FROM T"});
    EXPECT_EQ(other.exit_code, 1);
    EXPECT_NE(other.err.find("SQLSTATE 42704, SQLCODE -204"), std::string::npos) << other.err;
    // The table was created under DBA1, as the qualified query above shows, so the same
    // unqualified name now leads to another schema.
    EXPECT_NE(other.err.find("OTHER.T"), std::string::npos) << other.err;
}

TEST_F(Tool, ScriptCommitsOnlyWhenAllSucceed) {
    ASSERT_EQ(zbk({"create", "SRV1", "--platform", "host"}).exit_code, 0);
    // Tests the splitting of a script: comments before and after statements, and a semicolon
    // inside quotes that must not end the statement.
    write("good.sql",
          "-- set-up\nCREATE TABLE T (K CHAR(4) NOT NULL PRIMARY KEY);\n"
          "INSERT INTO T (K) VALUES ('a'); -- first\nINSERT INTO T (K) VALUES ('b;c');\n");
    EXPECT_EQ(zbk({"sql", "SRV1", "-f", (dir() / "good.sql").string()}).exit_code, 0);
    // Statements 2 (duplicate key) and 4 (misspelt verb) fail; 1 and 3 are good. Both errors must
    // be reported from one run, so the tool has to carry on after the first.
    write("bad.sql", "INSERT INTO T (K) VALUES ('d');\nINSERT INTO T (K) VALUES ('a');\n"
                     "INSERT INTO T (K) VALUES ('e');\nSELEKT 1;\n");
    Proc bad = zbk({"sql", "SRV1", "-f", (dir() / "bad.sql").string()});
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_NE(bad.err.find("statement 2: SQLSTATE 23505, SQLCODE -803"), std::string::npos)
        << bad.err;
    EXPECT_NE(bad.err.find("statement 4: SQLSTATE 42601, SQLCODE -104"), std::string::npos)
        << bad.err;
    Proc rows = zbk({"sql", "SRV1", "--tsv", "SELECT K FROM T ORDER BY K"});
    // Neither 'd' nor 'e' is there, though both inserts were valid.
    EXPECT_EQ(rows.out, "a   \nb;c \n") << "the failed script was rolled back whole";
}

TEST_F(Tool, StatsLineHoldsSqliteMemory) {
    ASSERT_EQ(zbk({"create", "SRV1", "--platform", "workstation"}).exit_code, 0);
    const fs::path stats = dir() / "stats";
    ASSERT_EQ(run_tool(instance(), {"sql", "SRV1", "CREATE TABLE T (K CHAR(4), TS TIMESTAMP)"}, "",
                       {{"ZBK_STATS", stats.string()}})
                  .exit_code,
              0);
    const std::string line = slurp(stats);
    // Searching backwards from position 0 can only match at the start, so this is a test for a
    // prefix.
    ASSERT_EQ(line.rfind("zbk-stats: operations=", 0), 0u) << line;
    // The leading blank keeps a name from matching the tail of a longer one. The value starts
    // after the blank, the name and the equals sign: for sqlite_cache_kb that is 15 + 2 = 17
    // characters on. A missing field gives -1, so the check for at least 0 also proves the field
    // is there.
    auto count = [&](const std::string& name) {
        size_t at = line.find(" " + name + "=");
        return at == std::string::npos ? -1LL : std::stoll(line.substr(at + name.size() + 2));
    };
    // The tool's own statements are not embedded-SQL operations. The SQLite fields are there
    // on either engine; on SQLite they hold the server's schema.
    EXPECT_GE(count("sqlite_cache_kb"), 0) << line;
    EXPECT_GE(count("sqlite_peak_kb"), count("sqlite_schema_kb")) << line;
    if (!on_postgres()) {
        EXPECT_GT(count("sqlite_schema_kb"), 0) << line;
    }
}

TEST_F(Tool, UsageErrorsAndHelp) {
    // Each row is wrong in its form alone: no verb, an unknown one, a missing or valueless option,
    // a script and a statement together, or an argument too many. Such errors exit with 2, while a
    // well-formed command that fails exits with 1.
    const std::vector<std::vector<std::string>> usage = {
        {},
        {"frobnicate"},
        {"create", "SRV1"},
        {"create", "SRV1", "--platform"},
        {"config", "user"},
        {"sql", "SRV1"},
        {"sql", "SRV1", "-f", "x.sql", "SELECT 1"},
        {"user", "SRV1"},
        {"list", "extra"},
        {"sql", "SRV1", "--bogus", "SELECT 1"},
    };
    for (const auto& args : usage) {
        Proc p = zbk(args);
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        EXPECT_EQ(p.exit_code, 2) << shown;
        EXPECT_NE(p.err.find("usage: zbk"), std::string::npos) << shown;
    }
    Proc help = zbk({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    for (const char* verb : {"init", "config", "create", "drop", "list", "user", "sql"}) {
        EXPECT_NE(help.out.find(std::string("zbk ") + verb), std::string::npos) << verb;
        Proc v = zbk({verb, "--help"});
        EXPECT_EQ(v.exit_code, 0) << verb;
        // The usage text must start the output, not merely occur in it.
        EXPECT_EQ(v.out.rfind(std::string("usage: zbk [--instance DIR] ") + verb, 0), 0u) << v.out;
        // `zbk help VERB` describes that verb alone, as `zbk VERB --help` does.
        Proc h = zbk({"help", verb});
        EXPECT_EQ(h.exit_code, 0) << verb;
        EXPECT_EQ(h.out, v.out) << verb;
    }
    // The vector type is written out because the loop has to deduce the element type, which it
    // cannot do from nested braces.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"help", "frobnicate"},
                                                std::vector<std::string>{"help", "sql", "list"}}) {
        Proc p = zbk(bad);
        EXPECT_EQ(p.exit_code, 2) << bad[1];
        EXPECT_NE(p.err.find("usage: zbk"), std::string::npos) << p.err;
    }
}

// The version of the build and the libraries the tool runs with, not those it was built with.
TEST_F(Tool, VersionNamesTheLibrariesInUse) {
    // The pattern must match the whole output: exactly two lines, with the commit as an optional
    // part.
    Proc v = zbk({"--version"});
    EXPECT_EQ(v.exit_code, 0);
    EXPECT_TRUE(
        std::regex_match(v.out, std::regex("zbk [0-9]+\\.[0-9]+\\.[0-9]+( \\(commit [^)]+\\))?\n"
                                           "SQLite [0-9.]+, libpq [0-9.]+\n")))
        << v.out;
    EXPECT_NE(v.out.find(std::string("SQLite ") + sqlite3_libversion() + ","), std::string::npos)
        << v.out;
    // The number is the major version times 10000 plus the minor, so 160003 gives 16 and the text
    // sought is "libpq 16.". Only the major version is compared.
    const int pq = PQlibVersion();
    EXPECT_NE(v.out.find("libpq " + std::to_string(pq / 10000) + "."), std::string::npos) << v.out;
    EXPECT_EQ(zbk({"--version", "extra"}).exit_code, 2);
}

// `-f -` reads the script from standard input, with the same outcome as from a file: committed
// when every statement succeeded, rolled back otherwise.
TEST_F(Tool, ScriptFromStandardInput) {
    ASSERT_EQ(zbk({"create", "SRV1", "--platform", "host"}).exit_code, 0);
    const std::string script =
        "-- from a pipe\nCREATE TABLE T (K CHAR(2) NOT NULL PRIMARY KEY);\n"
        "INSERT INTO T VALUES ('a');\nINSERT INTO T VALUES ('b');\nSELECT K FROM T ORDER BY K;\n";
    write("script.sql", script);
    Proc from_file = zbk({"sql", "SRV1", "-f", (dir() / "script.sql").string()});
    ASSERT_EQ(from_file.exit_code, 0) << from_file.err;
    // The script creates T itself, so the table has to go before the same text can run again from
    // standard input.
    ASSERT_EQ(zbk({"sql", "SRV1", "DROP TABLE T"}).exit_code, 0);
    Proc piped = zbk({"sql", "SRV1", "-f", "-"}, script);
    EXPECT_EQ(piped.exit_code, 0) << piped.err;
    EXPECT_EQ(piped.out, from_file.out);
    EXPECT_EQ(zbk({"sql", "SRV1", "--tsv", "SELECT K FROM T ORDER BY K"}).out, "a \nb \n");

    // The first insert is valid and the second repeats a key, so a missing rollback would show as
    // an extra row 'c'.
    Proc failed = zbk({"sql", "SRV1", "-f", "-"},
                      "INSERT INTO T VALUES ('c');\nINSERT INTO T VALUES ('a');\n");
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_NE(failed.err.find("statement 2"), std::string::npos) << failed.err;
    EXPECT_EQ(zbk({"sql", "SRV1", "--tsv", "SELECT K FROM T ORDER BY K"}).out, "a \nb \n")
        << "the failed script was rolled back";
    EXPECT_EQ(zbk({"sql", "SRV1", "-f", "-"}, "").exit_code, 0) << "an empty script";
}

// Under the usual umask 022 every folder of an instance the tool makes is 0700 and every file
// 0600: the user store with its verifiers, zbk.conf, the server files and records.
TEST_F(Tool, InstanceIsTheOwnersAlone) {
    // The mask belongs to the process and is inherited by the tools it starts, so it has to be set
    // before the first of them runs.
    const mode_t old_mask = umask(022);
    // A folder that does not exist yet, so that init makes it under this mask; the fixture's own
    // instance is already there.
    const fs::path inst = dir() / "private";
    auto tool = [&](const std::vector<std::string>& args, const std::string& input = "") {
        return run_tool(inst, args, input);
    };
    ASSERT_EQ(tool({"init"}).exit_code, 0);
    ASSERT_EQ(tool({"config", "user", "DBA1"}).exit_code, 0);
    if (on_postgres()) {
        // The administrator's connection is configured before the create that uses the PostgreSQL
        // engine.
        ASSERT_EQ(tool({"config", "pg_admin", pg_admin_conninfo()}).exit_code, 0);
        ASSERT_EQ(tool({"create", "PGS", "--platform", "host", "--engine", "postgresql",
                        "--conninfo", pg_server_conninfo("PGS")})
                      .exit_code,
                  0);
        EXPECT_EQ(tool({"user", "PGS", "DBA1"}, "pw1\n").exit_code, 0);
    }
    ASSERT_EQ(tool({"create", "SRV1", "--platform", "workstation"}).exit_code, 0);
    EXPECT_EQ(tool({"user", "SRV1", "DBA1"}, "pw1\n").exit_code, 0);
    EXPECT_EQ(tool({"sql", "SRV1", "CREATE TABLE T (K INTEGER)"}).exit_code, 0);
    // Folders above a new instance are the umask's to make.
    EXPECT_EQ(run_tool(dir() / "above" / "inst", {"init"}).exit_code, 0);
    umask(old_mask);
    // 0777 less the mask 022 gives 0755 for the parent folder, while the instance below it is 0700
    // whatever the mask would allow.
    EXPECT_EQ(fs::status(dir() / "above").permissions(), static_cast<fs::perms>(0755));
    EXPECT_EQ(fs::status(dir() / "above" / "inst").permissions(), static_cast<fs::perms>(0700));

    std::vector<std::string> wrong;
    auto check = [&wrong](const fs::path& p) {
        // lstat looks at the entry itself and does not follow a symbolic link. The ASSERT leaves
        // only this lambda, so the walk goes on with the next path.
        struct stat st;
        ASSERT_EQ(lstat(p.c_str(), &st), 0) << p;
        unsigned want = S_ISDIR(st.st_mode) ? 0700 : 0600;
        // The mask 07777 takes in the set-user, set-group and sticky bits too, so a stray one of
        // those also counts as wrong.
        if ((st.st_mode & 07777) != want) wrong.push_back(p.string());
    };
    // The recursive walk below yields what is inside the folder but not the folder itself.
    check(inst);
    for (const auto& e : fs::recursive_directory_iterator(inst)) check(e.path());
    // The message is built only when the check fails, that is, when the vector has a first
    // element.
    EXPECT_TRUE(wrong.empty()) << wrong.front();
    // Shows that the walk had a server file to look at and did not pass on an almost empty
    // instance.
    EXPECT_TRUE(fs::exists(inst / "servers" / "SRV1.db"));

    Proc list = tool({"list"});
    EXPECT_EQ(list.exit_code, 0);
    EXPECT_EQ(list.err, "") << "no warning for a private instance";
    if (on_postgres()) tool({"drop", "PGS"});
}

// An instance made before the runtime kept it private: `zbk list` says so on standard error and
// gives the command that mends it; once mended, it says nothing.
TEST_F(Tool, ListTellsOfAnInstanceOthersCanRead) {
    ASSERT_EQ(zbk({"create", "SRV1", "--platform", "host"}).exit_code, 0);
    // One path is opened up at a time, first the file and then the folder, and mended before the
    // next, so each warning can be tied to its own path.
    for (const fs::path& p : {instance() / "servers" / "SRV1.db", instance()}) {
        SCOPED_TRACE(p);
        // Adds read bits alone: a file at 0600 becomes 0644, a folder at 0700 becomes 0744.
        fs::permissions(p, fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
        Proc list = zbk({"list"});
        EXPECT_EQ(list.exit_code, 0);
        EXPECT_NE(list.out.find("SRV1"), std::string::npos) << list.out;
        const std::string mend = "chmod -R go-rwx " + instance().string();
        EXPECT_NE(list.err.find(p.string() + " has mode"), std::string::npos) << list.err;
        // The newline makes sure the command ends its line, so that it can be copied whole; the
        // next line runs that same text.
        ASSERT_NE(list.err.find(mend + "\n"), std::string::npos) << list.err;
        ASSERT_EQ(std::system(mend.c_str()), 0);
        EXPECT_EQ(zbk({"list"}).err, "");
    }
}

TEST_F(Tool, BadInputIsRefusedWithItsState) {
    ASSERT_EQ(zbk({"create", "SRV1", "--platform", "host"}).exit_code, 0);
    std::ofstream(instance() / "servers" / "BAD.db") << "garbage, not a database";
    // These commands are well formed but name something the tool must refuse, so they exit with 1
    // and not with the 2 of a usage error. The expected text is sought anywhere in standard error.
    struct Case {
        std::vector<std::string> args;
        const char* expect;
    } cases[] = {
        {{"create", "TOOLONGNAME", "--platform", "host"}, "SQLSTATE 42622"},
        {{"create", "9LIVES", "--platform", "host"}, "SQLSTATE 42602"},
        {{"create", "NEW1", "--platform", "mainframe"}, "unknown platform"},
        {{"create", "NEW1", "--platform", "host", "--version", "5"}, "two digits"},
        {{"sql", "NOSUCH", "SELECT 1 FROM X"}, "SQLSTATE 08001"},
        {{"sql", "BAD", "SELECT 1 FROM X"}, "file is not a database"},
        {{"user", "NOSUCH", "DBA1"}, "SQLSTATE 08001"},
        {{"config", "colour", "blue"}, "unknown key"},
        {{"config", "default_server", "a/b"}, "SQLSTATE 42602"},
    };
    for (const auto& c : cases) {
        // Every case gets a password on standard input, so that the user command is refused for
        // its server and not for an empty password.
        Proc p = zbk(c.args, "pw\n");
        EXPECT_EQ(p.exit_code, 1) << c.args[0] << " " << c.args[1];
        EXPECT_NE(p.err.find(c.expect), std::string::npos) << p.err;
    }
    // Nothing half-made by the refused creates.
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(instance() / "servers"))
        files.push_back(e.path().filename());
    // A directory is read in no particular order, so the names are sorted before they are
    // compared.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"BAD.db", "SRV1.db"}));
    // A malformed zbk.conf names its line.
    std::ofstream(instance() / "zbk.conf") << "user = DBA1\nuser: DBA2\n";
    Proc conf = zbk({"sql", "SRV1", "SELECT NAME FROM SYSQMX.SYSTABLES"});
    EXPECT_EQ(conf.exit_code, 1);
    EXPECT_NE(conf.err.find("zbk.conf line 2"), std::string::npos) << conf.err;
    EXPECT_NE(conf.err.find("58004"), std::string::npos) << conf.err;
}

TEST_F(Tool, PasswordsNeverAppearInTheClear) {
    const std::string secret = "Sup3r-Secret-Pw";
    std::string all_output;
    // Collects both output streams of every run, so that one search at the end covers them all.
    auto run = [&](const std::vector<std::string>& args, const std::string& input = "") {
        Proc p = zbk(args, input);
        all_output += p.out + p.err;
        return p.exit_code;
    };
    ASSERT_EQ(run({"create", "SRV1", "--platform", "host"}), 0);
    // The second line must not become part of the password; the login as DBA1 further down proves
    // that it did not.
    write("pw.txt", secret + "\nsecond line ignored\n");
    EXPECT_EQ(run({"user", "SRV1", "dba1", "--password-file", (dir() / "pw.txt").string()}), 0);
    EXPECT_EQ(run({"user", "SRV1", "APP2"}, secret + "\n"), 0);
    EXPECT_EQ(run({"sql", "SRV1", "--tsv", "SELECT NAME FROM SYSQMX.SYSTABLES"}), 0);
    EXPECT_EQ(run({"user", "SRV1", "APP3"}, ""), 1) << "an empty password is refused";
    EXPECT_EQ(all_output.find(secret), std::string::npos);

    std::string file = slurp(instance() / "servers" / "SRV1.db");
    EXPECT_EQ(file.find(secret), std::string::npos);
    // Shows that the search above looked in the right place: the verifiers are in this file, and
    // the password is not.
    EXPECT_NE(file.find("pbkdf2-sha256$"), std::string::npos);
    // Both users log in with it; a different salt each, so the two verifiers differ.
    EXPECT_EQ(connect("SRV1", "DBA1", secret), "00000");
    // Ends the first user's connection, so that the next connect is a login of its own as APP2.
    zbk_connect_reset(&ca);
    EXPECT_EQ(connect("SRV1", "APP2", secret), "00000");
    Rows v = admin_query("SRV1", "SELECT 1 FROM SYSQMX.SYSTABLES WHERE NAME = 'SYSTABLES'");
    EXPECT_EQ(v.size(), 1u);
}

}  // namespace
}  // namespace rt
