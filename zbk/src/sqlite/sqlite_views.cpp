// Catalog view definitions. An object S.N is the SQLite object named "S.N": the owner is the
// text before the first '.', the name the rest. Runtime tables have no '.' in their names and
// so never show. Name columns use COLLATE RTRIM, comparing like CHAR columns.
#include "sqlite/sqlite_views.h"

#include <cstring>

namespace zbk {

namespace {

#define ZBK_OWNER(col) "substr(" col ", 1, instr(" col ", '.') - 1) COLLATE RTRIM"
#define ZBK_NAME(col) "substr(" col ", instr(" col ", '.') + 1) COLLATE RTRIM"

const char* const kTablesBody =
    " FROM sqlite_master WHERE type IN ('table', 'view') AND instr(name, '.') > 1";

struct CatalogView {
    const char* prefixes;  // product prefixes of the platforms that have it
    const char* sql;
};

const CatalogView kCatalogViews[] = {
    {"HVQ LPZ",
     "CREATE VIEW \"SYSQMX.SYSTABLES\" (CREATOR, NAME, TYPE, DATACAPTURE) AS SELECT " ZBK_OWNER(
         "name") ", " ZBK_NAME("name") ", "
                                       "CASE type WHEN 'table' THEN 'T' ELSE 'V' END, "
                                       "CASE WHEN type = 'table' AND instr(sql, "
                                       "'/*zbk:datacapture*/') > 0 THEN 'Y' ELSE 'N' END"},
    {"HVQ LPZ",
     "CREATE VIEW \"SYSQMX.SYSINDEXES\" (CREATOR, NAME, TBCREATOR, TBNAME, UNIQUERULE) AS "
     "SELECT " ZBK_OWNER("name") ", " ZBK_NAME("name") ", " ZBK_OWNER("tbl_name") ", " ZBK_NAME(
         "tbl_name") ", CASE WHEN instr(upper(substr(sql, 1, instr(upper(sql), 'INDEX'))), "
                     "'UNIQUE') > 0 "
                     "THEN 'U' ELSE 'D' END "
                     "FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL AND instr(name, "
                     "'.') > 1"},
    {"MWT", "CREATE VIEW \"MRSYS.SYSTABLES\" (DBNAME, NAME, TYPE) AS SELECT " ZBK_OWNER(
                "name") ", " ZBK_NAME("name") ", "
                                              "CASE type WHEN 'table' THEN 'T' ELSE 'V' END"},
};

#undef ZBK_OWNER
#undef ZBK_NAME

std::string full_sql(const CatalogView& v) {
    std::string sql = v.sql;
    if (sql.find(" FROM sqlite_master") == std::string::npos) sql += kTablesBody;
    return sql;
}

}  // namespace

std::vector<std::string> catalog_views(const Platform& platform) {
    std::vector<std::string> out;
    for (const auto& v : kCatalogViews)
        if (std::strstr(v.prefixes, platform.prefix)) out.push_back(full_sql(v));
    return out;
}

std::string catalog_view_definition(const char* name) {
    std::string head = std::string("CREATE VIEW \"") + name + "\" ";
    for (const auto& v : kCatalogViews)
        if (std::strncmp(v.sql, head.c_str(), head.size()) == 0) return full_sql(v);
    return "";
}

}  // namespace zbk
