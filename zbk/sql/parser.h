// The recursive-descent parser of the dialect. It emits the SQLite text as it goes: each rule
// returns the SQLite text of what it parsed. The grammar is written down in GRAMMAR.md.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "column_types.h"
#include "token.h"
#include "translate.h"

namespace zbk::sql {

// A refusal: the offending token and a message naming it. Thrown inside the parser only and
// turned into 42601 by translate().
struct SyntaxError {
    std::string token;
    std::string message;
};

// An expression as emitted: its SQLite text, its precedence level (to parenthesise operands
// where SQLite would group differently) and whether it is a predicate or a plain value.
enum class ExKind { Value, Predicate, Null };

struct Ex {
    std::string sql;
    int prec = 0;
    ExKind kind = ExKind::Value;
    size_t start = 0;  // index of its first token, for messages
};

// Precedence levels, lowest first.
enum Prec {
    kPrecOr = 1,
    kPrecAnd,
    kPrecNot,
    kPrecPredicate,
    kPrecAdd,
    kPrecMul,
    kPrecUnary,
    kPrecPrimary,
};

class Parser {
public:
    Parser(const std::vector<Token>& tokens, const Context& ctx, Translation& out);

    // Parses the one statement of the text and fills out.sqlite, kind, object, param_count.
    void statement();

private:
    // Tokens.
    const Token& peek(size_t ahead = 0) const;
    bool is_kw(const char* kw, size_t ahead = 0) const;
    bool is_op(const char* op, size_t ahead = 0) const;
    bool accept_kw(const char* kw);
    bool accept_op(const char* op);
    void expect_kw(const char* kw);
    void expect_op(const char* op);
    const Token& next();
    bool is_reserved(size_t ahead = 0) const;
    [[noreturn]] void fail(const std::string& expected) const;
    [[noreturn]] void refuse_at(size_t index, const std::string& message) const;

    // Names.
    bool pg() const { return ctx_.dialect == Dialect::Postgres; }
    // A stored object name S.N as the engine's quoted name.
    std::string object_sql(const std::string& stored) const;
    bool at_identifier() const;
    std::string identifier(const char* what);
    std::string object_name(const char* what);
    std::string column_list(int* count = nullptr);

    // Expressions (parse_expr.cpp).
    Ex condition();
    Ex and_term();
    Ex not_factor();
    Ex predicate();
    Ex additive();
    Ex multiplicative();
    Ex unary();
    Ex primary();
    Ex column_ref(bool allow_star);
    Ex function_call();
    Ex special_register();
    Ex need_value(Ex e, const char* where) const;
    Ex comparand(Ex e) const;
    Ex need_predicate(Ex e) const;
    Ex value_or_null();
    std::string operand(const Ex& e, int prec, bool right = false) const;
    std::string resolve_qualifier(const std::string& name) const;

    // Queries (parse_query.cpp).
    std::string fullselect(bool rows_in_order = true);
    std::string select_term();
    std::string subselect();
    struct SelectItem {
        std::string sql;
        std::string name;  // quoted result column name, "" when the engine names it
    };
    // What fullselect needs to know of the subselect parsed last.
    struct SelectShape {
        bool distinct = false;
        bool grouped = false;
        std::vector<SelectItem> items;  // empty for * and T.*
        std::string tail;               // its text from FROM on
    };
    std::string select_list(std::vector<SelectItem>& items);
    std::string plain_name_at(size_t from, size_t to) const;
    std::string distinct_in_order_read(const SelectShape& shape) const;
    std::string from_clause();
    std::string order_by(bool plain);
    size_t find_from() const;

    // Data changes (parse_dml.cpp).
    void insert_stmt();
    void update_stmt();
    void delete_stmt();

    // Definitions (parse_ddl.cpp).
    void create_stmt();
    void create_table();
    void create_index(bool unique);
    void create_view();
    void drop_stmt();
    void alter_stmt();
    ColumnType column_type();
    int int_literal(const char* what, int lo, int hi);
    struct ColumnInfo {
        ColumnType type;
        bool not_null = false;
    };
    std::string column_def(bool for_alter, std::vector<std::string>* primary_key,
                           std::map<std::string, ColumnInfo>* columns);
    std::vector<std::string> key_columns();
    std::string default_value(const ColumnType& t, bool for_alter);

    const std::vector<Token>& t_;
    size_t i_ = 0;
    const Context& ctx_;
    Translation& out_;
    bool schema_mode_ = false;  // inside a stored definition: built-in functions only
    SelectShape last_select_;
    // Correlation names in scope, innermost last: name -> SQLite qualifier.
    std::vector<std::map<std::string, std::string>> scopes_;

    // One level of nesting (unary, not_factor and select_term each hold one while they run):
    // a statement nested deeper than the parser's limit is refused before the recursion can
    // exhaust the stack.
    class Nesting {
    public:
        explicit Nesting(Parser& p);
        ~Nesting() { --p_.depth_; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        Parser& p_;
    };
    int depth_ = 0;
};

// Quoting and literals shared by the parser files.
std::string quote_ident(const std::string& name);
std::string quote_string(const std::string& text);

}  // namespace zbk::sql
