// Expressions and predicates: arithmetic, literals, markers, column references, aggregate
// functions, special registers, comparisons, IS NULL, IN, LIKE, BETWEEN, EXISTS, AND/OR/NOT.
#include <array>
#include <string_view>

#include "column_types.h"
#include "parser.h"
#include "pg_dialect.h"

namespace zbk::sql {
namespace {

// Turns the tokens of an expression or predicate into SQL text for SQLite or PostgreSQL by
// recursive descent. Control runs from condition() down through AND, NOT, predicates, sums,
// products and signs to primary(), which starts again at condition() or fullselect() inside
// parentheses. Each level hands back an Ex holding text, precedence, kind and first token;
// need_value() and need_predicate() refuse the wrong kind, and operand() adds parentheses from the
// precedence. The rules share the cursor i_, the marker count in out_, schema_mode_ and scopes_,
// which must hold the correlation names of the FROM clause before a qualified column is parsed.
constexpr std::array<std::string_view, 6> kComparisons = {"=", "<>", "<", ">", "<=", ">="};

// Special registers: the words that name them, the function the runtime registers, and the
// built-in expression that stands for them in stored definitions (none: not allowed there).
struct Register {
    std::string_view first;
    std::string_view second;  // empty for one-word forms
    // Emitted as it stands on SQLite outside stored definitions; PostgreSQL text comes from
    // pg::register_value() instead.
    const char* function;
    std::string (*builtin)();
};

// Five rows share the first word CURRENT, so a row matches only when its second word, if it has
// one, matches too.
constexpr std::array<Register, 9> kRegisters = {{
    {"CURRENT", "TIMESTAMP", "zbk_current_timestamp()", &builtin_current_timestamp},
    {"CURRENT_TIMESTAMP", "", "zbk_current_timestamp()", &builtin_current_timestamp},
    {"CURRENT", "DATE", "zbk_current_date()", &builtin_current_date},
    {"CURRENT_DATE", "", "zbk_current_date()", &builtin_current_date},
    {"CURRENT", "TIME", "zbk_current_time()", &builtin_current_time},
    {"CURRENT_TIME", "", "zbk_current_time()", &builtin_current_time},
    {"CURRENT", "SERVER", "zbk_current_server()", nullptr},
    {"CURRENT", "SCHEMA", "zbk_current_schema()", nullptr},
    {"USER", "", "zbk_user()", nullptr},
}};

// Aggregate functions and whether they take *.
struct Aggregate {
    std::string_view name;
    bool star;
};

constexpr std::array<Aggregate, 4> kAggregates = {{
    {"COUNT", true},
    {"MAX", false},
    {"MIN", false},
    {"SUM", false},
}};

// LIKE 'pattern' as GLOB: case-sensitive as the servers compare. % -> *, _ -> ?, and GLOB's
// own special characters taken literally.
std::string like_to_glob(const std::string& pattern) {
    // GLOB has no escape character, so a special character is made literal by a class of one: A_%[
    // becomes A?*[[]. A lone ] is not special and passes through unchanged.
    std::string g;
    for (char c : pattern) {
        switch (c) {
            case '%': g += '*'; break;
            case '_': g += '?'; break;
            case '*': g += "[*]"; break;
            case '?': g += "[?]"; break;
            case '[': g += "[[]"; break;
            default: g += c;
        }
    }
    return g;
}

}  // namespace

// A string literal compared with something, on PostgreSQL: its trailing blanks do not count in
// the dialect, and PostgreSQL's varchar and name compare them, so they are left out.
Ex Parser::comparand(Ex e) const {
    // Only the first token is looked at here, so 'A ' || X gets past this line; the comparison of
    // the whole text below then sends it back unchanged.
    if (!pg() || t_[e.start].type != Tok::String) return e;
    const std::string& v = t_[e.start].value;
    if (e.sql != pg::string_literal(v)) return e;
    // 'AB  ' becomes 'AB'. A literal of blanks only finds no last character and becomes ''.
    size_t end = v.find_last_not_of(' ');
    e.sql = pg::string_literal(v.substr(0, end == std::string::npos ? 0 : end + 1));
    return e;
}

// Parenthesises an operand that SQLite would otherwise group differently.
std::string Parser::operand(const Ex& e, int prec, bool right) const {
    // An operand that binds more loosely than its operator is wrapped. With `right` set, equal
    // precedence is wrapped too, since regrouping A - (B - C) as (A - B) - C would change the
    // result.
    if (e.prec < prec || (right && e.prec == prec)) return "(" + e.sql + ")";
    return e.sql;
}

// Hands the expression back unchanged or throws, so callers may nest the call or use it as a bare
// check. `where` is a phrase that completes the message.
Ex Parser::need_value(Ex e, const char* where) const {
    if (e.kind == ExKind::Predicate)
        refuse_at(e.start, "A predicate beginning with \"" + t_[e.start].text +
                               "\" is not allowed " + where + ": a value is expected.");
    if (e.kind == ExKind::Null)
        refuse_at(e.start, std::string("NULL is not allowed ") + where + ".");
    return e;
}

// NULL is refused here as well as a plain value, since neither has the kind Predicate.
Ex Parser::need_predicate(Ex e) const {
    if (e.kind != ExKind::Predicate)
        refuse_at(e.start, "The expression beginning with \"" + t_[e.start].text +
                               "\" is not a predicate: a comparison is expected.");
    return e;
}

// A value where NULL is also allowed: VALUES rows, SET, select lists.
Ex Parser::value_or_null() {
    // need_value() is called only for its refusal of a predicate; NULL goes past it.
    Ex e = additive();
    if (e.kind == ExKind::Predicate) need_value(e, "here");
    return e;
}

// Without an OR the single term goes up with its kind unchecked. primary() relies on this to parse
// (A + B) and (A = 1) by the same rule; callers that want a predicate check for it themselves.
Ex Parser::condition() {
    Ex left = and_term();
    if (!is_kw("OR")) return left;
    std::string sql = operand(need_predicate(left), kPrecOr);
    while (accept_kw("OR")) sql += " OR " + operand(need_predicate(and_term()), kPrecOr, true);
    return Ex{sql, kPrecOr, ExKind::Predicate, left.start};
}

// The AND inside BETWEEN never reaches this loop, because predicate() consumes it: A BETWEEN 1 AND
// 2 AND B = 3 gives two terms here.
Ex Parser::and_term() {
    Ex left = not_factor();
    if (!is_kw("AND")) return left;
    std::string sql = operand(need_predicate(left), kPrecAnd);
    while (accept_kw("AND")) sql += " AND " + operand(need_predicate(not_factor()), kPrecAnd, true);
    return Ex{sql, kPrecAnd, ExKind::Predicate, left.start};
}

Ex Parser::not_factor() {
    // Counts repeated NOTs, and also parentheses, because each parenthesised condition comes back
    // through this rule.
    Nesting nesting(*this);
    size_t start = i_;
    if (accept_kw("NOT")) {
        Ex e = need_predicate(not_factor());
        return Ex{"NOT " + operand(e, kPrecNot), kPrecNot, ExKind::Predicate, start};
    }
    return predicate();
}

// Parses one value and then looks for an operator. With none, the value itself goes back, and the
// caller decides whether that will do.
Ex Parser::predicate() {
    Ex left = additive();
    // EXISTS arrives here as a predicate too, so neither form can be the left side of a
    // comparison.
    if (left.kind == ExKind::Predicate) return left;  // a parenthesised condition
    for (std::string_view op : kComparisons) {
        if (peek().type == Tok::Op && peek().value == op) {
            ++i_;
            // Checked only once an operator has been seen, so the message can name the comparison.
            need_value(left, "as a comparison operand");
            // The right side stops before another comparison operator. In A < B < C the second <
            // is left over, and the caller refuses it.
            Ex right = need_value(additive(), "as a comparison operand");
            return Ex{operand(comparand(left), kPrecAdd) + " " + std::string(op) + " " +
                          operand(comparand(right), kPrecAdd),
                      kPrecPredicate, ExKind::Predicate, left.start};
        }
    }
    if (accept_kw("IS")) {
        need_value(left, "before IS");
        bool negated = accept_kw("NOT");
        expect_kw("NULL");
        return Ex{operand(left, kPrecAdd) + (negated ? " IS NOT NULL" : " IS NULL"), kPrecPredicate,
                  ExKind::Predicate, left.start};
    }
    bool negated = false;
    // NOT is taken only when the word after it shows a negated IN, LIKE or BETWEEN; otherwise the
    // cursor stays on it for the caller.
    if (is_kw("NOT") && (is_kw("IN", 1) || is_kw("LIKE", 1) || is_kw("BETWEEN", 1))) {
        ++i_;
        negated = true;
    }
    // Reached even when no operator follows, so a NULL standing alone as a condition or in
    // parentheses is refused here.
    const std::string lhs = operand(need_value(left, "here"), kPrecAdd);
    const std::string nt = negated ? " NOT" : "";
    if (accept_kw("IN")) {
        expect_op("(");
        std::string list;
        if (is_kw("SELECT")) {
            // Passes false because the order of a subquery's rows cannot change the result of IN.
            list = fullselect(false);
        } else {
            // At least one item is required: on an empty list, additive() fails at the closing
            // parenthesis.
            do {
                if (!list.empty()) list += ", ";
                list += operand(comparand(need_value(additive(), "in an IN list")), kPrecAdd);
            } while (accept_op(","));
        }
        expect_op(")");
        return Ex{lhs + nt + " IN (" + list + ")", kPrecPredicate, ExKind::Predicate, left.start};
    }
    if (accept_kw("LIKE")) {
        size_t pat_start = i_;
        Ex pat = need_value(additive(), "as a LIKE pattern");
        // PostgreSQL's LIKE is case-sensitive already; its default escape character is not the
        // dialect's, which has none.
        if (pg())
            return Ex{lhs + nt + " LIKE " + operand(pat, kPrecAdd) + " ESCAPE ''", kPrecPredicate,
                      ExKind::Predicate, left.start};
        // A literal pattern becomes an exact, case-sensitive GLOB.
        if (i_ == pat_start + 1 && t_[pat_start].type == Tok::String) {
            // Converts the token's raw value, not pat.sql, which is already quoted. C LIKE 'A_%'
            // becomes "C" GLOB 'A?*'. The test above wants a pattern of exactly one string token,
            // so 'A%' || X does not come here.
            return Ex{lhs + nt + " GLOB " + quote_string(like_to_glob(t_[pat_start].value)),
                      kPrecPredicate, ExKind::Predicate, left.start};
        }
        return Ex{lhs + nt + " LIKE " + operand(pat, kPrecAdd), kPrecPredicate, ExKind::Predicate,
                  left.start};
    }
    if (accept_kw("BETWEEN")) {
        // The lower bound is parsed by additive(), which stops at AND; a condition here would
        // swallow the AND that separates the bounds.
        Ex lo = need_value(additive(), "in BETWEEN");
        expect_kw("AND");
        Ex hi = need_value(additive(), "in BETWEEN");
        return Ex{lhs + nt + " BETWEEN " + operand(lo, kPrecAdd) + " AND " + operand(hi, kPrecAdd),
                  kPrecPredicate, ExKind::Predicate, left.start};
    }
    if (negated) fail("IN, LIKE or BETWEEN");
    return left;
}

// Builds left to right, each result becoming the left operand of the next operator. A lone operand
// goes back unchecked, which is how NULL and parenthesised predicates reach the callers that
// accept them.
Ex Parser::additive() {
    Ex acc = multiplicative();
    while (is_op("+") || is_op("-") || is_op("||")) {
        const std::string op = next().value;
        need_value(acc, "as an arithmetic operand");
        Ex right = need_value(multiplicative(), "as an arithmetic operand");
        // SQLite binds || tighter than * and +: its operands are parenthesised when compound.
        const bool concat = op == "||";
        // The dialect reads A + B || C from left to right, so the sum is wrapped: ("A" + "B") ||
        // "C". Without the parentheses SQLite would join B and C first.
        std::string l = concat ? operand(acc, kPrecUnary) : operand(acc, kPrecAdd);
        std::string r = concat ? operand(right, kPrecUnary) : operand(right, kPrecAdd, true);
        // A concatenation is also marked kPrecAdd, so as an operand of another || it is wrapped: A
        // || B || C gives ("A" || "B") || "C".
        acc = Ex{l + " " + op + " " + r, kPrecAdd, ExKind::Value, acc.start};
    }
    return acc;
}

Ex Parser::multiplicative() {
    Ex acc = unary();
    while (is_op("*") || is_op("/")) {
        const std::string op = next().value;
        need_value(acc, "as an arithmetic operand");
        Ex right = need_value(unary(), "as an arithmetic operand");
        acc = Ex{operand(acc, kPrecMul) + " " + op + " " + operand(right, kPrecMul, true), kPrecMul,
                 ExKind::Value, acc.start};
    }
    return acc;
}

Ex Parser::unary() {
    // A run of signs recurses once per sign, so each one counts towards the nesting limit.
    Nesting nesting(*this);
    size_t start = i_;
    if (is_op("+") || is_op("-")) {
        const std::string op = next().value;
        Ex e = need_value(unary(), "after a sign");
        std::string inner = operand(e, kPrecUnary);
        // "--" starts a comment in SQLite: a minus before a minus keeps a blank between.
        if (op == "-" && inner.front() == '-') inner.insert(0, " ");
        return Ex{op + inner, kPrecUnary, ExKind::Value, start};
    }
    return primary();
}

// Chooses by token type first and, for words, by a fixed order of tests. Each branch that returns
// leaves the cursor just past what it parsed.
Ex Parser::primary() {
    const size_t start = i_;
    const Token& t = peek();
    switch (t.type) {
        case Tok::Number: ++i_; return Ex{t.value, kPrecPrimary, ExKind::Value, start};
        case Tok::String:
            ++i_;
            return Ex{pg() ? pg::string_literal(t.value) : quote_string(t.value), kPrecPrimary,
                      ExKind::Value, start};
        case Tok::Hex:
            ++i_;
            return Ex{pg() ? pg::hex_literal(t.value) : "X'" + t.value + "'", kPrecPrimary,
                      ExKind::Value, start};
        case Tok::Param:
            // Refused before the count is raised.
            if (schema_mode_) refuse_at(start, "A parameter marker ? is not allowed in a view.");
            ++i_;
            // Raised before the marker is written, so the first marker is number 1. The final
            // count is what the translation reports.
            ++out_.param_count;
            return Ex{pg() ? pg::marker(out_.param_count) : "?", kPrecPrimary, ExKind::Value,
                      start};
        // A delimited name is never a keyword, register or function: "USER" in quotes is a column.
        case Tok::Delimited: return column_ref(false);
        case Tok::Op:
            if (t.value == "(") {
                ++i_;
                // One token of lookahead separates a scalar subquery from a parenthesised
                // condition or value.
                if (is_kw("SELECT")) {
                    std::string q = fullselect(false);
                    expect_op(")");
                    return Ex{"(" + q + ")", kPrecPrimary, ExKind::Value, start};
                }
                Ex inner = condition();
                expect_op(")");
                if (inner.kind == ExKind::Null) need_value(inner, "in parentheses");
                // The parentheses stay in the text and the precedence becomes the highest, so
                // operand() adds no second pair. The kind is kept, so (A = 1) remains a predicate.
                return Ex{"(" + inner.sql + ")", kPrecPrimary, inner.kind, start};
            }
            // fail() always throws, so control does not run on into the next case.
            fail("an expression");
        case Tok::Word: break;
        case Tok::End: fail("an expression");
    }
    if (t.value == "NULL") {
        ++i_;
        return Ex{"NULL", kPrecPrimary, ExKind::Null, start};
    }
    // Must come before the function test, which would take EXISTS ( for an unknown function, and
    // before the reserved-word test, which lists EXISTS and NULL.
    if (t.value == "EXISTS") {
        ++i_;
        expect_op("(");
        if (!is_kw("SELECT")) fail("SELECT");
        std::string q = fullselect(false);
        expect_op(")");
        return Ex{"EXISTS (" + q + ")", kPrecPredicate, ExKind::Predicate, start};
    }
    // Tested before column names, so an undelimited CURRENT_DATE or USER always means the
    // register. Nothing is consumed; special_register() repeats the search from the same token.
    for (const Register& r : kRegisters) {
        if (t.value == r.first && (r.second.empty() || is_kw(std::string(r.second).c_str(), 1)))
            return special_register();
    }
    if (is_op("(", 1)) return function_call();
    // CURRENT is not in the reserved list, so without this line it would be read as a column name.
    if (t.value == "CURRENT") fail("TIMESTAMP, DATE, TIME, SERVER or SCHEMA after CURRENT");
    if (is_reserved()) fail("an expression");
    return column_ref(false);
}

Ex Parser::special_register() {
    const size_t start = i_;
    for (const Register& r : kRegisters) {
        if (peek().value != r.first) continue;
        if (!r.second.empty() && !is_kw(std::string(r.second).c_str(), 1)) continue;
        i_ += r.second.empty() ? 1 : 2;
        std::string words = std::string(r.first) + (r.second.empty() ? "" : " ") +
                            std::string(r.second);
        if (pg()) {
            // Both spellings lead to the same key: CURRENT DATE gives DATE from the second word,
            // and CURRENT_DATE gives DATE from the text after the underscore. USER has no
            // underscore, so find() returns npos, adding 1 wraps to 0, and the whole word is used.
            std::string v = pg::register_value(r.second.empty() ? std::string(r.first.substr(
                                                                      r.first.find('_') + 1))
                                                                : std::string(r.second),
                                               schema_mode_);
            if (v.empty())
                refuse_at(start, "The special register " + words +
                                     " is not allowed in a stored definition.");
            return Ex{v, kPrecPrimary, ExKind::Value, start};
        }
        if (!schema_mode_) return Ex{r.function, kPrecPrimary, ExKind::Value, start};
        if (r.builtin == nullptr)
            refuse_at(start,
                      "The special register " + words + " is not allowed in a stored definition.");
        // The parentheses make the built-in expression whatever it holds a primary, as the
        // precedence claims.
        return Ex{"(" + r.builtin() + ")", kPrecPrimary, ExKind::Value, start};
    }
    fail("a special register");
}

// Called with the cursor on a word that is followed by an opening parenthesis. Only the names in
// kAggregates are known; another name is refused.
Ex Parser::function_call() {
    const size_t start = i_;
    const Token& name = peek();
    const Aggregate* agg = nullptr;
    for (const Aggregate& a : kAggregates)
        if (name.value == a.name) agg = &a;
    if (agg == nullptr) refuse_at(start, "The function \"" + name.text + "\" is not known.");
    i_ += 2;  // name and "("
    std::string fn(agg->name);
    std::string sql;
    // MAX(*) does not match here and goes on to additive(), which fails at the star.
    if (agg->star && accept_op("*")) {
        sql = fn + "(*)";
    } else {
        std::string quant;
        if (accept_kw("DISTINCT"))
            quant = "DISTINCT ";
        else
            accept_kw("ALL");
        Ex arg = need_value(additive(), "as a function argument");
        sql = fn + "(" + quant + arg.sql + ")";
    }
    expect_op(")");
    return Ex{sql, kPrecPrimary, ExKind::Value, start};
}

// A qualifier Q of Q.C: a correlation name in scope, else a table of the default schema.
std::string Parser::resolve_qualifier(const std::string& name) const {
    // Searched from the innermost scope outwards, so a correlation name in a subquery hides the
    // same name outside it.
    for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
        auto found = it->find(name);
        if (found != it->end()) return found->second;
    }
    return object_sql(ctx_.default_schema + "." + name);
}

// C, Q.C or S.T.C; with `allow_star` also Q.* and S.T.* (select lists).
Ex Parser::column_ref(bool allow_star) {
    const size_t start = i_;
    std::vector<std::string> parts;
    parts.push_back(identifier("a column name"));
    while (accept_op(".")) {
        // A star may follow one or two names; after three, the test below refuses whatever comes
        // next.
        if (allow_star && is_op("*") && parts.size() <= 2) {
            ++i_;
            std::string q = parts.size() == 1 ? resolve_qualifier(parts[0])
                                              : object_sql(parts[0] + "." + parts[1]);
            return Ex{q + ".*", kPrecPrimary, ExKind::Value, start};
        }
        if (parts.size() == 3) fail("an operator");
        // After a dot even a reserved word is taken as a name, as in T.ORDER.
        parts.push_back(identifier("a column name"));
    }
    std::string sql;
    switch (parts.size()) {
        case 1: sql = quote_ident(parts[0]); break;
        case 2: sql = resolve_qualifier(parts[0]) + "." + quote_ident(parts[1]); break;
        // A three-part name states its schema, so correlation names are not consulted.
        default: sql = object_sql(parts[0] + "." + parts[1]) + "." + quote_ident(parts[2]);
    }
    return Ex{sql, kPrecPrimary, ExKind::Value, start};
}

}  // namespace zbk::sql
