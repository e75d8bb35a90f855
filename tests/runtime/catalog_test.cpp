// Catalog views of each platform: they list tables, views and indexes, list themselves, compare
// names like CHAR columns, and a plain SQLite connection (no runtime functions) can read them.
#include <sqlite3.h>

#include "fixture.h"

namespace rt {
namespace {

const char* const kObjects =
    "CREATE TABLE APP.T1 (K CHAR(4) NOT NULL) DATA CAPTURE CHANGES;"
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
    EXPECT_EQ(query(base + " = 'APP     ' AND NAME = 'V1                '", 2), (Rows{{"V1", "V"}}));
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
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_GE(sqlite3_column_int(st, 0), 4);
    sqlite3_finalize(st);
    // A plain connection can also write: the stored schema needs no runtime function.
    EXPECT_EQ(sqlite3_exec(db, "INSERT INTO \"APP.T1\" (K) VALUES ('zz')", nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
}

INSTANTIATE_TEST_SUITE_P(Platforms, Catalog, ::testing::ValuesIn(kPlatforms),
                         [](const auto& info) { return std::string(info.param.platform); });

TEST_F(Runtime, IndexCatalogAndDataCapture) {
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

}  // namespace
}  // namespace rt
