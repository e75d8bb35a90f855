// The tokenizer of the servers' SQL dialect: words, delimited names, literals, operators.
#include "token.h"

#include <array>
#include <cctype>

namespace zbk::sql {
namespace {

// Turns statement text into tokens in a single pass from left to right. Each round of the loop in
// tokenize skips blanks and comments, chooses a branch by the next character or two, fills one
// token and moves the index past it. The order of the branches matters, because a hexadecimal
// constant begins like a word and a comment begins like an operator. Quoted pieces share
// read_quoted, which removes the doubling of quotes. The first error ends the pass with the
// offending text in err.
bool is_word_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// Ordinary identifiers: a letter first, then letters, digits and _ # @ $.
bool is_word_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '#' || c == '@' ||
           c == '$';
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Operators, longest first so that "<>" wins over "<".
constexpr std::array<std::string_view, 17> kOperators = {
    "<>", "<=", ">=", "||", "=", "<", ">", "(", ")", ",", ".", ";", "+", "-", "*", "/", "?",
};

std::string upper(std::string_view s) {
    std::string r(s);
    // toupper is undefined for negative values other than EOF, and a plain char may be negative
    // for bytes above 127, hence the cast. The other character tests cast for the same reason.
    for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

// Reads a quoted piece starting at text[i] == q, with the quote doubled inside. Returns the
// index after the closing quote, or npos when it is not closed.
size_t read_quoted(std::string_view text, size_t i, char q, std::string& value) {
    size_t j = i + 1;
    value.clear();
    while (j < text.size()) {
        if (text[j] == q) {
            // Two quotes in a row stand for one in the value, and both are stepped over so that
            // the second is not taken for the end. For 'it''s' from index 0 the value is it's and
            // the result is 7.
            if (j + 1 < text.size() && text[j + 1] == q) {
                value += q;
                j += 2;
                continue;
            }
            return j + 1;
        }
        value += text[j++];
    }
    return std::string_view::npos;
}

// Shortens long text for messages to at most 20 bytes; substr stops by itself at the end of the
// text.
std::string head(std::string_view text, size_t i) {
    constexpr size_t kShown = 20;
    return std::string(text.substr(i, kShown));
}

}  // namespace

// A vector can be reused, as it is emptied first. After a false return it still holds the tokens
// read before the error and has no End token.
bool tokenize(std::string_view text, std::vector<Token>& out, LexError& err) {
    out.clear();
    size_t i = 0;
    const size_t n = text.size();
    while (true) {
        while (i < n && is_blank(text[i])) ++i;
        // Must come before the operators, or "--" would be read as two minus signs. The line end
        // is left for the blank loop, and the new round finds any comment that follows directly.
        if (i + 1 < n && text[i] == '-' && text[i + 1] == '-') {
            while (i < n && text[i] != '\n') ++i;
            continue;
        }
        if (i + 1 < n && text[i] == '/' && text[i + 1] == '*') {
            size_t end = text.find("*/", i + 2);
            if (end == std::string_view::npos) {
                err = {head(text, i), "The comment beginning with \"/*\" is not closed."};
                return false;
            }
            i = end + 2;
            continue;
        }
        Token t;
        // Taken after blanks and comments are skipped, so it is the offset of the token's own
        // first character.
        t.pos = i;
        // Text that ends in blanks or a comment arrives here too, so each successful call adds
        // exactly one End token, as the last.
        if (i >= n) {
            t.type = Tok::End;
            t.text = "<END-OF-STATEMENT>";
            out.push_back(t);
            return true;
        }
        const char c = text[i];
        // Tested before words because X is a letter. Only a quote directly after it makes a
        // constant; in X 'AB' the X is a word.
        if ((c == 'X' || c == 'x') && i + 1 < n && text[i + 1] == '\'') {
            size_t end = read_quoted(text, i + 1, '\'', t.value);
            if (end == std::string_view::npos) {
                err = {head(text, i), "The hexadecimal constant is not closed."};
                return false;
            }
            t.text = std::string(text.substr(i, end - i));
            // X'' passes with an empty value, as zero is even; X'4A1' is refused for its three
            // digits.
            bool ok = t.value.size() % 2 == 0;
            for (char h : t.value) ok = ok && std::isxdigit(static_cast<unsigned char>(h)) != 0;
            if (!ok) {
                err = {t.text, "The hexadecimal constant " + t.text +
                                   " needs an even number of hexadecimal digits."};
                return false;
            }
            // The value is folded so that x'4a' and X'4A' give the same digits; text keeps the
            // spelling as written.
            t.value = upper(t.value);
            t.type = Tok::Hex;
            i = end;
        } else if (is_word_start(c)) {
            size_t j = i;
            while (j < n && is_word_char(text[j])) ++j;
            t.type = Tok::Word;
            t.text = std::string(text.substr(i, j - i));
            t.value = upper(t.text);
            i = j;
        } else if (c == '"') {
            size_t end = read_quoted(text, i, '"', t.value);
            if (end == std::string_view::npos) {
                err = {head(text, i),
                       "The delimited name beginning with " + head(text, i) + " is not closed."};
                return false;
            }
            t.text = std::string(text.substr(i, end - i));
            // An empty name is refused here, while the string branch below accepts '' as an empty
            // string.
            if (t.value.empty()) {
                err = {t.text, "A delimited name " + t.text + " must not be empty."};
                return false;
            }
            t.type = Tok::Delimited;
            i = end;
        } else if (c == '\'') {
            size_t end = read_quoted(text, i, '\'', t.value);
            if (end == std::string_view::npos) {
                err = {head(text, i),
                       "The string constant beginning with " + head(text, i) + " is not closed."};
                return false;
            }
            t.type = Tok::String;
            t.text = std::string(text.substr(i, end - i));
            i = end;
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < n &&
                    std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
            size_t j = i;
            while (j < n && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
            // Digits may be missing on one side of the point: 12.50, .5 and 12. are each one
            // token. The branch condition ensures at least one digit.
            if (j < n && text[j] == '.') {
                ++j;
                while (j < n && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
            }
            t.type = Tok::Number;
            t.text = std::string(text.substr(i, j - i));
            t.value = t.text;
            // A number running into a word is refused as a whole: 12AB is reported as 12AB and not
            // split into 12 and AB.
            if (j < n && is_word_char(text[j])) {
                size_t k = j;
                while (k < n && is_word_char(text[k])) ++k;
                std::string bad(text.substr(i, k - i));
                err = {bad, "The number " + bad + " is not valid."};
                return false;
            }
            i = j;
        } else {
            bool found = false;
            for (std::string_view op : kOperators) {
                // Near the end substr returns a shorter piece, which then differs from the longer
                // operators, so a final '<' still matches as "<".
                if (text.substr(i, op.size()) == op) {
                    t.type = op == "?" ? Tok::Param : Tok::Op;
                    t.value = std::string(op);
                    t.text = t.value;
                    i += op.size();
                    found = true;
                    break;
                }
            }
            if (!found) {
                std::string bad(1, c);
                err = {bad, "The character \"" + bad + "\" is not valid in a statement."};
                return false;
            }
        }
        out.push_back(std::move(t));
    }
}

}  // namespace zbk::sql
