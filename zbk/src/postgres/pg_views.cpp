// Catalog view definitions for PostgreSQL servers. An object S.N is relation N in schema S; the
// runtime's own table lives in schema public and PostgreSQL's objects in its own schemas, none
// of which the views show. Name columns are of PostgreSQL's type name, so that lookups by CREATOR
// and NAME use the catalog's indexes; the runtime drops trailing blanks from values bound to them.
#include "postgres/pg_views.h"

#include <cstring>

namespace zbk {

namespace {

#define ZBK_USER_SCHEMA(ns)                                                     \
    ns ".nspname NOT IN ('public', 'pg_catalog', 'information_schema') AND " ns \
       ".nspname NOT LIKE 'pg\\_%'"

const char* const kTablesFrom =
    " FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " WHERE c.relkind IN ('r', 'p', 'v') AND " ZBK_USER_SCHEMA("n");

const char* const kType = "CAST(CASE c.relkind WHEN 'v' THEN 'V' ELSE 'T' END AS character(1))";

struct CatalogView {
    const char* prefixes;  // product prefixes of the platforms that have it
    const char* schema;
    const char* head;  // up to the select list's end
    bool tables;       // followed by kTablesFrom
};

const CatalogView kCatalogViews[] = {
    {"HVQ LPZ", "SYSQMX",
     "CREATE VIEW \"SYSQMX\".\"SYSTABLES\" (\"CREATOR\", \"NAME\", \"TYPE\", \"DATACAPTURE\") AS "
     "SELECT n.nspname, c.relname, %TYPE%, "
     "CAST(CASE WHEN c.relkind <> 'v' AND EXISTS (SELECT 1 FROM pg_catalog.pg_constraint k "
     "WHERE k.conrelid = c.oid AND k.contype = 'c' AND k.conname = 'zbk_datacapture') "
     "THEN 'Y' ELSE 'N' END AS character(1))",
     true},
    {"HVQ LPZ", "SYSQMX",
     "CREATE VIEW \"SYSQMX\".\"SYSINDEXES\" (\"CREATOR\", \"NAME\", \"TBCREATOR\", \"TBNAME\", "
     "\"UNIQUERULE\") AS SELECT n.nspname, i.relname, tn.nspname, t.relname, "
     "CAST(CASE WHEN x.indisunique THEN 'U' ELSE 'D' END AS character(1)) "
     "FROM pg_catalog.pg_index x "
     "JOIN pg_catalog.pg_class i ON i.oid = x.indexrelid "
     "JOIN pg_catalog.pg_namespace n ON n.oid = i.relnamespace "
     "JOIN pg_catalog.pg_class t ON t.oid = x.indrelid "
     "JOIN pg_catalog.pg_namespace tn ON tn.oid = t.relnamespace "
     "WHERE " ZBK_USER_SCHEMA("n") " AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_constraint k "
                                   "WHERE k.conindid = x.indexrelid AND k.contype IN ('p', 'u'))",
     false},
    {"MWT", "MRSYS",
     "CREATE VIEW \"MRSYS\".\"SYSTABLES\" (\"DBNAME\", \"NAME\", \"TYPE\") AS "
     "SELECT n.nspname, c.relname, %TYPE%",
     true},
};

#undef ZBK_USER_SCHEMA

}  // namespace

std::vector<std::string> pg_catalog_views(const Platform& platform) {
    std::vector<std::string> out;
    std::string made;
    for (const auto& v : kCatalogViews) {
        if (!std::strstr(v.prefixes, platform.prefix)) continue;
        if (made != v.schema) out.push_back(std::string("CREATE SCHEMA \"") + v.schema + "\"");
        made = v.schema;
        std::string sql = v.head;
        size_t at = sql.find("%TYPE%");
        if (at != std::string::npos) sql.replace(at, 6, kType);
        if (v.tables) sql += kTablesFrom;
        out.push_back(sql);
    }
    return out;
}

}  // namespace zbk
