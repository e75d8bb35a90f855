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

// Every check below is held parsed in the engine's schema for each table of a server, at about a
// hundred bytes per operator, function or operand, so each is written with as few of them as
// enforce its state. A check passes on NULL; a value of another storage class fails by comparison:
// text sorts above every number and below every blob.

// The TIMESTAMP pattern is built from the value itself: strftime re-renders its date and hour
// (the hour added to the date's midnight), so a day or hour that does not exist comes back as
// another one, or as NULL, which matches no value; the rest is the pattern of the stored format.
constexpr const char* kTimestampPattern =
    "%Y-%m-%d-%H.[0-5][0-9].[0-5][0-9].[0-9][0-9][0-9][0-9][0-9][0-9]";
constexpr const char* kTimeGlob = "[0-2][0-9].[0-5][0-9].[0-5][0-9]";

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
    // An integral value: a real or a text that is not a number differs from its integer part.
    const std::string integral = c + " = CAST(" + c + " AS INT)";
    std::string name;
    std::string cond;
    switch (t.base) {
        case BaseType::Char:
            // Trailing blanks do not count: a CHAR(n) value is blank-padded anyway.
            name = quoted_constraint("zbk_len_", col);
            cond = "length(rtrim(" + c + ")) <= " + len;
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
            cond = c + " BETWEEN -32768 AND 32767 AND " + integral;
            break;
        case BaseType::Integer:
            name = quoted_constraint("zbk_range_", col);
            cond = c + " BETWEEN -2147483648 AND 2147483647 AND " + integral;
            break;
        case BaseType::Bigint:
            name = quoted_constraint("zbk_range_", col);
            cond = integral;
            break;
        case BaseType::Decimal: {
            // Integral digits are limited to precision - scale; text and blobs fail the bounds.
            const std::string bound = "1e" + std::to_string(t.precision - t.scale);
            name = quoted_constraint("zbk_range_", col);
            cond = c + " > -" + bound + " AND " + c + " < " + bound;
            break;
        }
        case BaseType::Timestamp:
            // Below the empty blob: any text (and no blob, whose bytes GLOB would read as text).
            // Where strftime finds no date, the pattern '[]' matches no text, not even ''.
            name = quoted_constraint("zbk_ts_", col);
            cond = c + " < x'' AND " + c + " GLOB coalesce(strftime('" + kTimestampPattern +
                   "', substr(" + c + ", 1, 10), substr(" + c + ", 12, 2) || ' hours'), '[]')";
            break;
        case BaseType::Date:
            // SQLite's date() normalises 2023-02-30 to 2023-03-02 and gives its canonical form,
            // so only a valid date in the stored form comes back unchanged.
            name = quoted_constraint("zbk_ts_", col);
            cond = "date(" + c + ", '+0 days') IS " + c;
            break;
        case BaseType::Time:
            // Before midnight's end as text: hours 00 to 23, and no blob. (A text that reads as
            // a number, such as '24', would be compared as that number with the column.)
            name = quoted_constraint("zbk_ts_", col);
            cond = c + " GLOB '" + kTimeGlob + "' AND " + c + " < '24.00.00'";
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

std::string builtin_current_date() { return "date('now', 'localtime')"; }

std::string builtin_current_time() { return "strftime('%H.%M.%S', 'now', 'localtime')"; }

}  // namespace zbk::sql
