// The PostgreSQL forms of names, types, checks, defaults, literals and registers.
#include "pg_dialect.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <string_view>

namespace zbk::sql::pg {
namespace {

// Builds the pieces of PostgreSQL text that a statement is put together from. The functions keep
// no state and each returns a new string, so they can be called in any order. Names pass through
// quoted and text values through sql_string, which double the quote characters inside. An empty
// string is an answer here: value_check gives it when no check is needed, timestamp_to_pg and
// register_value when they have no match. type_default builds on hex_literal and register_value,
// and string_literal on timestamp_to_pg.
std::string quoted(std::string_view name) {
    std::string r = "\"";
    for (char c : name) {
        if (c == '"') r += '"';
        r += c;
    }
    return r + "\"";
}

std::string sql_string(const std::string& s) {
    std::string r = "'";
    for (char c : s) {
        // Doubling keeps a quote in the value from ending the literal: O'Neil becomes 'O''Neil'.
        if (c == '\'') r += '\'';
        r += c;
    }
    return r + "'";
}

// The registers: the value in a statement and in a stored definition. Datetime values are those
// of the statement's start in the session's time zone; server, user and schema are settings the
// runtime makes when it connects.
struct Register {
    std::string_view word;
    const char* in_statement;
    const char* stored;
};

// The three datetime registers have the same expression in both places. The other three have no
// stored form, so register_value returns an empty string for them when stored is true.
constexpr std::array<Register, 6> kRegisters = {{
    {"TIMESTAMP", "CAST(statement_timestamp() AS timestamp(6))",
     "CAST(statement_timestamp() AS timestamp(6))"},
    {"DATE", "CAST(statement_timestamp() AS date)", "CAST(statement_timestamp() AS date)"},
    {"TIME", "CAST(statement_timestamp() AS time(0))", "CAST(statement_timestamp() AS time(0))"},
    {"SERVER", "CAST(current_setting('zbk.server') AS varchar(18))", ""},
    {"SCHEMA", "CAST(current_setting('zbk.schema') AS varchar(128))", ""},
    {"USER", "CAST(current_setting('zbk.user') AS varchar(128))", ""},
}};

bool digits(std::string_view s) {
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    // Empty text does not count as digits, so a missing field fails the test.
    return !s.empty();
}

}  // namespace

std::string object(const std::string& stored) {
    // The split is at the first '.', so later dots stay in the name: S.A.B becomes "S"."A.B".
    // unqualified cuts at the same place and gives A.B.
    size_t dot = stored.find('.');
    if (dot == std::string::npos) return quoted(stored);
    return quoted(std::string_view(stored).substr(0, dot)) + "." +
           quoted(std::string_view(stored).substr(dot + 1));
}

std::string unqualified(const std::string& stored) {
    size_t dot = stored.find('.');
    return dot == std::string::npos ? stored : stored.substr(dot + 1);
}

std::string declared_type(const ColumnType& t) {
    // Room enough for the longest text, numeric(p,s) with two ints of 11 characters each.
    char buf[48];
    switch (t.base) {
        case BaseType::Char: std::snprintf(buf, sizeof buf, "character(%d)", t.length); return buf;
        case BaseType::Varchar: std::snprintf(buf, sizeof buf, "varchar(%d)", t.length); return buf;
        // bytea takes no length, so both byte types lose theirs here and value_check has to supply
        // it.
        case BaseType::BitChar:
        case BaseType::BitVarchar: return "bytea";
        case BaseType::Smallint: return "smallint";
        case BaseType::Integer: return "integer";
        case BaseType::Bigint: return "bigint";
        case BaseType::Decimal:
            std::snprintf(buf, sizeof buf, "numeric(%d,%d)", t.precision, t.scale);
            return buf;
        case BaseType::Timestamp: return "timestamp(6)";
        case BaseType::Date: return "date";
        case BaseType::Time: return "time(0)";
    }
    return "";
}

std::string value_check(const ColumnType& t, const std::string& col, const std::string& c) {
    if (t.base != BaseType::BitChar && t.base != BaseType::BitVarchar) return "";
    // col is the bare name, since the prefix must go inside the quotes, while c is already quoted.
    // Column DATA of length 8 gives CONSTRAINT "zbk_len_DATA" CHECK (octet_length("DATA") <= 8),
    // with a leading space so that it can follow other text.
    return " CONSTRAINT " + quoted("zbk_len_" + col) + " CHECK (octet_length(" + c +
           ") <= " + std::to_string(t.length) + ")";
}

std::string type_default(const ColumnType& t, bool constant_only) {
    switch (t.base) {
        // The length must not be negative, as the conversion to size_t would turn it into a huge
        // count.
        case BaseType::Char: return sql_string(std::string(static_cast<size_t>(t.length), ' '));
        case BaseType::Varchar: return "''";
        case BaseType::BitChar: {
            std::string hex;
            // One blank, hexadecimal 20, for each byte: length 3 gives 202020.
            for (int i = 0; i < t.length; ++i) hex += "20";
            return hex_literal(hex);
        }
        case BaseType::BitVarchar: return hex_literal("");
        case BaseType::Smallint:
        case BaseType::Integer:
        case BaseType::Bigint:
        case BaseType::Decimal: return "0";
        // Rows already there when a column is added get the lowest value, as on SQLite.
        case BaseType::Timestamp:
            return constant_only ? "'0001-01-01 00:00:00'" : register_value("TIMESTAMP", true);
        case BaseType::Date: return constant_only ? "'0001-01-01'" : register_value("DATE", true);
        case BaseType::Time: return constant_only ? "'00:00:00'" : register_value("TIME", true);
    }
    return "NULL";
}

std::string timestamp_to_pg(const std::string& s) {
    // YYYY-MM-DD-HH.MM.SS[.f{1,6}]
    if (s.size() < 19 || s.size() > 26 || s.size() == 20) return "";
    std::string_view v(s);
    if (!digits(v.substr(0, 4)) || v[4] != '-' || !digits(v.substr(5, 2)) || v[7] != '-' ||
        !digits(v.substr(8, 2)) || v[10] != '-' || !digits(v.substr(11, 2)) || v[13] != '.' ||
        !digits(v.substr(14, 2)) || v[16] != '.' || !digits(v.substr(17, 2)))
        return "";
    if (s.size() > 19 && (v[19] != '.' || !digits(v.substr(20)))) return "";
    std::string out = s;
    out[10] = ' ';
    out[13] = ':';
    out[16] = ':';
    return out;
}

std::string string_literal(const std::string& text) {
    // Only the full form with six fraction digits is converted. Shorter forms, which
    // timestamp_to_pg would accept, stay ordinary strings here.
    if (text.size() == 26) {
        std::string ts = timestamp_to_pg(text);
        if (!ts.empty()) return sql_string(ts);
    }
    return sql_string(text);
}

std::string hex_literal(const std::string& digits_text) {
    // The digits go in unescaped, so they must be hexadecimal digits, two for each byte. The
    // tokenizer checks this for its Hex tokens.
    return "CAST('\\x" + digits_text + "' AS bytea)";
}

std::string marker(int k) { return "$" + std::to_string(k); }

// The word must be in upper case to match. An unknown word and a register without a stored form
// both give an empty string, so the caller cannot tell them apart by the result.
std::string register_value(const std::string& word, bool stored) {
    for (const Register& r : kRegisters)
        if (r.word == word) return stored ? r.stored : r.in_statement;
    return "";
}

}  // namespace zbk::sql::pg
