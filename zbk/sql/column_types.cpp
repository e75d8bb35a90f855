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

// The stored datetime formats as GLOB patterns; the day and hour are checked besides.
constexpr const char* kTimestampGlob =
    "[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9]-[0-2][0-9].[0-5][0-9].[0-5][0-9]."
    "[0-9][0-9][0-9][0-9][0-9][0-9]";
constexpr const char* kDateGlob = "[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9]";
constexpr const char* kTimeGlob = "[0-2][0-9].[0-5][0-9].[0-5][0-9]";

// A valid calendar date: SQLite's date() normalises 2023-02-30 to 2023-03-02, so a date that
// does not survive the round trip unchanged (or gives NULL) does not exist.
std::string date_ok(const std::string& date_expr) {
    return "date(" + date_expr + ", '+0 days') IS " + date_expr;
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

std::string value_check(const ColumnType& t, const std::string& col, const std::string& c) {
    const std::string len = std::to_string(t.length);
    const std::string typed_int = "typeof(" + c + ") IN ('integer', 'null')";
    std::string name;
    std::string cond;
    switch (t.base) {
        case BaseType::Char:
            // Trailing blanks do not count: a CHAR(n) value is blank-padded anyway.
            name = quoted_constraint("zbk_len_", col);
            cond = "length(rtrim(" + c + ", ' ')) <= " + len;
            break;
        case BaseType::Varchar:
            name = quoted_constraint("zbk_len_", col);
            cond = "length(" + c + ") <= " + len;
            break;
        case BaseType::BitChar:
        case BaseType::BitVarchar:
            name = quoted_constraint("zbk_len_", col);
            cond = "length(CAST(" + c + " AS BLOB)) <= " + len;
            break;
        case BaseType::Smallint:
            name = quoted_constraint("zbk_range_", col);
            cond = typed_int + " AND " + c + " BETWEEN -32768 AND 32767";
            break;
        case BaseType::Integer:
            name = quoted_constraint("zbk_range_", col);
            cond = typed_int + " AND " + c + " BETWEEN -2147483648 AND 2147483647";
            break;
        case BaseType::Bigint:
            name = quoted_constraint("zbk_range_", col);
            cond = typed_int;
            break;
        case BaseType::Decimal: {
            // Integral digits are limited to precision - scale.
            name = quoted_constraint("zbk_range_", col);
            cond = "typeof(" + c + ") IN ('integer', 'real', 'null') AND abs(" + c + ") < 1e" +
                   std::to_string(t.precision - t.scale);
            break;
        }
        case BaseType::Timestamp:
            name = quoted_constraint("zbk_ts_", col);
            cond = "typeof(" + c + ") IN ('text', 'null') AND " + c + " GLOB '" + kTimestampGlob +
                   "' AND substr(" + c + ", 12, 2) <= '23' AND " +
                   date_ok("substr(" + c + ", 1, 10)");
            break;
        case BaseType::Date:
            name = quoted_constraint("zbk_ts_", col);
            cond = "typeof(" + c + ") IN ('text', 'null') AND " + c + " GLOB '" + kDateGlob +
                   "' AND " + date_ok(c);
            break;
        case BaseType::Time:
            name = quoted_constraint("zbk_ts_", col);
            cond = "typeof(" + c + ") IN ('text', 'null') AND " + c + " GLOB '" + kTimeGlob +
                   "' AND substr(" + c + ", 1, 2) <= '23'";
            break;
    }
    return " CONSTRAINT " + name + " CHECK (" + cond + ")";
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

std::string builtin_current_date() {
    return "date('now', 'localtime')";
}

std::string builtin_current_time() {
    return "strftime('%H.%M.%S', 'now', 'localtime')";
}

}  // namespace zbk::sql
