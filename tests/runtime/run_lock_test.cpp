// The instance's run lock: one holder at a time, a second taker refused at once with the holder
// named, connections and the admin tool not blocked, and no stale lock after the holder dies.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "fixture.h"

namespace rt {
namespace {

class RunLock : public Runtime {
protected:
    void SetUp() override {
        Runtime::SetUp();
        make_server("SRV1");
        admin_sql("SRV1", "CREATE TABLE T (K CHAR(4));");
    }
    void TearDown() override {
        if (holder_ > 0) {
            kill(holder_, SIGKILL);
            waitpid(holder_, nullptr, 0);
        }
        Runtime::TearDown();
    }
    // A child process that takes the lock and then waits to be killed; returns when it holds it.
    void start_holder() {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::fflush(nullptr);
        holder_ = fork();
        ASSERT_GE(holder_, 0);
        if (holder_ == 0) {
            sqlca c{};
            zbk_take_run_lock(&c, "rzvmig MIGRATE");
            char ok = std::string(c.sqlstate, 5) == "00000" ? 'y' : 'n';
            if (write(fds[1], &ok, 1) != 1) _exit(3);
            for (;;) pause();
        }
        close(fds[1]);
        char ok = 0;
        ASSERT_EQ(read(fds[0], &ok, 1), 1);
        close(fds[0]);
        ASSERT_EQ(ok, 'y');
    }
    pid_t holder_ = -1;
};

TEST_F(RunLock, ASecondTakerIsRefusedAtOnceUntilTheHolderDies) {
    start_holder();
    auto began = std::chrono::steady_clock::now();
    zbk_take_run_lock(&ca, "rzvmig FALLBACK");
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(150));
    EXPECT_EQ(state(ca), "57033");
    EXPECT_EQ(ca.sqlcode, -913);
    ASSERT_EQ(tokens(ca).size(), 1u);
    EXPECT_EQ(tokens(ca)[0].rfind("rzvmig MIGRATE, process " + std::to_string(holder_) + ", since ",
                                  0),
              0u)
        << tokens(ca)[0];

    // Neither connections nor the admin tool take the lock or wait for it.
    ASSERT_EQ(connect("SRV1"), "00000");
    EXPECT_EQ(immediate("INSERT INTO T (K) VALUES ('a')"), "00000");
    EXPECT_EQ(commit(), "00000");
    Proc p = run_tool(instance(),
                      {"sql", "SRV1", "--user", "DBA1", "INSERT INTO T (K) VALUES ('b')"});
    EXPECT_EQ(p.exit_code, 0) << p.err;
    EXPECT_EQ(admin_query("SRV1", "SELECT K FROM T").size(), 2u);

    // A holder that is killed leaves no lock behind; the lock, once held, is held again at once.
    kill(holder_, SIGKILL);
    waitpid(holder_, nullptr, 0);
    holder_ = -1;
    zbk_take_run_lock(&ca, "rzvmig FALLBACK");
    EXPECT_EQ(state(ca), "00000");
    zbk_take_run_lock(&ca, "rzvmig FALLBACK");
    EXPECT_EQ(state(ca), "00000");
}

TEST_F(RunLock, AMissingInstanceIsNamed) {
    std::string missing = (instance().parent_path() / "nowhere").string();
    setenv("ZBK_INSTANCE", missing.c_str(), 1);
    zbk_take_run_lock(&ca, "rzvmig MIGRATE");
    setenv("ZBK_INSTANCE", instance().c_str(), 1);
    EXPECT_EQ(state(ca), "08001");
    EXPECT_EQ(tokens(ca), (std::vector<std::string>{"INSTANCE NOT FOUND", missing}));
}

}  // namespace
}  // namespace rt
