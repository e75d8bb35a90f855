// Column types: SQLite declared types, RTRIM collation, named value checks and type defaults.
#include "column_types.h"

#include <array>
#include <cstdio>

namespace zbk::sql {
namespace {

std::string sql_string(const std::string& s) {
    std::string r = "'";
    for (char c : s) {
        if (c == '\'') r += '\'';
        r += c;
    }
    return r + "'";
}

std::string quoted_constraint(const std::string& prefix, const std::string& col) {
    std::string name = prefix + col;
    std::string r = "\"";
    for (char c : name) {
        if (c == '"') r += '"';
        r += c;
    }
    return r + "\"";
}

}  // namespace

std::string declared_type(const ColumnType& t) {
    char buf[48];
    switch (t.base) {
        case BaseType::Char: std::snprintf(buf, sizeof buf, "CHAR(%d)", t.length); return buf;
        case BaseType::Varchar: std::snprintf(buf, sizeof buf, "VARCHAR(%d)", t.length); return buf;
        case BaseType::BitChar: std::snprintf(buf, sizeof buf, "BITCHAR(%d)", t.length); return buf;
        case BaseType::BitVarchar:
            std::snprintf(buf, sizeof buf, "BITVARCHAR(%d)", t.length);
            return buf;
        case BaseType::Smallint: return "SMALLINT";
        case BaseType::Integer: return "INTEGER";
        case BaseType::Bigint: return "BIGINT";
        case BaseType::Decimal:
            std::snprintf(buf, sizeof buf, "DECIMAL(%d,%d)", t.precision, t.scale);
            return buf;
        case BaseType::Timestamp: return "TIMESTAMP";
        case BaseType::Date: return "DATE";
        case BaseType::Time: return "TIME";
    }
    return "";
}

bool uses_rtrim(const ColumnType& t) {
    return t.base == BaseType::Char || t.base == BaseType::Varchar;
}

// Every check is one call of the runtime's function zbk_vc with the column's declared type, which
// SQLite holds parsed for each table of a server in a few hundred bytes (the same checks written
// out in SQL took up to ten times that). The constraint's name gives the failure's state.
std::string value_check(const ColumnType& t, const std::string& col, const std::string& c) {
    const char* prefix = "zbk_len_";  // CHAR and VARCHAR, also FOR BIT DATA
    switch (t.base) {
        case BaseType::Char:
        case BaseType::Varchar:
        case BaseType::BitChar:
        case BaseType::BitVarchar: break;
        case BaseType::Smallint:
        case BaseType::Integer:
        case BaseType::Bigint:
        case BaseType::Decimal: prefix = "zbk_range_"; break;
        case BaseType::Timestamp:
        case BaseType::Date:
        case BaseType::Time: prefix = "zbk_ts_"; break;
    }
    return " CONSTRAINT " + quoted_constraint(prefix, col) + " CHECK (zbk_vc('" + declared_type(t) +
           "', " + c + "))";
}

std::string type_default(const ColumnType& t, bool constant_only) {
    switch (t.base) {
        case BaseType::Char: return sql_string(std::string(static_cast<size_t>(t.length), ' '));
        case BaseType::Varchar: return "''";
        case BaseType::BitChar: {
            std::string hex;
            for (int i = 0; i < t.length; ++i) hex += "20";
            return "X'" + hex + "'";
        }
        case BaseType::BitVarchar: return "X''";
        case BaseType::Smallint:
        case BaseType::Integer:
        case BaseType::Bigint:
        case BaseType::Decimal: return "0";
        // SQLite's ALTER TABLE ADD needs a constant: rows already there get the lowest value.
        case BaseType::Timestamp:
            return constant_only ? "'0001-01-01-00.00.00.000000'"
                                 : "(" + builtin_current_timestamp() + ")";
        case BaseType::Date:
            return constant_only ? "'0001-01-01'" : "(" + builtin_current_date() + ")";
        case BaseType::Time:
            return constant_only ? "'00.00.00'" : "(" + builtin_current_time() + ")";
    }
    return "NULL";
}

std::string builtin_current_timestamp() {
    return "strftime('%Y-%m-%d-%H.%M.%f', 'now', 'localtime') || '000'";
}

std::string builtin_current_date() { return "date('now', 'localtime')"; }

std::string builtin_current_time() { return "strftime('%H.%M.%S', 'now', 'localtime')"; }

}  // namespace zbk::sql
