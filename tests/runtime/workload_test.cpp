// The utility's statement workload (tests/sql/workload.h) through the embedded-SQL interface on
// a real server of each engine: every statement the utility sends prepares and runs with its
// host values, queries return the rows they must, an object the utility tests for first is
// 42704 inside the open unit of work, and the end states hold the rows MIGRATE, CLEANUP and
// FALLBACK leave.
#include <cstring>

#include "../sql/test_db.h"
#include "../sql/workload.h"
#include "fixture.h"

namespace rt {
namespace {

using sqltest::WorkItem;

// Host values for the values() notation: 'text', an integer, a decimal (as text), N, x0A0B.
struct HostValues {
    std::vector<std::vector<char>> bufs;
    std::vector<int32_t> ints;
    std::vector<int16_t> inds;
    std::vector<zbk_value> values;

    explicit HostValues(const std::vector<std::string>& spec) {
        bufs.reserve(spec.size());
        ints.reserve(spec.size());
        inds.reserve(spec.size());
        for (const std::string& p : spec) {
            inds.push_back(p == "N" ? -1 : 0);
            int16_t* ind = &inds.back();
            if (!p.empty() && p[0] == 'x') {
                std::vector<char> b(2);
                for (size_t k = 1; k + 1 < p.size(); k += 2)
                    b.push_back(static_cast<char>(std::stoi(p.substr(k, 2), nullptr, 16)));
                int16_t len = static_cast<int16_t>(b.size() - 2);
                std::memcpy(b.data(), &len, sizeof len);
                bufs.push_back(b);
                values.push_back(zbk_value{ZBK_LBYTES, len, bufs.back().data(), ind});
            } else if (p == "N" || p[0] == '\'' || p.find('.') != std::string::npos) {
                std::string text = p == "N" ? "" : p[0] == '\'' ? p.substr(1, p.size() - 2) : p;
                std::vector<char> b(text.begin(), text.end());
                b.push_back('\0');
                bufs.push_back(b);
                values.push_back(char_value(bufs.back().data(), static_cast<int>(b.size()), ind));
            } else {
                ints.push_back(std::stoi(p));
                values.push_back(int_value(&ints.back(), ind));
            }
        }
    }
};

class ServerWorkload : public Runtime {
protected:
    void SetUp() override {
        Runtime::SetUp();
        make_server("SRV1", "host");
        ASSERT_TRUE(zbk::admin::set_user(instance(), "SRV1", "ME", "pw2").ok());
        ASSERT_EQ(connect("SRV1", "ME", "pw2"), "00000");
    }

    void run_all(const std::vector<WorkItem>& items, const char* phase) {
        for (const WorkItem& w : items) {
            SCOPED_TRACE(std::string(phase) + ": " + w.text);
            // The workload holds the statements of every platform; this server is a host.
            if (w.text.find("MRSYS.") != std::string::npos) continue;
            HostValues in(sqltest::values(w.params));
            std::string st = prepare(1, w.text);
            if (w.rows == -2) {
                EXPECT_EQ(st, "42704");
                continue;
            }
            ASSERT_EQ(st, "00000") << std::string(ca.sqlerrmc, static_cast<size_t>(ca.sqlerrml));
            bool query = w.text.find_first_not_of(" ") == w.text.find("SELECT");
            if (!query) {
                st = execute(1, in.values);
                EXPECT_TRUE(st == "00000" || st == "02000")
                    << st << " " << std::string(ca.sqlerrmc, static_cast<size_t>(ca.sqlerrml));
                continue;
            }
            ASSERT_EQ(open(1, in.values), "00000")
                << std::string(ca.sqlerrmc, static_cast<size_t>(ca.sqlerrml));
            int rows = 0;
            while (fetch(1, {}) == "00000") ++rows;
            EXPECT_EQ(state(ca), "02000");
            close(1);
            if (w.rows >= 0) {
                EXPECT_EQ(rows, w.rows);
            }
        }
        ASSERT_EQ(commit(), "00000");
    }
};

TEST_F(ServerWorkload, MigrateThenCleanup) {
    run_all(sqltest::fixture(), "fixture");
    run_all(sqltest::migrate_run(), "migrate");
    run_all(sqltest::cleanup_run(), "cleanup");
    EXPECT_EQ(query("SELECT NAME FROM SYSQMX.SYSTABLES WHERE CREATOR = 'RZV' AND "
                    "NAME LIKE 'QMXSNAP_CD%'",
                    1),
              Rows{});
}

TEST_F(ServerWorkload, MigrateThenFallback) {
    run_all(sqltest::fixture(), "fixture");
    run_all(sqltest::migrate_run(), "migrate");
    run_all(sqltest::fallback_run(), "fallback");
    EXPECT_EQ(query("SELECT QMXSNAP_LOGMARKER FROM OWNER.PC1", 1),
              (Rows{{"2024-03-03-03.03.03.000003"}}));
    EXPECT_EQ(query("SELECT COUNT(*) FROM RZV.QMXSNAP_CD_CNTL", 1), (Rows{{"2"}}));
    EXPECT_EQ(query("SELECT DATACAPTURE FROM SYSQMX.SYSTABLES WHERE CREATOR = 'lcown'", 1),
              (Rows{{"Y"}}));
}

}  // namespace
}  // namespace rt
