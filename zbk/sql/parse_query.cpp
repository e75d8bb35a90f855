// Queries: fullselect with UNION [ALL] and ORDER BY, subselect with DISTINCT, select list,
// comma joins with correlation names, WHERE, GROUP BY, HAVING.
#include "parser.h"

namespace zbk::sql {

// fullselect := select_term { UNION [ALL] select_term } [ORDER BY ...]
// Each subselect opens a scope of correlation names; the last one stays open for ORDER BY.
// `rows_in_order` is false for a subquery of a predicate, whose rows' order tells nothing.
std::string Parser::fullselect(bool rows_in_order) {
    const size_t depth = scopes_.size();
    std::string sql = select_term();
    SelectShape shape = last_select_;
    bool compound = false;
    while (is_kw("UNION")) {
        scopes_.resize(depth);
        ++i_;
        sql += accept_kw("ALL") ? " UNION ALL " : " UNION ";
        sql += select_term();
        compound = true;
    }
    if (is_kw("ORDER"))
        sql += order_by(!compound && !shape.distinct && !shape.grouped);
    else if (pg() && rows_in_order && !compound && shape.distinct && !shape.grouped &&
             !shape.items.empty())
        sql = distinct_in_order_read(shape);
    scopes_.resize(depth);
    return sql;
}

// SELECT DISTINCT on PostgreSQL in SQLite's order, each row where the scan first reads it:
// the rows numbered as read, grouped by the select list, in the order of their first number.
std::string Parser::distinct_in_order_read(const SelectShape& shape) const {
    std::string inner = "SELECT ", outer = "SELECT ", keys;
    for (size_t k = 0; k < shape.items.size(); ++k) {
        const std::string col = quote_ident("zbk_c" + std::to_string(k + 1));
        const std::string sep = k ? ", " : "";
        inner += sep + shape.items[k].sql + " AS " + col;
        outer += sep + col + (shape.items[k].name.empty() ? "" : " AS " + shape.items[k].name);
        keys += sep + col;
    }
    return outer + " FROM (" + inner + ", row_number() OVER () AS \"zbk_n\"" + shape.tail +
           ") AS \"zbk_d\" GROUP BY " + keys + " ORDER BY min(\"zbk_n\")";
}

// A subselect, or one in parentheses (emitted without them: SQLite takes no parenthesised
// members of a compound select).
std::string Parser::select_term() {
    Nesting nesting(*this);
    if (accept_op("(")) {
        std::string sql = select_term();
        if (is_kw("UNION") || is_kw("ORDER")) fail(")");
        expect_op(")");
        return sql;
    }
    if (!is_kw("SELECT")) fail("SELECT");
    return subselect();
}

// The FROM of the subselect starting at the current token, found ahead so that the select
// list can resolve correlation names. Returns 0 when there is none at this level.
size_t Parser::find_from() const {
    int depth = 0;
    for (size_t k = i_; k < t_.size(); ++k) {
        const Token& t = t_[k];
        if (t.type == Tok::End) return 0;
        if (t.type == Tok::Op && t.value == "(") ++depth;
        if (t.type == Tok::Op && t.value == ")" && --depth < 0) return 0;
        if (depth == 0 && t.type == Tok::Word) {
            if (t.value == "FROM") return k;
            if (t.value == "UNION" || t.value == "WHERE" || t.value == "ORDER" ||
                t.value == "SELECT")
                return 0;
        }
    }
    return 0;
}

std::string Parser::subselect() {
    expect_kw("SELECT");
    std::string sql = "SELECT ";
    SelectShape shape;
    shape.distinct = accept_kw("DISTINCT");
    if (shape.distinct)
        sql += "DISTINCT ";
    else
        accept_kw("ALL");
    scopes_.emplace_back();

    const size_t list_start = i_;
    const size_t from_at = find_from();
    std::string from;
    size_t after_from = 0;
    if (from_at != 0) {
        i_ = from_at + 1;
        from = from_clause();
        after_from = i_;
        i_ = list_start;
    }
    sql += select_list(shape.items);
    if (from_at == 0 || i_ != from_at) expect_kw("FROM");
    i_ = after_from;
    const size_t tail_at = sql.size();
    sql += " FROM " + from;

    if (accept_kw("WHERE")) sql += " WHERE " + need_predicate(condition()).sql;
    if (accept_kw("GROUP")) {
        shape.grouped = true;
        expect_kw("BY");
        sql += " GROUP BY ";
        do {
            if (sql.back() != ' ') sql += ", ";
            sql += need_value(additive(), "in GROUP BY").sql;
        } while (accept_op(","));
    }
    if (accept_kw("HAVING")) sql += " HAVING " + need_predicate(condition()).sql;
    // Kept last, after any subquery of the select list, WHERE or HAVING has kept its own.
    shape.tail = sql.substr(tail_at);
    last_select_ = std::move(shape);
    return sql;
}

std::string Parser::select_list(std::vector<SelectItem>& items) {
    items.clear();
    if (accept_op("*")) return "*";
    std::string sql;
    bool star_item = false;
    do {
        if (!sql.empty()) sql += ", ";
        const size_t item_at = i_;
        auto name_at = [this](size_t k) {
            return peek(k).type == Tok::Word || peek(k).type == Tok::Delimited;
        };
        const bool star = (name_at(0) && is_op(".", 1) && is_op("*", 2)) ||
                          (name_at(0) && is_op(".", 1) && name_at(2) && is_op(".", 3) &&
                           is_op("*", 4));
        Ex e = star ? column_ref(true) : value_or_null();
        sql += e.sql;
        star_item = star_item || star;
        // The item's result column name where the engine would give one: its column's name.
        std::string name = plain_name_at(item_at, i_);
        // A value may be given a column name; T.* takes none.
        if (!star && (accept_kw("AS") || (at_identifier() && !is_kw("FROM")))) {
            name = quote_ident(identifier("a column name"));
            sql += " AS " + name;
        }
        items.push_back({e.sql, name});
    } while (accept_op(","));
    if (star_item) items.clear();  // T.* has no list of its own to group by
    return sql;
}

// The quoted last name of tokens [from, to) that are a name or a qualified name, else "".
std::string Parser::plain_name_at(size_t from, size_t to) const {
    if (to <= from || (to - from) % 2 == 0) return "";
    for (size_t k = from; k < to; ++k) {
        const Token& t = t_[k];
        const bool name = t.type == Tok::Word || t.type == Tok::Delimited;
        if ((k - from) % 2 == 0 ? !name : !(t.type == Tok::Op && t.value == ".")) return "";
    }
    return quote_ident(t_[to - 1].value);
}

// table [[AS] correlation] { , table [[AS] correlation] }
std::string Parser::from_clause() {
    std::string sql;
    do {
        if (!sql.empty()) sql += ", ";
        std::string name = object_name("a table or view name");
        sql += object_sql(name);
        bool as = accept_kw("AS");
        if (as || at_identifier()) {
            std::string corr = identifier("a correlation name");
            scopes_.back()[corr] = quote_ident(corr);
            sql += " AS " + quote_ident(corr);
        }
    } while (accept_op(","));
    return sql;
}

// ORDER BY n | expression [ASC|DESC], ...
// On PostgreSQL the order is made SQLite's: NULL sorts before every value (NULLS FIRST when
// ascending, NULLS LAST when descending), and rows with equal keys keep the order the scan
// reads them in, SQLite's sort being stable: the numbering of the rows as read is the last key.
// That key can only be added to a plain subselect (no UNION, DISTINCT or GROUP BY).
std::string Parser::order_by(bool plain) {
    expect_kw("ORDER");
    expect_kw("BY");
    std::string sql = " ORDER BY ";
    bool first = true;
    do {
        if (!first) sql += ", ";
        first = false;
        const Token& t = peek();
        if (t.type == Tok::Number && (is_op(",", 1) || is_kw("ASC", 1) || is_kw("DESC", 1) ||
                                      peek(1).type == Tok::End || is_op(";", 1) || is_op(")", 1))) {
            if (t.value.find('.') != std::string::npos)
                refuse_at(i_, "The ORDER BY position " + t.text + " must be an integer.");
            sql += t.value;
            ++i_;
        } else {
            sql += need_value(additive(), "in ORDER BY").sql;
        }
        bool desc = false;
        if (accept_kw("ASC"))
            sql += " ASC";
        else if ((desc = accept_kw("DESC")))
            sql += " DESC";
        if (pg()) sql += desc ? " NULLS LAST" : " NULLS FIRST";
    } while (accept_op(","));
    if (pg() && plain) sql += ", row_number() OVER ()";
    return sql;
}

}  // namespace zbk::sql
