// The catalog of tables of a SQLite server against the file's own view, over random sequences of
// what changes a schema: definitions of the connection (some refused, views it cannot read and
// takes back), rollbacks of units of work, definitions and rolled-back transactions of another
// connection, a new connection. After each step (one of those or a few in a row) every look-up, in
// a random order, is compared with the same look-up through a copy of the file's own view read on
// the same connection, so that work not yet committed counts on both sides.
//
// The sequence is fixed for `make test`; ZBK_CATALOG_SEED and ZBK_CATALOG_STEPS run others, or
// longer ones, by hand. A difference stops the case and prints the seed and every step so far.
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fixture.h"
#include "sqlite/sqlite_value_check.h"

namespace rt {
namespace {

struct Platform {
    const char* platform;
    const char* view;   // the catalog view of tables
    const char* owner;  // its owner column
    const char* columns;
    int count;  // of columns
};

const Platform kHost{"host", "SYSQMX.SYSTABLES", "CREATOR", "CREATOR, NAME, TYPE, DATACAPTURE", 4};
const Platform kMidrange{"midrange", "MRSYS.SYSTABLES", "DBNAME", "DBNAME, NAME, TYPE", 3};

struct Mode {
    const Platform* p;
    bool rehearsal;  // one transaction for the whole run, units of work are savepoints in it
    const char* label;
};

const Mode kModes[] = {
    {&kHost, false, "HostUnitsOfWork"},
    {&kHost, true, "HostRehearsal"},
    {&kMidrange, false, "MidrangeUnitsOfWork"},
    {&kMidrange, true, "MidrangeRehearsal"},
};

void PrintTo(const Mode& m, std::ostream* os) { *os << m.label; }

// The copy of the file's own view, under a name the connection does not answer from its index.
constexpr const char* kCopy = "CMP.SYSTABLES";

uint64_t env_number(const char* name, uint64_t fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    return std::strtoull(v, nullptr, 10);
}

// Runs `sql` on a connection of its own (another program), one statement after the other;
// failures are part of the sequence and are not checked.
void other_program(const std::filesystem::path& file, const std::vector<std::string>& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(zbk::engine::register_value_check(db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    for (const std::string& s : sql) sqlite3_exec(db, s.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Makes kCopy from the text of the file's own view.
void copy_own_view(const std::filesystem::path& file, const char* view) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE name = ?", -1, &st,
                                 nullptr),
              SQLITE_OK);
    sqlite3_bind_text(st, 1, view, -1, SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    std::string sql = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    std::string head = std::string("CREATE VIEW \"") + view + "\"";
    ASSERT_EQ(sql.compare(0, head.size(), head), 0) << sql;
    sql.replace(0, head.size(), std::string("CREATE VIEW \"") + kCopy + "\"");
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// What the steps pick from: owners and names of this connection's definitions, and the names
// another program gives its objects (blanks, case, '.', pattern characters, no owner).
const char* const kOwners[] = {"APP", "OTH"};
const char* const kTables[] = {"T1", "T2", "T3"};
const char* const kViews[] = {"V1", "V2"};
const char* const kOtherNames[] = {
    "APP.T1",    "APP.T2", "APP.V1",  "OTH.T3",   "APP.T1  ", "APP .T2", "app.t1",
    "APP.T*[5?", "APP.T*", "APP.X.Y", "OTH.V2  ", "plain",    ".T1",
};

// Every look-up: equality on owner and name (with blanks and case), on the owner alone or the
// name alone, alternatives, patterns, a value of another type, and none.
std::vector<std::string> look_ups(const char* owner) {
    const std::string o = owner;
    std::vector<std::string> out;
    for (const char* c : {"APP", "OTH", "app", "APP     "})
        for (const char* n :
             {"T1", "T2", "T3", "V1", "V2", "t1", "T1      ", "T*[5?", "T*", "X.Y", "T9"})
            out.push_back(o + " = '" + c + "' AND NAME = '" + n + "'");
    for (const char* c : {"APP", "OTH", "app", "APP ", "CMP", "X"})
        out.push_back(o + " = '" + c + "'");
    out.push_back(o + " = 'APP' AND NAME = 'T1' OR " + o + " = 'APP' AND NAME = 'T2'");
    out.push_back(o + " = 'APP' AND (NAME = 'T1' OR NAME = 'V1' OR NAME = 'T3')");
    std::string any;  // every object the connection defines, each one looked up on its own
    for (const char* c : kOwners)
        for (const char* n : {"T1", "T2", "T3", "V1", "V2"})
            any += std::string(any.empty() ? "" : " OR ") + o + " = '" + c + "' AND NAME = '" + n +
                   "'";
    out.push_back(any);
    out.push_back("(" + o + " = 'APP' OR " + o + " = 'OTH') AND NAME = 'T2'");
    out.push_back(o + " IN ('APP', 'OTH') AND NAME = 'T1'");
    out.push_back(o + " = 'APP' AND NAME IN ('T1', 'T2', 'V2')");
    out.push_back(o + " = 'APP' AND NAME LIKE 'T%'");
    out.push_back("NAME = 'T1'");
    out.push_back("NAME = 'V2'");
    out.push_back(o + " = 1");
    out.push_back("1 = 1");
    return out;
}

class CatalogDifferential : public Runtime, public ::testing::WithParamInterface<Mode> {
protected:
    std::mt19937_64 rng_;

    size_t pick(size_t n) { return static_cast<size_t>(rng_() % n); }
    template <typename T, size_t N>
    const T& pick(const T (&a)[N]) {
        return a[pick(N)];
    }
    bool chance(int percent) { return pick(100) < static_cast<size_t>(percent); }

    std::string object(const char* const* names, size_t n) {
        return std::string(pick(kOwners)) + "." + names[pick(n)];
    }
    std::string table() { return object(kTables, std::size(kTables)); }
    std::string view() { return object(kViews, std::size(kViews)); }

    // A definition of this connection, as the utility writes them.
    std::string definition() {
        switch (pick(9)) {
            case 0:
            case 1:
                return "CREATE TABLE " + table() + " (K CHAR(4)" +
                       (chance(30) ? " NOT NULL PRIMARY KEY" : "") + ")" +
                       (chance(50) ? " DATA CAPTURE CHANGES" : "");
            case 2:  // readable when the table exists
                return "CREATE VIEW " + view() + " (K) AS SELECT K FROM " + table();
            case 3:  // never readable: a column the table does not have
                return "CREATE VIEW " + view() + " (K) AS SELECT NOPE FROM " + table();
            case 4: return "DROP TABLE " + table();
            case 5: return "DROP VIEW " + view();
            case 6: return "DROP TABLE " + view();  // refused: a view
            case 7:
                return "CREATE INDEX " + std::string(pick(kOwners)) + ".IX ON " + table() + " (K)";
            default: return "ALTER TABLE " + table() + " ADD COLUMN N INTEGER";
        }
    }

    // Definitions of another program, in one transaction of its own or one each.
    std::vector<std::string> others() {
        std::vector<std::string> sql;
        size_t n = 1 + pick(3);
        for (size_t i = 0; i < n; ++i) {
            std::string name = std::string("\"") + pick(kOtherNames) + "\"";
            switch (pick(5)) {
                case 0: sql.push_back("CREATE TABLE " + name + " (K)"); break;
                case 1: sql.push_back("CREATE TABLE " + name + " (K /*zbk:datacapture*/)"); break;
                case 2: sql.push_back("CREATE VIEW " + name + " AS SELECT 1 AS K"); break;
                case 3: sql.push_back("DROP TABLE IF EXISTS " + name); break;
                default: sql.push_back("DROP VIEW IF EXISTS " + name); break;
            }
        }
        switch (pick(3)) {
            case 0:
                sql.insert(sql.begin(), "BEGIN");
                sql.push_back("COMMIT");
                break;
            case 1:
                sql.insert(sql.begin(), "BEGIN");
                sql.push_back("ROLLBACK");
                break;
            default: break;
        }
        return sql;
    }

    // Runs one random action and says what it was.
    std::string action(const std::filesystem::path& file) {
        const bool rehearsal = GetParam().rehearsal;
        size_t what = pick(100);
        if (what < 45) {
            std::string sql = definition();
            return sql + " -> " + immediate(sql);
        }
        if (what < 55) {
            // A statement kept and run again after other definitions.
            if (chance(50)) {
                std::string sql = definition();
                return "PREPARE 7 " + sql + " -> " + prepare(7, sql);
            }
            return "EXECUTE 7 -> " + execute(7);
        }
        if (what < 65) return "COMMIT -> " + commit();
        if (what < 77) return "ROLLBACK -> " + rollback();
        if (what < 93 && !rehearsal) {
            // Another program writes between two units of work of this connection.
            std::string end = chance(50) ? "COMMIT -> " + commit() : "ROLLBACK -> " + rollback();
            std::vector<std::string> sql = others();
            other_program(file, sql);
            std::string out = end + "; another program:";
            for (const std::string& s : sql) out += " " + s + ";";
            return out;
        }
        std::string out = "COMMIT -> " + commit() + "; CONNECT RESET";
        zbk_connect_reset(&ca);
        return out + " -> " + state(ca) + "; CONNECT -> " + connect("SRV1");
    }
};

TEST_P(CatalogDifferential, EveryLookUpAnswersAsTheFilesOwnView) {
    RT_SQLITE_ONLY();
    const Mode& m = GetParam();
    const uint64_t seed = env_number("ZBK_CATALOG_SEED", 20261219);
    const uint64_t steps = env_number("ZBK_CATALOG_STEPS", 150);
    rng_.seed(seed);
    make_server("SRV1", m.p->platform);
    const auto file = instance() / "servers" / "SRV1.db";
    copy_own_view(file, m.p->view);
    if (m.rehearsal) {
        zbk_rehearse_begin(&ca);
        ASSERT_EQ(state(ca), "00000");
    }
    ASSERT_EQ(connect("SRV1"), "00000");

    std::vector<std::string> lookups = look_ups(m.p->owner);
    std::vector<std::string> done;
    auto history = [&] {
        std::ostringstream os;
        os << "seed " << seed << " (ZBK_CATALOG_SEED), " << m.label << ", steps:";
        for (size_t i = 0; i < done.size(); ++i) os << "\n  " << i + 1 << ". " << done[i];
        return os.str();
    };
    bool differs = false;
    for (uint64_t i = 0; i < steps && !differs; ++i) {
        // Mostly one action, sometimes a few in a row with no look-up between them (a rollback
        // and a definition after it, another program's definitions and one of this connection).
        std::string step = action(file);
        for (size_t n = chance(60) ? 0 : 1 + pick(3); n > 0; --n) step += " | " + action(file);
        done.push_back(step);
        std::shuffle(lookups.begin(), lookups.end(), rng_);
        for (const std::string& where : lookups) {
            std::string head = std::string("SELECT ") + m.p->columns + " FROM ";
            Rows mine = query(head + m.p->view + " WHERE " + where, m.p->count);
            Rows own = query(head + kCopy + " WHERE " + where, m.p->count);
            // Without ORDER BY the order of the rows is the plan's, which may differ.
            std::sort(mine.begin(), mine.end());
            std::sort(own.begin(), own.end());
            if (mine != own || HasFailure()) {
                std::ostringstream os;
                os << "look-up WHERE " << where << "\n  index:";
                for (const auto& r : mine) os << " [" << ::testing::PrintToString(r) << "]";
                os << "\n  file: ";
                for (const auto& r : own) os << " [" << ::testing::PrintToString(r) << "]";
                ADD_FAILURE() << os.str() << "\n" << history();
                differs = true;
                break;
            }
        }
    }
    if (m.rehearsal) {
        zbk_rehearse_end(&ca, nullptr);
        EXPECT_EQ(state(ca), "00000") << history();
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, CatalogDifferential, ::testing::ValuesIn(kModes),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace rt
