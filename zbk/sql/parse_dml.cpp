// Data changes: INSERT (VALUES rows or a fullselect), searched UPDATE and DELETE.
#include "parser.h"

namespace zbk::sql {

// INSERT INTO table [(columns)] { VALUES row {, row} | fullselect }
void Parser::insert_stmt() {
    expect_kw("INSERT");
    expect_kw("INTO");
    out_.kind = Kind::Insert;
    out_.object = object_name("a table name");
    std::string sql = "INSERT INTO " + object_sql(out_.object);
    if (is_op("(") && !is_kw("SELECT", 1)) sql += " " + column_list();
    if (accept_kw("VALUES")) {
        sql += " VALUES ";
        bool first_row = true;
        do {
            if (!first_row) sql += ", ";
            first_row = false;
            // A row is ( value, ... ), or one value alone.
            const bool paren = accept_op("(");
            std::string row = "(";
            do {
                if (row.size() > 1) row += ", ";
                row += value_or_null().sql;
            } while (paren && accept_op(","));
            if (paren) expect_op(")");
            sql += row + ")";
        } while (accept_op(","));
    } else if (is_kw("SELECT") || is_op("(")) {
        sql += " " + fullselect();
    } else {
        fail("VALUES or SELECT");
    }
    out_.sqlite = sql;
}

// UPDATE table [[AS] correlation] SET column = value {, column = value} [WHERE condition]
void Parser::update_stmt() {
    expect_kw("UPDATE");
    out_.kind = Kind::Update;
    out_.object = object_name("a table name");
    const std::string table = object_sql(out_.object);
    scopes_.emplace_back();
    if (accept_kw("AS") || (at_identifier() && !is_kw("SET")))
        scopes_.back()[identifier("a correlation name")] = table;
    expect_kw("SET");
    std::string sql = "UPDATE " + table + " SET ";
    bool first = true;
    do {
        if (!first) sql += ", ";
        first = false;
        sql += quote_ident(identifier("a column name"));
        expect_op("=");
        sql += " = " + value_or_null().sql;
    } while (accept_op(","));
    if (accept_kw("WHERE")) sql += " WHERE " + need_predicate(condition()).sql;
    scopes_.pop_back();
    out_.sqlite = sql;
}

// DELETE FROM table [[AS] correlation] [WHERE condition]
void Parser::delete_stmt() {
    expect_kw("DELETE");
    expect_kw("FROM");
    out_.kind = Kind::Delete;
    out_.object = object_name("a table name");
    const std::string table = object_sql(out_.object);
    scopes_.emplace_back();
    if (accept_kw("AS") || at_identifier())
        scopes_.back()[identifier("a correlation name")] = table;
    std::string sql = "DELETE FROM " + table;
    if (accept_kw("WHERE")) sql += " WHERE " + need_predicate(condition()).sql;
    scopes_.pop_back();
    out_.sqlite = sql;
}

}  // namespace zbk::sql
