// Column types of the dialect and what each becomes in SQLite: declared type, collation,
// the named CHECK constraint that enforces length, range or format, and the type's default.
#pragma once

#include <string>

namespace zbk::sql {

enum class BaseType {
    Char,
    Varchar,
    BitChar,     // CHAR(n) FOR BIT DATA
    BitVarchar,  // VARCHAR(n) FOR BIT DATA
    Smallint,
    Integer,
    Bigint,
    Decimal,
    Timestamp,
    Date,
    Time,
};

struct ColumnType {
    BaseType base = BaseType::Integer;
    int length = 0;     // CHAR/VARCHAR length
    int precision = 0;  // DECIMAL
    int scale = 0;      // DECIMAL
};

// The declared type as SQLite records it, e.g. CHAR(18), BITCHAR(10), DECIMAL(7,2).
std::string declared_type(const ColumnType& t);

// CHAR and VARCHAR (not FOR BIT DATA) compare with trailing blanks ignored.
bool uses_rtrim(const ColumnType& t);

// The named CHECK constraint of a column, " CONSTRAINT "zbk_..." CHECK (zbk_vc('TYPE', col))",
// with TYPE its declared type; the runtime registers zbk_vc on every SQLite connection
// (zbk/src/sqlite/sqlite_value_check.h). `quoted_col` is the column name as a quoted SQLite
// identifier.
std::string value_check(const ColumnType& t, const std::string& col_name,
                        const std::string& quoted_col);

// The default of WITH DEFAULT without a value, as SQLite DEFAULT operand. With
// `constant_only` (ALTER TABLE ADD on a table that may hold rows) only a constant is given.
std::string type_default(const ColumnType& t, bool constant_only);

// The built-in SQLite expressions for the datetime registers in the stored formats
// (TIMESTAMP YYYY-MM-DD-HH.MM.SS.ffffff, DATE YYYY-MM-DD, TIME HH.MM.SS), local time.
std::string builtin_current_timestamp();
std::string builtin_current_date();
std::string builtin_current_time();

}  // namespace zbk::sql
