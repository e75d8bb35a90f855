// Every row of the SQLSTATE table, each provoked through the embedded-SQL interface on a real
// server: the state, the SQLCODE and, where the state names something, the SQLERRMC token.
#include <sqlite3.h>

#include <fstream>
#include <functional>

#include "fixture.h"

namespace rt {
namespace {

// One row of the table, and so one test. The test builds a new server, loads kSchema, connects and
// runs the action, then compares the sqlca with state, code and token. An action ignores what its
// calls return, so the sqlca left by the last of them is what counts: the earlier calls are only
// there to set the scene.
struct StateCase {
    const char* name;
    const char* state;
    int code;
    std::function<void(Runtime&)> action;
    const char* token = nullptr;  // expected in SQLERRMC, when given
};

// The rows of the table lean on these limits: 'toolong' has seven characters for VARCHAR(6), 40000
// is above the SMALLINT maximum of 32767, and the one row gives no TS, so that column is null. K
// is padded to four characters, which is why inserting 'a  ' collides with 'a'.
const char* const kSchema =
    "CREATE TABLE T (K CHAR(4) NOT NULL PRIMARY KEY, V VARCHAR(6), N SMALLINT, TS TIMESTAMP);"
    "CREATE VIEW TV (K, V) AS SELECT K, V FROM T;"
    "INSERT INTO T (K, V, N) VALUES ('a', 'x', 1);";

void cut_fetch(Runtime& t) {
    // Room for two characters and the terminator, while K comes back as four ('a' and three
    // blanks). The value is cut, which is a warning: the state is 01004 but the SQLCODE stays 0.
    char buf[3];
    t.prepare(1, "SELECT K FROM T");
    t.open(1);
    t.fetch(1, {char_value(buf, sizeof buf)});
}

void null_fetch(Runtime& t) {
    // Long enough for a timestamp, so the null and not the length decides the outcome; the host
    // variable is passed without an indicator.
    char buf[30];
    t.prepare(1, "SELECT TS FROM T");
    t.open(1);
    t.fetch(1, {char_value(buf, sizeof buf)});
}

void locked_insert(Runtime& t) {
    // Held in a named variable so that it lives until the function returns; a temporary would be
    // gone before the INSERT runs.
    auto lock = hold_lock(t.instance(), "SRV1", "DBA1.T");
    t.immediate("INSERT INTO T (K) VALUES ('b')");
}

// A lock met by CONNECT TO: another program holds the server file in exclusive locking mode, so
// that it cannot even be read (in the write-ahead log a plain write lock lets readers in).
void locked_connect(Runtime& t) {
    // Ends the connection the test body made, so that it does not stand in the way of the
    // exclusive lock and the connect below starts afresh.
    zbk_connect_reset(&t.ca);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((t.instance() / "servers" / "SRV1.db").c_str(), &db), SQLITE_OK);
    // Has to come before BEGIN EXCLUSIVE, because the mode governs the locks that transaction
    // takes.
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    t.connect("SRV1");
    // Released only after the connect has met the lock. These direct SQLite calls do not touch
    // t.ca, so the outcome of the connect is still there for the test to read.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void corrupt_server(Runtime& t) {
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the connect opens the file.
    std::ofstream(t.instance() / "servers" / "BAD.db") << "this is not a database file at all";
    zbk_connect_reset(&t.ca);
    t.connect("BAD");
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores. Several rows share a state and differ in SQLCODE: 08001 is -1013 for an unknown
// server and -30082 for a wrong password.
const StateCase kCases[] = {
    {"success", "00000", 0, [](Runtime& t) { t.prepare(1, "SELECT K FROM T"); }},
    {"cut_string", "01004", 0, cut_fetch},
    {"no_row", "02000", 100, [](Runtime& t) { t.immediate("DELETE FROM T WHERE K = 'zz'"); }},
    {"value_count", "07001", -313,
     [](Runtime& t) {
         t.prepare(1, "INSERT INTO T (K) VALUES (?)");
         t.execute(1);
     }},
    {"execute_select", "07003", -518,
     [](Runtime& t) {
         t.prepare(1, "SELECT K FROM T");
         t.execute(1);
     }},
    {"unknown_server", "08001", -1013, [](Runtime& t) { t.connect("NOSUCH"); }, "NOSUCH"},
    {"bad_password", "08001", -30082, [](Runtime& t) { t.connect("SRV1", "DBA1", "wrong"); }, "24"},
    {"no_connection", "08003", -1024,
     [](Runtime& t) {
         zbk_connect_reset(&t.ca);
         t.prepare(1, "SELECT K FROM T");
     }},
    {"connect_with_work", "0A001", -752,
     [](Runtime& t) {
         // Left uncommitted on purpose: the pending insert is what makes the next connect fail.
         t.immediate("INSERT INTO T (K) VALUES ('b')");
         t.connect("SRV1");
     }},
    {"string_too_long", "22001", -433,
     [](Runtime& t) { t.immediate("INSERT INTO T (K, V) VALUES ('b', 'toolong')"); }},
    {"null_without_indicator", "22002", -305, null_fetch},
    {"number_out_of_range", "22003", -406,
     [](Runtime& t) { t.immediate("INSERT INTO T (K, N) VALUES ('b', 40000)"); }},
    {"malformed_timestamp", "22007", -180,
     [](Runtime& t) { t.immediate("INSERT INTO T (K, TS) VALUES ('b', '2024-13-01 xx')"); }},
    {"null_into_not_null", "23502", -407,
     [](Runtime& t) { t.immediate("INSERT INTO T (K) VALUES (NULL)"); }},
    {"duplicate_key", "23505", -803,
     [](Runtime& t) { t.immediate("INSERT INTO T (K) VALUES ('a  ')"); }},
    {"cursor_not_open", "24501", -501,
     [](Runtime& t) {
         char buf[5];
         // Prepared but not opened, so the slot is filled and the fetch fails for want of a
         // cursor, not of a statement.
         t.prepare(1, "SELECT K FROM T");
         t.fetch(1, {char_value(buf, sizeof buf)});
     }},
    {"cursor_open", "24502", -502,
     [](Runtime& t) {
         t.prepare(1, "SELECT K FROM T");
         t.open(1);
         t.open(1);
     }},
    {"empty_slot", "26501", -514, [](Runtime& t) { t.execute(5); }},
    {"trailing_text", "42601", -104,
     [](Runtime& t) { t.immediate("DELETE FROM T WHERE K = 'a' ; DELETE FROM T"); }},
    {"undefined_column", "42703", -206, [](Runtime& t) { t.prepare(1, "SELECT NOPE FROM T"); },
     "NOPE"},
    {"undefined_object", "42704", -204, [](Runtime& t) { t.prepare(1, "SELECT * FROM NOPE"); },
     "DBA1.NOPE"},
    {"object_exists", "42710", -601, [](Runtime& t) { t.immediate("CREATE TABLE T (A INT)"); },
     "DBA1.T"},
    {"column_exists", "42711", -612,
     [](Runtime& t) { t.immediate("ALTER TABLE T ADD COLUMN V VARCHAR(3)"); }, "V"},
    {"wrong_object_type", "42809", -159, [](Runtime& t) { t.immediate("DROP VIEW T"); }, "DBA1.T"},
    {"lock_wait", "57033", -913, locked_insert},
    {"lock_wait_at_connect", "57033", -913, locked_connect, "SRV1"},
    {"corrupt_server", "58004", -901, corrupt_server},
};

// GoogleTest finds this by argument-dependent lookup; without it a failing row would be shown as
// raw bytes.
void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

class States : public Runtime, public ::testing::WithParamInterface<StateCase> {};

TEST_P(States, OutcomeInSqlca) {
    const StateCase& c = GetParam();
    // A connect on PostgreSQL takes no lock that another program could hold.
    if (std::string(c.name) == "lock_wait_at_connect") RT_SQLITE_ONLY();
    make_server("SRV1");
    // Loaded before the connect, so each action starts on a connection with no work pending.
    admin_sql("SRV1", kSchema);
    ASSERT_EQ(connect("SRV1"), "00000");
    c.action(*this);
    EXPECT_EQ(state(ca), c.state);
    EXPECT_EQ(ca.sqlcode, c.code);
    // The field is eight characters, blank-padded and without a terminator, hence the explicit
    // length.
    EXPECT_EQ(std::string(ca.sqlcaid, 8), "SQLCA   ");
    EXPECT_EQ(ca.sqlcabc, 136);
    if (c.token) {
        // The token may stand anywhere in SQLERRMC; its position is not checked.
        std::vector<std::string> t = tokens(ca);
        EXPECT_NE(std::find(t.begin(), t.end(), c.token), t.end())
            << "SQLERRMC: " << std::string(ca.sqlerrmc, static_cast<size_t>(ca.sqlerrml));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, States, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What a failed operation leaves in the sqlca and in the connection.
class Failures : public Runtime {};

// 58004 carries SQLite's own message.
TEST_F(Failures, EngineFaultCarriesEngineMessage) {
    std::ofstream(instance() / "servers" / "BAD.db") << "this is not a database file at all";
    EXPECT_EQ(connect("BAD"), "58004");
    std::string mc(ca.sqlerrmc, static_cast<size_t>(ca.sqlerrml));
    EXPECT_NE(mc.find("file is not a database"), std::string::npos) << mc;
}

// A failing statement changes nothing, including a cursor or a slot it would have replaced.
TEST_F(Failures, FailedPrepareKeepsTheSlot) {
    make_server("SRV1");
    admin_sql("SRV1", kSchema);
    ASSERT_EQ(connect("SRV1"), "00000");
    ASSERT_EQ(prepare(3, "SELECT K FROM T"), "00000");
    // The slot already holds a good statement. Had the failed prepare emptied it, the open below
    // would give 26501.
    EXPECT_EQ(prepare(3, "SELECT * FROM NOPE"), "42704");
    EXPECT_EQ(open(3), "00000");
}

}  // namespace
}  // namespace rt
