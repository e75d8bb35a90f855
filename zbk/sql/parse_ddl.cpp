// Definitions: CREATE TABLE (column types, options, keys, DATA CAPTURE, IN), CREATE [UNIQUE]
// INDEX, CREATE VIEW, DROP TABLE/VIEW/INDEX and ALTER TABLE ... ADD [COLUMN].
#include <array>
#include <string_view>

#include "parser.h"
#include "pg_dialect.h"

namespace zbk::sql {
namespace {

// Inclusive upper limits for the numbers column_type reads. CHAR VARYING (n) counts as varying, so
// it takes the VARCHAR limit, not the CHAR one.
constexpr int kMaxChar = 254;
constexpr int kMaxVarchar = 32672;
constexpr int kMaxDecimal = 31;

// Pairs a spelling with its base type. Two spellings may share a type: INT and INTEGER both give
// BaseType::Integer, so both are declared as INTEGER later.
struct TypeWord {
    std::string_view word;
    BaseType base;
};

// Type names without a length; CHAR, VARCHAR and DECIMAL are read by their own rules.
constexpr std::array<TypeWord, 7> kPlainTypes = {{
    {"SMALLINT", BaseType::Smallint},
    {"INT", BaseType::Integer},
    {"INTEGER", BaseType::Integer},
    {"BIGINT", BaseType::Bigint},
    {"TIMESTAMP", BaseType::Timestamp},
    {"DATE", BaseType::Date},
    {"TIME", BaseType::Time},
}};

// One object kind that DROP accepts: the keyword, the statement kind reported in out_, and the
// start of the generated statement. That text ends in a blank because drop_stmt appends the object
// name directly to it.
struct DropWord {
    std::string_view word;
    Kind kind;
    const char* sqlite;
};

constexpr std::array<DropWord, 3> kDrops = {{
    {"TABLE", Kind::DropTable, "DROP TABLE "},
    {"VIEW", Kind::DropView, "DROP VIEW "},
    {"INDEX", Kind::DropIndex, "DROP INDEX "},
}};

}  // namespace

// Reads one unsigned whole number between lo and hi, both included, and moves past it only once it
// is accepted. The callers here pass a lo of 0 or 1, which lets -1 stand for an unusable number.
int Parser::int_literal(const char* what, int lo, int hi) {
    const Token& t = peek();
    if (t.type != Tok::Number) fail(what);
    long v = -1;
    // A number with a decimal point or more than nine characters keeps v at -1 and is refused by
    // the range test below. The cap also keeps std::stol from overflowing, since 999999999 fits
    // even a 32-bit long.
    if (t.value.find('.') == std::string::npos && t.value.size() <= 9) v = std::stol(t.value);
    if (v < lo || v > hi)
        refuse_at(i_, "The " + std::string(what) + " " + t.text + " is not between " +
                          std::to_string(lo) + " and " + std::to_string(hi) + ".");
    ++i_;
    return static_cast<int>(v);
}

// CHAR[ACTER] [(n)] [FOR BIT DATA] | VARCHAR (n) [FOR BIT DATA] | CHAR[ACTER] VARYING (n) ...
// | SMALLINT | INT[EGER] | BIGINT | DEC[IMAL] [(p[,s])] | TIMESTAMP | DATE | TIME
ColumnType Parser::column_type() {
    ColumnType t;
    const Token& w = peek();
    if (w.type != Tok::Word) fail("a data type");
    for (const TypeWord& p : kPlainTypes) {
        if (w.value == p.word) {
            ++i_;
            t.base = p.base;
            return t;
        }
    }
    if (w.value == "CHAR" || w.value == "CHARACTER" || w.value == "VARCHAR") {
        ++i_;
        // VARCHAR itself short-circuits the test, so VARYING is consumed only after CHAR or
        // CHARACTER.
        bool varying = w.value == "VARCHAR" || accept_kw("VARYING");
        t.base = varying ? BaseType::Varchar : BaseType::Char;
        t.length = 1;
        // A varying type must give its length, while a plain CHAR may omit it and keeps length 1.
        // CHAR(10) gives 10; VARCHAR without a parenthesis fails in expect_op.
        if (varying || is_op("(")) {
            expect_op("(");
            t.length = int_literal("length", 1, varying ? kMaxVarchar : kMaxChar);
            expect_op(")");
        }
        // FOR BIT DATA changes only the base type and keeps the length. The changed base is what
        // makes uses_rtrim false, so such a column gets no RTRIM collation in column_def.
        if (accept_kw("FOR")) {
            expect_kw("BIT");
            expect_kw("DATA");
            t.base = varying ? BaseType::BitVarchar : BaseType::BitChar;
        }
        return t;
    }
    if (w.value == "DEC" || w.value == "DECIMAL" || w.value == "NUMERIC") {
        ++i_;
        t.base = BaseType::Decimal;
        // DECIMAL without operands means DECIMAL(5,0), and DECIMAL(7) keeps scale 0.
        t.precision = 5;
        t.scale = 0;
        if (accept_op("(")) {
            t.precision = int_literal("precision", 1, kMaxDecimal);
            // The precision just read is the upper limit of the scale: DECIMAL(7,2) passes,
            // DECIMAL(3,4) is refused.
            if (accept_op(",")) t.scale = int_literal("scale", 0, t.precision);
            expect_op(")");
        }
        return t;
    }
    refuse_at(i_, "The data type \"" + w.text + "\" is not known.");
}

// The value after DEFAULT / WITH DEFAULT, or the type's default when none follows.
std::string Parser::default_value(const ColumnType& t, bool for_alter) {
    // Kept for the error position, so that a refused register is reported at the first token of
    // the default.
    const size_t start = i_;
    const Token& v = peek();
    if (v.type == Tok::String) {
        ++i_;
        return pg() ? pg::string_literal(v.value) : quote_string(v.value);
    }
    if (v.type == Tok::Hex) {
        ++i_;
        return pg() ? pg::hex_literal(v.value) : "X'" + v.value + "'";
    }
    // The sign may be a token of its own. A minus is carried into the result and a plus is
    // dropped, so "- 5" gives -5 and "+ 5" gives 5. A sign without a number after it fails.
    if (v.type == Tok::Number || is_op("+") || is_op("-")) {
        std::string sign;
        if (is_op("-")) sign = "-";
        if (is_op("+") || is_op("-")) ++i_;
        if (peek().type != Tok::Number) fail("a number");
        return sign + next().value;
    }
    if (is_kw("NULL")) {
        ++i_;
        return "NULL";
    }
    if (v.type == Tok::Word &&
        (v.value == "CURRENT" || v.value == "USER" || v.value.rfind("CURRENT_", 0) == 0)) {
        if (for_alter)
            refuse_at(start,
                      "ALTER TABLE ADD takes only a constant default, not \"" + v.text + "\".");
        // The register is parsed with schema_mode_ on, as create_view does for its query. The
        // earlier value is put back afterwards, so the rest of the statement is parsed in the mode
        // it started in.
        const bool saved = schema_mode_;
        schema_mode_ = true;
        std::string e = special_register().sql;
        schema_mode_ = saved;
        return e;
    }
    // Nothing is consumed here: the next token belongs to whatever follows the default. In "WITH
    // DEFAULT NOT NULL" the word NOT matches no value above, the type's default is returned, and
    // column_def's loop then reads NOT NULL.
    return pg() ? pg::type_default(t, for_alter) : type_default(t, for_alter);
}

// name type { NOT NULL | [WITH] DEFAULT [value] | PRIMARY KEY | UNIQUE }
std::string Parser::column_def(bool for_alter, std::vector<std::string>* primary_key,
                               std::map<std::string, ColumnInfo>* columns) {
    const size_t start = i_;
    if (peek().type != Tok::Word && peek().type != Tok::Delimited) fail("a column name");
    const std::string name = identifier("a column name");
    const std::string qcol = quote_ident(name);
    ColumnType t = column_type();
    bool not_null = false;
    bool unique = false;
    bool has_default = false;
    std::string def;
    // The options may come in any order, so they are only collected here and written in a fixed
    // order at the end. The first token that starts no option ends the loop and is left for the
    // caller.
    while (true) {
        const size_t opt = i_;
        if (accept_kw("NOT")) {
            expect_kw("NULL");
            not_null = true;
        } else if (accept_kw("WITH") || is_kw("DEFAULT")) {
            expect_kw("DEFAULT");
            if (has_default) refuse_at(opt, "The column " + name + " has two defaults.");
            has_default = true;
            def = default_value(t, for_alter);
        } else if (is_kw("PRIMARY") || is_kw("UNIQUE")) {
            // This refusal must stay ahead of the key handling: alter_stmt passes a null
            // primary_key, which the lines below dereference.
            if (for_alter)
                refuse_at(opt, "ALTER TABLE ADD does not take \"" + peek().text +
                                   "\": create a unique index instead.");
            if (accept_kw("UNIQUE")) {
                unique = true;
            } else {
                expect_kw("PRIMARY");
                expect_kw("KEY");
                // The vector is shared with create_table, so this catches a second column-level
                // key as well as one that follows a PRIMARY KEY element of the table.
                if (!primary_key->empty())
                    refuse_at(opt, "A second PRIMARY KEY is not allowed: the table has one.");
                primary_key->push_back(name);
                // A key column becomes NOT NULL by itself, which create_table requires of each key
                // column. It is written out because SQLite otherwise lets NULL into most primary
                // keys.
                not_null = true;
            }
        } else {
            break;
        }
    }
    // Tested after the loop because NOT NULL and DEFAULT may come in either order.
    if (for_alter && not_null && !has_default)
        refuse_at(start, "The column " + name +
                             " is added NOT NULL and so needs WITH DEFAULT: rows there may "
                             "already be.");
    // Records the column for create_table's key check, with not_null in its final state. ALTER
    // TABLE passes null, so a name already in the table is not looked for here.
    if (columns != nullptr) {
        if (columns->count(name) != 0)
            refuse_at(start, "The column " + name + " is defined twice.");
        (*columns)[name] = ColumnInfo{t, not_null};
    }
    // For SQLite, NAME CHAR(3) NOT NULL WITH DEFAULT becomes "NAME" CHAR(3) COLLATE RTRIM NOT
    // NULL, then a DEFAULT of three blanks, then the constraint "zbk_len_NAME" calling zbk_vc with
    // 'CHAR(3)'.
    std::string sql = qcol + " " + (pg() ? pg::declared_type(t) : declared_type(t));
    if (uses_rtrim(t) && !pg()) sql += " COLLATE RTRIM";
    if (not_null) sql += " NOT NULL";
    if (has_default) sql += " DEFAULT " + def;
    if (unique) sql += " UNIQUE";
    sql += pg() ? pg::value_check(t, name, qcol) : value_check(t, name, qcol);
    return sql;
}

// Reads a parenthesized list of at least one column name. The order is kept, as it becomes the
// column order of the key.
std::vector<std::string> Parser::key_columns() {
    std::vector<std::string> cols;
    expect_op("(");
    do cols.push_back(identifier("a column name"));
    while (accept_op(","));
    expect_op(")");
    return cols;
}

void Parser::create_stmt() {
    expect_kw("CREATE");
    if (accept_kw("TABLE")) return create_table();
    if (accept_kw("VIEW")) return create_view();
    if (accept_kw("UNIQUE")) {
        // After UNIQUE only INDEX can follow, so there is no falling back to the other forms.
        expect_kw("INDEX");
        return create_index(true);
    }
    if (accept_kw("INDEX")) return create_index(false);
    fail("TABLE, VIEW, INDEX or UNIQUE INDEX");
}

// CREATE TABLE name ( element {, element} ) { DATA CAPTURE CHANGES|NONE | IN space }
void Parser::create_table() {
    out_.kind = Kind::CreateTable;
    out_.object = object_name("a table name");
    std::vector<std::string> primary_key;
    std::vector<std::string> constraints;
    // Filled by column_def and read only after the whole list is parsed, so a PRIMARY KEY element
    // may stand before the columns it names.
    std::map<std::string, ColumnInfo> columns;
    std::vector<std::string> defs;
    expect_op("(");
    do {
        std::string cname;
        const size_t at = i_;
        if (accept_kw("CONSTRAINT"))
            cname = "CONSTRAINT " + quote_ident(identifier("a name")) + " ";
        if (is_kw("PRIMARY") || is_kw("UNIQUE")) {
            const bool pk = accept_kw("PRIMARY");
            if (pk)
                expect_kw("KEY");
            else
                expect_kw("UNIQUE");
            std::vector<std::string> cols = key_columns();
            if (pk) {
                if (!primary_key.empty())
                    refuse_at(at, "A second PRIMARY KEY is not allowed: the table has one.");
                primary_key = cols;
            } else {
                std::string list;
                for (const std::string& c : cols)
                    list += (list.empty() ? "" : ", ") + quote_ident(c);
                constraints.push_back(cname + "UNIQUE (" + list + ")");
            }
        } else if (!cname.empty()) {
            // Once CONSTRAINT and a name have been read, only a key may follow, not a column
            // definition.
            fail("PRIMARY KEY or UNIQUE");
        } else {
            defs.push_back(column_def(false, &primary_key, &columns));
        }
    } while (accept_op(","));
    expect_op(")");
    // A list made up of keys alone is refused.
    if (defs.empty()) fail("a column definition");

    bool capture = false;
    // Options may repeat in any order, and the last DATA CAPTURE decides. A closing semicolon is
    // left unread.
    while (peek().type != Tok::End && !is_op(";")) {
        if (accept_kw("DATA")) {
            expect_kw("CAPTURE");
            if (accept_kw("CHANGES"))
                capture = true;
            else if (accept_kw("NONE"))
                capture = false;
            else
                fail("CHANGES or NONE");
        } else if (is_kw("IN") || ((is_kw("INDEX") || is_kw("LONG")) && is_kw("IN", 1))) {
            // IN, INDEX IN, LONG IN: table spaces are accepted and ignored.
            i_ += is_kw("IN") ? 1 : 2;
            identifier("a table space name");
            if (accept_op(".")) identifier("a table space name");
        } else {
            fail("DATA CAPTURE, IN or the end of the statement");
        }
    }

    if (!primary_key.empty()) {
        std::string list;
        for (const std::string& c : primary_key) {
            // The loop proves that each key column is in the map, so the lookup by primary_key[0]
            // below cannot add an empty entry.
            auto it = columns.find(c);
            if (it == columns.end())
                refuse_at(i_ - 1, "The primary key column " + c + " is not a column of the table.");
            if (!it->second.not_null)
                refuse_at(i_ - 1, "The primary key column " + c + " must be NOT NULL.");
            list += (list.empty() ? "" : ", ") + quote_ident(c);
        }
        // A single INTEGER key would become SQLite's rowid; a unique constraint keeps the
        // column an ordinary, checked one.
        const bool rowid = !pg() && primary_key.size() == 1 &&
                           columns[primary_key[0]].type.base == BaseType::Integer;
        // The key goes ahead of the other constraints. On SQLite a key on the one INTEGER column A
        // gives UNIQUE ("A"), while a key on A and B gives PRIMARY KEY ("A", "B").
        constraints.insert(constraints.begin(),
                           (rowid ? "UNIQUE (" : "PRIMARY KEY (") + list + ")");
    }
    // The capture option is kept in the table's own definition. PostgreSQL gets a named check that
    // holds for every row; SQLite gets a comment before the parenthesis, which it stores with the
    // CREATE TABLE text in its schema.
    if (capture && pg())
        constraints.push_back("CONSTRAINT " + quote_ident(pg::kDataCapture) + " CHECK (true)");
    std::string sql = "CREATE TABLE " + object_sql(out_.object) +
                      (capture && !pg() ? " /*zbk:datacapture*/ (" : " (");
    // All columns are written before the constraints, wherever the keys stood in the source,
    // because SQLite accepts no column after a table constraint.
    for (size_t k = 0; k < defs.size(); ++k) sql += (k ? ", " : "") + defs[k];
    for (const std::string& c : constraints) sql += ", " + c;
    out_.sqlite = sql + ")";
}

// CREATE [UNIQUE] INDEX name ON table ( column [ASC|DESC] {, ...} )
void Parser::create_index(bool unique) {
    out_.kind = Kind::CreateIndex;
    out_.object = object_name("an index name");
    expect_kw("ON");
    std::string table = object_name("a table name");
    expect_op("(");
    std::string cols;
    do {
        if (!cols.empty()) cols += ", ";
        cols += quote_ident(identifier("a column name"));
        if (accept_kw("ASC"))
            cols += " ASC";
        else if (accept_kw("DESC"))
            cols += " DESC";
    } while (accept_op(","));
    expect_op(")");
    // PostgreSQL takes no schema in the name of a new index, since the index goes into its table's
    // schema; there the qualifier is removed. On SQLite the whole object name is quoted as one
    // identifier.
    out_.sqlite = std::string(unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
                  (pg() ? quote_ident(pg::unqualified(out_.object)) : quote_ident(out_.object)) +
                  " ON " + object_sql(table) + " (" + cols + ")";
}

// CREATE VIEW name [( column {, column} )] AS fullselect
void Parser::create_view() {
    out_.kind = Kind::CreateView;
    out_.object = object_name("a view name");
    std::string sql = "CREATE VIEW " + object_sql(out_.object);
    if (is_op("(")) sql += " " + column_list(&out_.view_columns);
    expect_kw("AS");
    // Covers only the query, so that its expressions are generated for a stored definition. The
    // mode must be off again before another statement is parsed.
    schema_mode_ = true;
    out_.view_query = fullselect();
    schema_mode_ = false;
    out_.sqlite = sql + " AS " + out_.view_query;
}

// DROP TABLE|VIEW|INDEX name
void Parser::drop_stmt() {
    expect_kw("DROP");
    for (const DropWord& d : kDrops) {
        // The token type is tested too, so a delimited name spelled "TABLE" is not taken for the
        // keyword.
        if (peek().type == Tok::Word && peek().value == d.word) {
            ++i_;
            out_.kind = d.kind;
            out_.object = object_name("a name");
            out_.sqlite = d.sqlite + object_sql(out_.object);
            return;
        }
    }
    fail("TABLE, VIEW or INDEX");
}

// ALTER TABLE name ADD [COLUMN] column-definition
void Parser::alter_stmt() {
    expect_kw("ALTER");
    expect_kw("TABLE");
    out_.kind = Kind::AlterTable;
    out_.object = object_name("a table name");
    expect_kw("ADD");
    accept_kw("COLUMN");
    // Adds one column. The true makes column_def refuse keys, non-constant registers and NOT NULL
    // without a default; the null pointers are allowed only in that mode.
    out_.sqlite = "ALTER TABLE " + object_sql(out_.object) + " ADD COLUMN " +
                  column_def(true, nullptr, nullptr);
}

}  // namespace zbk::sql
