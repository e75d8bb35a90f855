// The cost of the runtime's basic operations on one engine: a connect (CONNECT TO with its
// password check, then CONNECT RESET), a statement (a prepared INSERT executed inside a unit of
// work), a savepoint (SAVEPOINT and RELEASE on the engine's own connection), and a catalog
// lookup by CREATOR and NAME on a server holding TABLES tables with an index each.
//   engine_costs INSTANCE_DIR sqlite|postgresql [CONNINFO_FOR_A_NEW_DATABASE [TABLES]]
// Prints one line per operation: its name and microseconds per operation.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "session/servers.h"
#include "zbk/admin.h"
#include "zbk/zbkapp.h"

namespace {

using Clock = std::chrono::steady_clock;

// Turns the time since t0 into a mean over n operations, so the loop's own overhead is part of the
// figure. With n of 1 it gives the whole elapsed time in microseconds.
double us_since(Clock::time_point t0, int n) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / n;
}

bool ok(const sqlca& ca, const char* what) {
    // The explicit length is needed because the five characters are not relied on to end in a
    // terminator. 02000, no row found, counts as success, so a caller that needs a certain result
    // has to test it itself.
    std::string st(ca.sqlstate, 5);
    if (st == "00000" || st == "02000") return true;
    std::fprintf(stderr, "%s: SQLSTATE %s %.*s\n", what, st.c_str(), ca.sqlerrml, ca.sqlerrmc);
    return false;
}

void need(const zbk::admin::Status& s, const char* what) {
    if (s.ok()) return;
    std::fprintf(stderr, "%s: %s %s\n", what, s.sqlstate.c_str(), s.message.c_str());
    std::exit(1);
}

void immediate(sqlca& ca, const std::string& text) {
    zbk_execute_immediate(&ca, text.c_str(), static_cast<int>(text.size()));
    if (!ok(ca, text.c_str())) std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: engine_costs INSTANCE sqlite|postgresql [CONNINFO [TABLES]]\n");
        return 2;
    }
    const std::string instance = argv[1];
    const std::string engine = argv[2];
    const std::string conninfo = argc > 3 ? argv[3] : "";
    const int tables = argc > 4 ? std::atoi(argv[4]) : 10000;
    setenv("ZBK_INSTANCE", instance.c_str(), 1);
    // The order matters: the instance comes before the server in it, and the server before its
    // user. The password set here has to match the one in each zbk_connect_to below.
    need(zbk::admin::init(instance), "init");
    need(zbk::admin::set_config(instance, "user", "DBA1"), "config");
    need(zbk::admin::create_server(instance, "BENCH", "host", "05", engine, conninfo), "create");
    need(zbk::admin::set_user(instance, "BENCH", "DBA1", "bench-pw"), "user");
    sqlca ca{};

    const int connects = 200;
    auto t0 = Clock::now();
    for (int i = 0; i < connects; ++i) {
        zbk_connect_to(&ca, "BENCH", "DBA1", "bench-pw");
        if (!ok(ca, "connect")) return 1;
        zbk_connect_reset(&ca);
    }
    std::printf("connect\t%.1f\n", us_since(t0, connects));

    zbk_connect_to(&ca, "BENCH", "DBA1", "bench-pw");
    if (!ok(ca, "connect")) return 1;
    immediate(ca, "CREATE TABLE T (K INTEGER NOT NULL, V CHAR(18))");
    zbk_commit(&ca);
    const char* insert = "INSERT INTO T (K, V) VALUES (?, 'value')";
    zbk_prepare(&ca, 1, insert, static_cast<int>(std::strlen(insert)));
    if (!ok(ca, "prepare")) return 1;
    const int statements = 5000;
    int32_t k = 0;
    // The value holds the address of k, so the loop counter itself is the parameter: each pass
    // inserts the next key, 0 to 4999, with no rebinding.
    zbk_value in{ZBK_INTEGER, 4, &k, nullptr};
    t0 = Clock::now();
    for (k = 0; k < statements; ++k) {
        zbk_execute(&ca, 1, &in, 1);
        if (!ok(ca, "execute")) return 1;
    }
    std::printf("statement\t%.1f\n", us_since(t0, statements));
    // The commit comes after the figure is printed, so the statement cost leaves it out.
    zbk_commit(&ca);

    zbk_connect_reset(&ca);

    // A savepoint and its release on the engine's connection, inside a unit of work: the guard
    // every statement gets on PostgreSQL.
    {
        zbk::engine::Registers regs{"BENCH", "DBA1", "DBA1", 0};
        std::unique_ptr<zbk::engine::Connection> conn;
        zbk::ServerInfo info;
        zbk::engine::Error err;
        // begin is reached only when open succeeded. Both engines need the unit of work:
        // PostgreSQL refuses SAVEPOINT outside a transaction, and in SQLite the release of an
        // outermost savepoint would commit.
        if (!zbk::servers::open(instance, "BENCH", &regs, conn, info).ok() || !conn->begin(err))
            return 1;
        const int savepoints = 5000;
        t0 = Clock::now();
        for (int i = 0; i < savepoints; ++i)
            if (!conn->exec("SAVEPOINT zbk_bench", err) ||
                !conn->exec("RELEASE SAVEPOINT zbk_bench", err))
                return 1;
        std::printf("savepoint\t%.1f\n", us_since(t0, savepoints));
        conn->rollback();
    }

    std::vector<std::string> ddl;
    for (int i = 0; i < tables; ++i) {
        ddl.push_back("CREATE TABLE APP.T" + std::to_string(i) +
                      " (K CHAR(18) NOT NULL, V INTEGER)");
        ddl.push_back("CREATE INDEX APP.X" + std::to_string(i) + " ON APP.T" + std::to_string(i) +
                      " (K)");
    }
    t0 = Clock::now();
    // Each table adds two statements and the batch size is even, so a table and its index stay in
    // the same batch. The default 10000 tables make 20000 statements in ten batches; std::min cuts
    // a shorter last one, as with 1500 tables: 2000 statements, then 1000.
    for (size_t from = 0; from < ddl.size(); from += 2000) {
        std::vector<std::string> part(ddl.begin() + static_cast<long>(from),
                                      ddl.begin() +
                                          static_cast<long>(std::min(from + 2000, ddl.size())));
        need(zbk::admin::run_sql(instance, "BENCH", "", part, nullptr), "ddl");
    }
    // Unlike the other figures this one is a total: n of 1 keeps the whole time, and 1e6 turns it
    // into seconds.
    std::printf("create %d tables with an index (s)\t%.1f\n", tables, us_since(t0, 1) / 1e6);

    zbk_connect_to(&ca, "BENCH", "DBA1", "bench-pw");
    if (!ok(ca, "connect")) return 1;
    const char* lookup = "SELECT COUNT(*) FROM SYSQMX.SYSTABLES WHERE CREATOR = ? AND NAME = ?";
    zbk_prepare(&ca, 2, lookup, static_cast<int>(std::strlen(lookup)));
    if (!ok(ca, "prepare lookup")) return 1;
    char creator[19] = "APP", name[19] = "";
    int32_t count = 0;
    zbk_value args[2] = {{ZBK_CHAR, 19, creator, nullptr}, {ZBK_CHAR, 19, name, nullptr}};
    zbk_value out{ZBK_INTEGER, 4, &count, nullptr};
    const int lookups = 2000;
    t0 = Clock::now();
    for (int i = 0; i < lookups; ++i) {
        // The factor spreads the lookups instead of walking the tables in creation order: with
        // 10000 tables the first passes ask for T0, T7919, T5838 and T3757. args holds the address
        // of name, so rewriting the buffer is enough to change the parameter.
        std::snprintf(name, sizeof name, "T%d", (i * 7919) % tables);
        zbk_open(&ca, 2, args, 2);
        zbk_fetch(&ca, 2, &out, 1);
        // COUNT(*) returns a row even when nothing matches, so ok alone would not notice a missing
        // table.
        if (!ok(ca, "lookup") || count != 1) {
            std::fprintf(stderr, "lookup of %s found %d\n", name, count);
            return 1;
        }
        zbk_close(&ca, 2);
    }
    std::printf("catalog lookup at %d tables\t%.1f\n", tables, us_since(t0, lookups));
    zbk_commit(&ca);
    zbk_connect_reset(&ca);
    need(zbk::admin::drop_server(instance, "BENCH"), "drop");
    return 0;
}
