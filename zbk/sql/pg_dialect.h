// What the translator emits for a PostgreSQL server where the text differs from SQLite's: object
// names as schema-qualified names, the column types, their value checks and defaults, literals
// and the special registers. The parser picks these when the context's dialect is PostgreSQL.
#pragma once

#include <string>

#include "column_types.h"

namespace zbk::sql::pg {

// S.N as "S"."N"; a stored name without '.' as one quoted name.
std::string object(const std::string& stored);
// The N of S.N (an index is created in its table's schema under this name).
std::string unqualified(const std::string& stored);

// character(n), varchar(n), bytea, smallint, integer, bigint, numeric(p,s), timestamp(6), date,
// time(0).
std::string declared_type(const ColumnType& t);
// The named CHECK for what the type itself does not enforce (the length of a bytea), or "".
std::string value_check(const ColumnType& t, const std::string& col_name,
                        const std::string& quoted_col);
// The default of WITH DEFAULT without a value.
std::string type_default(const ColumnType& t, bool constant_only);

// A string literal: one in the dialect's timestamp form YYYY-MM-DD-HH.MM.SS.ffffff becomes
// PostgreSQL's YYYY-MM-DD HH:MM:SS.ffffff, any other stays as written.
std::string string_literal(const std::string& text);
// X'..' as a bytea constant.
std::string hex_literal(const std::string& digits);
// The k-th parameter marker (1-based).
std::string marker(int k);

// The special registers: the expression in a statement and in a stored definition (empty when
// not allowed there). `word` is one of TIMESTAMP, DATE, TIME, SERVER, SCHEMA, USER.
std::string register_value(const std::string& word, bool stored);

// The marker constraint of DATA CAPTURE CHANGES, where the catalog view finds it.
constexpr const char* kDataCapture = "zbk_datacapture";

// The dialect's timestamp text as PostgreSQL reads it, or "" when it is not in that form (with
// 1 to 6 fraction digits, or none).
std::string timestamp_to_pg(const std::string& text);

}  // namespace zbk::sql::pg
