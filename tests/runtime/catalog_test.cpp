// Catalog views of each platform: they list tables, views and indexes, list themselves, compare
// names like CHAR columns, and a plain SQLite connection (no runtime functions) can read them.
#include <sqlite3.h>

#include <filesystem>

#include "fixture.h"

namespace rt {
namespace {

const char* const kObjects = "CREATE TABLE APP.T1 (K CHAR(4) NOT NULL) DATA CAPTURE CHANGES;"
                             "CREATE TABLE APP.T2 (K CHAR(4));"
                             "CREATE VIEW APP.V1 (K) AS SELECT K FROM APP.T1;"
                             "CREATE UNIQUE INDEX APP.IX1 ON APP.T1 (K);"
                             "CREATE INDEX APP.IX2 ON APP.T2 (K);";

struct PlatformCase {
    const char* platform;
    const char* tables;  // the view of tables, and its owner column
    const char* owner;
    const char* schema;
    const char* missing;  // the other catalog, absent here
};

const PlatformCase kPlatforms[] = {
    {"host", "SYSQMX.SYSTABLES", "CREATOR", "SYSQMX", "MRSYS.SYSTABLES"},
    {"workstation", "SYSQMX.SYSTABLES", "CREATOR", "SYSQMX", "MRSYS.SYSTABLES"},
    {"midrange", "MRSYS.SYSTABLES", "DBNAME", "MRSYS", "SYSQMX.SYSTABLES"},
};

void PrintTo(const PlatformCase& c, std::ostream* os) { *os << c.platform; }

class Catalog : public Runtime, public ::testing::WithParamInterface<PlatformCase> {};

TEST_P(Catalog, ListsTablesViewsAndItself) {
    const PlatformCase& p = GetParam();
    make_server("SRV1", p.platform);
    admin_sql("SRV1", kObjects);
    ASSERT_EQ(connect("SRV1"), "00000");
    std::string base = std::string("SELECT NAME, TYPE FROM ") + p.tables + " WHERE " + p.owner;
    EXPECT_EQ(query(base + " = 'APP' ORDER BY NAME", 2),
              (Rows{{"T1", "T"}, {"T2", "T"}, {"V1", "V"}}));
    // Names compare like CHAR: the padded host values of the utility match.
    EXPECT_EQ(query(base + " = 'APP     ' AND NAME = 'V1                '", 2),
              (Rows{{"V1", "V"}}));
    // The self-listing query of the connect check returns one row.
    EXPECT_EQ(query(std::string("SELECT CURRENT SERVER FROM ") + p.tables + "  WHERE " + p.owner +
                        " = '" + p.schema + "'    AND NAME = 'SYSTABLES' ",
                    1),
              (Rows{{"SRV1"}}));
    EXPECT_EQ(prepare(1, std::string("SELECT NAME FROM ") + p.missing), "42704");
    // Runtime tables never show.
    EXPECT_EQ(query(std::string("SELECT NAME FROM ") + p.tables + " WHERE NAME LIKE 'zbk%'", 1),
              Rows{});
}

TEST_P(Catalog, PlainSqliteReadsTheCatalog) {
    RT_SQLITE_ONLY();
    const PlatformCase& p = GetParam();
    make_server("SRV1", p.platform);
    admin_sql("SRV1", kObjects);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((instance() / "servers" / "SRV1.db").c_str(), &db), SQLITE_OK);
    std::string sql = std::string("SELECT count(*) FROM \"") + p.tables + "\"";
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_GE(sqlite3_column_int(st, 0), 4);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

INSTANTIATE_TEST_SUITE_P(Platforms, Catalog, ::testing::ValuesIn(kPlatforms),
                         [](const auto& info) { return std::string(info.param.platform); });

// The host catalog's view of indexes and its data-capture column, following the unit of work.
class HostCatalog : public Runtime {};

TEST_F(HostCatalog, IndexCatalogAndDataCapture) {
    make_server("SRV1", "host");
    admin_sql("SRV1", kObjects);
    ASSERT_EQ(connect("SRV1"), "00000");
    EXPECT_EQ(query("SELECT NAME, TBCREATOR, TBNAME, UNIQUERULE FROM SYSQMX.SYSINDEXES"
                    " WHERE CREATOR = 'APP' ORDER BY NAME",
                    4),
              (Rows{{"IX1", "APP", "T1", "U"}, {"IX2", "APP", "T2", "D"}}));
    EXPECT_EQ(query("SELECT NAME, DATACAPTURE FROM SYSQMX.SYSTABLES WHERE CREATOR = 'APP'"
                    " ORDER BY NAME",
                    2),
              (Rows{{"T1", "Y"}, {"T2", "N"}, {"V1", "N"}}));
    // The catalog follows the schema inside the unit of work.
    EXPECT_EQ(immediate("DROP TABLE APP.T2"), "00000");
    EXPECT_EQ(query("SELECT NAME FROM SYSQMX.SYSTABLES WHERE NAME = 'T2'", 1), Rows{});
    EXPECT_EQ(immediate("DROP TABLE APP.V1"), "42809");
    EXPECT_EQ(rollback(), "00000");
    EXPECT_EQ(query("SELECT NAME FROM SYSQMX.SYSTABLES WHERE NAME = 'T2'", 1), (Rows{{"T2"}}));
}

// The rows of a query through a plain SQLite connection to the server's file, which reads the
// file's own catalog views.
Rows plain_rows(const std::filesystem::path& file, const std::string& sql) {
    Rows rows;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            const unsigned char* t = sqlite3_column_text(st, i);
            row.push_back(t ? reinterpret_cast<const char*>(t) : "\\N");
        }
        rows.push_back(row);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

void plain_exec(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// The index a SQLite connection keeps of its file's objects to answer catalog look-ups.
class CatalogIndex : public Runtime {};

// Conditions on the view of tables, each run through the runtime and through a plain connection.
const char* const kLookups[] = {
    "CREATOR = 'APP' AND NAME = 'T1'",
    "CREATOR = 'APP     ' AND NAME = 'T1                '",
    "CREATOR = 'APP' AND NAME = 'T2'",
    "CREATOR = 'APP' AND NAME = 'T3'",  // stored as "APP .T3  "
    "CREATOR = 'app' AND NAME = 't4'",
    "CREATOR = 'APP' AND NAME = 't4'",
    "CREATOR = 'APP' AND NAME = 'T*[5?'",
    "CREATOR = 'APP' AND NAME = 'T*'",
    "CREATOR = 'APP' AND NAME = 'X.Y'",
    "CREATOR = 'APP' AND NAME = 'T9'",
    "CREATOR = 'APP' AND NAME = 'T8'",
    "CREATOR = 'APP' AND NAME = 'V8'",
    "CREATOR = 'APP' AND NAME = 'V9'",
    "CREATOR = 'SYSQMX' AND NAME = 'SYSTABLES'",
    "CREATOR = 'APP'",
    "NAME = 'T1'",
    "CREATOR = 'APP' AND NAME LIKE 'T%'",
    "CREATOR IN ('APP', 'app') AND NAME = 't4'",
    "CREATOR = 1",
    "1 = 1",
};

// Every condition twice (the first look-up after a change of the schema and the ones after
// it take different ways), compared with what the file's own view gives a plain connection.
void expect_same_as_file(Runtime& rt, const std::filesystem::path& file, const char* when) {
    for (int pass = 0; pass < 2; ++pass) {
        for (const char* where : kLookups) {
            std::string cols = "CREATOR, NAME, TYPE, DATACAPTURE FROM ";
            Rows mine = rt.query("SELECT " + cols + "SYSQMX.SYSTABLES WHERE " + where, 4);
            Rows file_rows = plain_rows(file,
                                        "SELECT " + cols + "\"SYSQMX.SYSTABLES\" WHERE " + where);
            EXPECT_EQ(mine, file_rows) << when << ", pass " << pass << ": " << where;
        }
    }
}

// The catalog of a connection answers from an index of the file's objects: it gives what the
// file's own view gives, whatever changed the schema since the last look-up (this connection,
// a rollback, another program) and for names with blanks, case, '.' or pattern characters.
TEST_F(CatalogIndex, CatalogLookUpsAnswerAsTheFilesOwnView) {
    RT_SQLITE_ONLY();
    make_server("SRV1", "host");
    admin_sql("SRV1", kObjects);
    auto file = instance() / "servers" / "SRV1.db";
    plain_exec(file, "CREATE TABLE \"APP .T3  \" (K); CREATE TABLE \"app.t4\" (K);"
                     "CREATE VIEW \"APP.T*[5?\" AS SELECT 1 AS K; CREATE TABLE \"APP.X.Y\" (K);");
    ASSERT_EQ(connect("SRV1"), "00000");
    expect_same_as_file(*this, file, "at connect");

    ASSERT_EQ(immediate("DROP TABLE APP.T2"), "00000");
    EXPECT_EQ(query("SELECT NAME FROM SYSQMX.SYSTABLES WHERE CREATOR = 'APP' AND NAME = 'T2'", 1),
              Rows{});
    ASSERT_EQ(commit(), "00000");
    expect_same_as_file(*this, file, "after a drop");

    // A table made and rolled back, then one of that name made by another program: the look-up
    // sees the other program's, not the rolled-back one.
    ASSERT_EQ(immediate("CREATE TABLE APP.T9 (K CHAR(4)) DATA CAPTURE CHANGES"), "00000");
    EXPECT_EQ(query("SELECT TYPE, DATACAPTURE FROM SYSQMX.SYSTABLES WHERE CREATOR = 'APP' AND "
                    "NAME = 'T9'",
                    2),
              (Rows{{"T", "Y"}}));
    ASSERT_EQ(rollback(), "00000");
    plain_exec(file, "CREATE VIEW \"APP.T9\" AS SELECT 1 AS K");
    expect_same_as_file(*this, file, "after a rollback and another program's view");

    // Definitions of this connection, one of them taken back by the runtime itself (a view it
    // cannot read).
    EXPECT_NE(immediate("CREATE VIEW APP.V9 (K) AS SELECT K FROM APP.NOPE"), "00000");
    ASSERT_EQ(immediate("CREATE TABLE APP.T8 (K CHAR(4)) DATA CAPTURE CHANGES"), "00000");
    ASSERT_EQ(immediate("CREATE VIEW APP.V8 (K) AS SELECT K FROM APP.T8"), "00000");
    EXPECT_EQ(query("SELECT NAME FROM SYSQMX.SYSTABLES WHERE CREATOR = 'APP' AND NAME = 'V9'", 1),
              Rows{});
    ASSERT_EQ(commit(), "00000");
    expect_same_as_file(*this, file, "after definitions of this connection");

    // The unit of work of the look-ups above reads the file as it was when it began.
    ASSERT_EQ(commit(), "00000");
    plain_exec(file, "DROP VIEW \"APP.T9\"; DROP TABLE \"app.t4\"; CREATE TABLE \"APP.T2\" (K)");
    expect_same_as_file(*this, file, "after another program's changes");
}

// A connection that looked in the catalog still closes its file: the last connection to close
// removes the log beside it.
TEST_F(CatalogIndex, AConnectionThatLookedInTheCatalogClosesItsFile) {
    RT_SQLITE_ONLY();
    make_server("SRV1", "host");
    admin_sql("SRV1", kObjects);
    auto wal = instance() / "servers" / "SRV1.db-wal";
    ASSERT_EQ(connect("SRV1"), "00000");
    EXPECT_EQ(query("SELECT TYPE, DATACAPTURE FROM SYSQMX.SYSTABLES WHERE CREATOR = 'APP' AND "
                    "NAME = 'T1'",
                    2),
              (Rows{{"T", "Y"}}));
    EXPECT_EQ(immediate("DROP TABLE APP.T2"), "00000");
    EXPECT_EQ(query("SELECT NAME FROM SYSQMX.SYSTABLES WHERE CREATOR = 'APP' ORDER BY NAME", 1),
              (Rows{{"T1"}, {"V1"}}));
    ASSERT_EQ(commit(), "00000");
    EXPECT_TRUE(std::filesystem::exists(wal));
    zbk_connect_reset(&ca);
    EXPECT_EQ(state(ca), "00000");
    EXPECT_FALSE(std::filesystem::exists(wal));
}

}  // namespace
}  // namespace rt
