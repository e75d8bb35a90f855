// Fault injection: OP#K=STATE and OP~WORD=STATE rules, `any`, the announcement on standard
// error, an injected failure leaving everything as it was, and the test-only KILL state.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/faults.h"
#include "fixture.h"

namespace rt {
namespace {

class Faults : public Runtime {
protected:
    void SetUp() override {
        Runtime::SetUp();
        make_server("SRV1");
        admin_sql("SRV1", "CREATE TABLE T (K CHAR(4));");
    }
    void use(const char* rules) {
        setenv("ZBK_FAULTS", rules, 1);
        zbk::faults::reload();
    }
};

TEST_F(Faults, NthOperationOfAKindFails) {
    use("commit#2=40001");
    ASSERT_EQ(connect("SRV1"), "00000");
    EXPECT_EQ(immediate("INSERT INTO T (K) VALUES ('a')"), "00000");
    EXPECT_EQ(commit(), "00000");
    EXPECT_EQ(immediate("INSERT INTO T (K) VALUES ('b')"), "00000");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(commit(), "40001");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ca.sqlcode, -911);
    EXPECT_EQ(err.rfind("zbk: fault injected: commit#2=40001", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    // Nothing of the COMMIT happened: the work is still open, and the next commit takes it.
    EXPECT_EQ(connect("SRV1"), "0A001");
    EXPECT_EQ(commit(), "00000");
    EXPECT_EQ(admin_query("SRV1", "SELECT K FROM T").size(), 2u);
}

TEST_F(Faults, WordRuleMatchesStatementTextOfTheSlot) {
    use("prepare~QMXSNAP_UOW=42704,fetch~FROM T=58004");
    ASSERT_EQ(connect("SRV1"), "00000");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(prepare(1, "SELECT * FROM RZV.QMXSNAP_UOW"), "42704");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("zbk: fault injected: prepare~QMXSNAP_UOW=42704"), std::string::npos) << err;
    EXPECT_EQ(prepare(2, "SELECT K FROM T"), "00000");
    EXPECT_EQ(open(2), "00000");
    char k[5];
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(fetch(2, {char_value(k, sizeof k)}), "58004");
    ::testing::internal::GetCapturedStderr();
}

TEST_F(Faults, AnyCountsEveryOperationButRollbackAndTheResetsCommitAsCommit) {
    // connect(1) immediate(2) rollback(-) reset: commit(3) reset without connection(-)
    // connect(4) prepare(5); commit#2 is the commit of the second CONNECT RESET.
    use("any#5=58004,commit#2=40001");
    ASSERT_EQ(connect("SRV1"), "00000");
    EXPECT_EQ(immediate("INSERT INTO T (K) VALUES ('a')"), "00000");
    EXPECT_EQ(rollback(), "00000");
    zbk_connect_reset(&ca);
    EXPECT_EQ(state(ca), "00000");
    zbk_connect_reset(&ca);
    EXPECT_EQ(connect("SRV1"), "00000");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(prepare(1, "SELECT K FROM T"), "58004");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("any#5=58004 on prepare"), std::string::npos) << err;
    EXPECT_EQ(immediate("INSERT INTO T (K) VALUES ('b')"), "00000");
    ::testing::internal::CaptureStderr();
    zbk_connect_reset(&ca);
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(state(ca), "40001");
    EXPECT_EQ(ca.sqlcode, -911);
    EXPECT_NE(err.find("commit#2=40001 on commit #2: CONNECT RESET"), std::string::npos) << err;
    // Nothing of the commit happened; the work was rolled back and the connection ended.
    EXPECT_EQ(prepare(1, "SELECT K FROM T"), "08003");
    EXPECT_TRUE(admin_query("SRV1", "SELECT K FROM T").empty());
}

TEST_F(Faults, ConnectCanBeFailed) {
    use("connect~SRV1=08001");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(connect("SRV1"), "08001");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("pw1"), std::string::npos) << "no password in the announcement";
    EXPECT_EQ(prepare(1, "SELECT K FROM T"), "08003");
}

// KILL raises SIGKILL before the counted operation runs: the process dies with its unit of work
// open, and the server file is found at its last commit: that commit is still in the log beside
// the file (nobody wrote it back), the open work never reached the log.
TEST_F(Faults, KillStopsTheProcessBeforeTheOperationAndLeavesTheLastCommit) {
    std::string err_file = (instance() / "child.err").string();
    std::fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int fd = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) dup2(fd, 2);
        // connect(1) insert(2) commit(3) insert(4) update(5) commit(6): killed before #6.
        setenv("ZBK_FAULTS", "any#6=KILL", 1);
        zbk::faults::reload();
        bool ok = connect("SRV1") == "00000" &&
                  immediate("INSERT INTO T (K) VALUES ('a')") == "00000" && commit() == "00000" &&
                  immediate("INSERT INTO T (K) VALUES ('b')") == "00000" &&
                  immediate("UPDATE T SET K = 'z'") == "00000";
        commit();
        _exit(ok ? 0 : 3);  // reached only when the kill did not happen
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    std::ifstream in(err_file);
    std::stringstream err;
    err << in.rdbuf();
    EXPECT_EQ(err.str().rfind("zbk: fault injected: any#6=KILL on commit #2", 0), 0u) << err.str();
    // The dead process's last commit is still in the server's log until the next open.
    if (!on_postgres()) {
        EXPECT_TRUE(std::filesystem::exists(instance() / "servers" / "SRV1.db-wal"));
    }
    EXPECT_EQ(admin_query("SRV1", "SELECT K FROM T"), (Rows{{"a   "}}));
}

}  // namespace
}  // namespace rt
