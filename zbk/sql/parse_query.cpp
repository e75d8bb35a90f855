// Queries: fullselect with UNION [ALL] and ORDER BY, subselect with DISTINCT, select list,
// comma joins with correlation names, WHERE, GROUP BY, HAVING.
#include "parser.h"

namespace zbk::sql {

// fullselect := select_term { UNION [ALL] select_term } [ORDER BY ...]
// Each subselect opens a scope of correlation names; the last one stays open for ORDER BY.
std::string Parser::fullselect() {
    const size_t depth = scopes_.size();
    std::string sql = select_term();
    while (is_kw("UNION")) {
        scopes_.resize(depth);
        ++i_;
        sql += accept_kw("ALL") ? " UNION ALL " : " UNION ";
        sql += select_term();
    }
    if (is_kw("ORDER")) sql += order_by();
    scopes_.resize(depth);
    return sql;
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
    if (accept_kw("DISTINCT")) sql += "DISTINCT ";
    else accept_kw("ALL");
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
    sql += select_list();
    if (from_at == 0 || i_ != from_at) expect_kw("FROM");
    i_ = after_from;
    sql += " FROM " + from;

    if (accept_kw("WHERE")) sql += " WHERE " + need_predicate(condition()).sql;
    if (accept_kw("GROUP")) {
        expect_kw("BY");
        sql += " GROUP BY ";
        do {
            if (sql.back() != ' ') sql += ", ";
            sql += need_value(additive(), "in GROUP BY").sql;
        } while (accept_op(","));
    }
    if (accept_kw("HAVING")) sql += " HAVING " + need_predicate(condition()).sql;
    return sql;
}

std::string Parser::select_list() {
    if (accept_op("*")) return "*";
    std::string sql;
    do {
        if (!sql.empty()) sql += ", ";
        auto name_at = [this](size_t k) {
            return peek(k).type == Tok::Word || peek(k).type == Tok::Delimited;
        };
        const bool star = (name_at(0) && is_op(".", 1) && is_op("*", 2)) ||
                          (name_at(0) && is_op(".", 1) && name_at(2) && is_op(".", 3) &&
                           is_op("*", 4));
        Ex e = star ? column_ref(true) : value_or_null();
        sql += e.sql;
        // A value may be given a column name; T.* takes none.
        if (!star && (accept_kw("AS") || (at_identifier() && !is_kw("FROM"))))
            sql += " AS " + quote_ident(identifier("a column name"));
    } while (accept_op(","));
    return sql;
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
std::string Parser::order_by() {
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
        if (accept_kw("ASC")) sql += " ASC";
        else if (accept_kw("DESC")) sql += " DESC";
    } while (accept_op(","));
    return sql;
}

}  // namespace zbk::sql
