// The parser's token helpers, names, and the dispatch of a statement to its rule.
#include "parser.h"

#include "pg_dialect.h"

#include <array>
#include <string_view>

namespace zbk::sql {
namespace {

// Words that end a list or clause and so cannot be a correlation name or a column alias.
constexpr std::array<std::string_view, 35> kReserved = {
    "ALL",       "AND",   "AS",    "BETWEEN", "BY",   "CROSS", "DEFAULT", "DISTINCT", "EXCEPT",
    "EXISTS",    "FETCH", "FOR",   "FROM",    "FULL", "GROUP", "HAVING",  "IN",       "INNER",
    "INTERSECT", "IS",    "JOIN",  "LEFT",    "LIKE", "NOT",   "NULL",    "ON",       "OPTIMIZE",
    "OR",        "ORDER", "RIGHT", "SELECT",  "SET",  "UNION", "WHERE",   "WITH",
};

}  // namespace

// An embedded double quote is doubled, so it cannot end the name early: A"B becomes "A""B".
std::string quote_ident(const std::string& name) {
    std::string r = "\"";
    for (char c : name) {
        if (c == '"') r += '"';
        r += c;
    }
    return r + "\"";
}

std::string Parser::object_sql(const std::string& stored) const {
    // On SQLite the schema and name form a single identifier with the dot inside the quotes: S.T
    // becomes "S.T".
    return pg() ? pg::object(stored) : quote_ident(stored);
}

// Only the single quote needs doubling: it's becomes 'it''s'.
std::string quote_string(const std::string& text) {
    std::string r = "'";
    for (char c : text) {
        if (c == '\'') r += '\'';
        r += c;
    }
    return r + "'";
}

// Keeps references to all three arguments, so they must outlive the parser. The token list must
// not be empty, as peek() falls back to its last token.
Parser::Parser(const std::vector<Token>& tokens, const Context& ctx, Translation& out)
    : t_(tokens), ctx_(ctx), out_(out) {}

// Levels of nesting one statement may hold: far more than any statement the utility sends or
// a DBA script holds, and little enough stack even in a sanitizer build.
constexpr int kMaxNesting = 200;

Parser::Nesting::Nesting(Parser& p) : p_(p) {
    // Throws before the count is raised. The destructor does not run for an object whose
    // constructor threw, so the count stays balanced. A pair of parentheses in an expression costs
    // two levels, one in unary() and one in not_factor().
    if (p_.depth_ == kMaxNesting)
        p_.refuse_at(p_.i_, "The statement is nested too deeply at \"" + p_.peek().text + "\".");
    ++p_.depth_;
}

// Looking past the end yields the last token, so callers can look ahead without checking bounds.
const Token& Parser::peek(size_t ahead) const {
    size_t k = i_ + ahead;
    return k < t_.size() ? t_[k] : t_.back();
}

bool Parser::is_kw(const char* kw, size_t ahead) const {
    const Token& t = peek(ahead);
    // The type test keeps a delimited "SELECT" from being read as a keyword.
    return t.type == Tok::Word && t.value == kw;
}

bool Parser::is_op(const char* op, size_t ahead) const {
    const Token& t = peek(ahead);
    return t.type == Tok::Op && t.value == op;
}

// Moves the cursor only on a match, so rules can try alternatives in turn.
bool Parser::accept_kw(const char* kw) {
    if (!is_kw(kw)) return false;
    ++i_;
    return true;
}

bool Parser::accept_op(const char* op) {
    if (!is_op(op)) return false;
    ++i_;
    return true;
}

void Parser::expect_kw(const char* kw) {
    if (!accept_kw(kw)) fail(kw);
}

void Parser::expect_op(const char* op) {
    if (!accept_op(op)) fail(op);
}

const Token& Parser::next() {
    const Token& t = peek();
    // Stays on the end token, so the cursor cannot run past it.
    if (t.type != Tok::End) ++i_;
    return t;
}

bool Parser::is_reserved(size_t ahead) const {
    const Token& t = peek(ahead);
    if (t.type != Tok::Word) return false;
    for (std::string_view w : kReserved)
        if (t.value == w) return true;
    return false;
}

// Reports the token at the cursor and the one before it, so it must be called before the offending
// token is consumed.
void Parser::fail(const std::string& expected) const {
    const Token& t = peek();
    std::string after = i_ == 0 ? std::string("the beginning of the statement")
                                : "\"" + t_[i_ - 1].text + "\"";
    std::string msg = "An unexpected token \"" + t.text + "\" was found following " + after + ".";
    if (!expected.empty()) msg += " Expected: " + expected + ".";
    throw SyntaxError{t.text, msg};
}

// Unlike fail(), it can blame a token already consumed, such as the start of an expression.
void Parser::refuse_at(size_t index, const std::string& message) const {
    const Token& t = index < t_.size() ? t_[index] : t_.back();
    throw SyntaxError{t.text, message};
}

// Stricter than identifier(): used where a name is optional, so that in FROM T WHERE the word
// WHERE is not taken as a correlation name.
bool Parser::at_identifier() const {
    const Token& t = peek();
    return t.type == Tok::Delimited || (t.type == Tok::Word && !is_reserved());
}

// Accepts reserved words too, since it is called where a name must stand.
std::string Parser::identifier(const char* what) {
    const Token& t = peek();
    if (t.type == Tok::Delimited || t.type == Tok::Word) {
        ++i_;
        return t.value;
    }
    fail(what);
}

// S.N, or N in the default schema. The schema part holds no '.', so that the stored name
// splits back at its first '.'.
std::string Parser::object_name(const char* what) {
    size_t start = i_;
    std::string first = identifier(what);
    if (accept_op(".")) {
        // A delimited name can hold a dot: "A.B".C would be stored as A.B.C and split back as A
        // and B.C.
        if (first.find('.') != std::string::npos)
            refuse_at(start, "The schema name \"" + t_[start].text + "\" must not contain \".\".");
        std::string second = identifier(what);
        return first + "." + second;
    }
    if (ctx_.default_schema.empty())
        refuse_at(start, "The name \"" + t_[start].text +
                             "\" needs a schema: the connection has no default schema.");
    return ctx_.default_schema + "." + first;
}

// ( name, name, ... ) as quoted SQLite names.
std::string Parser::column_list(int* count) {
    expect_op("(");
    std::string r = "(";
    do {
        if (r.size() > 1) r += ", ";
        r += quote_ident(identifier("a column name"));
        // Adds to the caller's value without resetting it; a null pointer skips the count.
        if (count) ++*count;
    } while (accept_op(","));
    expect_op(")");
    return r + ")";
}

void Parser::statement() {
    struct Entry {
        const char* word;
        void (Parser::*rule)();
    };
    static constexpr std::array<Entry, 6> kStatements = {{
        {"INSERT", &Parser::insert_stmt},
        {"UPDATE", &Parser::update_stmt},
        {"DELETE", &Parser::delete_stmt},
        {"CREATE", &Parser::create_stmt},
        {"DROP", &Parser::drop_stmt},
        {"ALTER", &Parser::alter_stmt},
    }};
    bool done = false;
    // A statement may open with a parenthesis, because select_term() accepts a parenthesised
    // subselect.
    if (is_kw("SELECT") || is_op("(")) {
        out_.kind = Kind::Select;
        out_.sqlite = fullselect();
        done = true;
    }
    for (const Entry& e : kStatements) {
        // `done` ends the search after one rule; otherwise a leftover INSERT after a SELECT would
        // start a second statement.
        if (!done && is_kw(e.word)) {
            (this->*e.rule)();
            done = true;
        }
    }
    if (!done) fail("SELECT, INSERT, UPDATE, DELETE, CREATE, DROP or ALTER");
    // One closing semicolon is optional; a second one is refused by the test below.
    accept_op(";");
    if (peek().type != Tok::End) {
        const Token& t = peek();
        throw SyntaxError{t.text, "An unexpected token \"" + t.text +
                                      "\" was found after the end of the statement: a text "
                                      "holds exactly one statement."};
    }
}

}  // namespace zbk::sql
