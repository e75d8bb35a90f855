// Formatting of query results for `zbk sql`.
#include "output.h"

#include <string>
#include <vector>

namespace zbk::tool {

namespace {

// Turns a StatementResult into text, either as an aligned table or as tab-separated lines. Both
// printers pass each cell through shown, which puts in the caller's marker for NULL and uses hex
// for bytes. print_table first collects all lines, because column widths are known only after the
// last row; print_tsv needs no widths and writes row by row.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "X'";
    // Unsigned, so that bytes from 0x80 up give an index from 0 to 15: 0xC3 becomes C and 3.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out + "'";
}

std::string shown(const admin::Cell& c, const char* null_text) {
    switch (c.kind) {
        case admin::Cell::Kind::Null: return null_text;
        case admin::Cell::Kind::Bytes: return hex(c.value);
        default: return c.value;
    }
}

}  // namespace

void print_table(std::ostream& out, const admin::StatementResult& r) {
    std::vector<std::vector<std::string>> lines;
    lines.push_back(r.columns);
    for (const auto& row : r.rows) {
        std::vector<std::string> line;
        for (const auto& c : row) line.push_back(shown(c, "-"));
        lines.push_back(std::move(line));
    }
    // Widths cover the header as well as the values: a column ID holding 7 and 120 gets width 3.
    // As each width is the maximum over all lines, the padding computed in emit cannot go below
    // zero.
    std::vector<size_t> width(r.columns.size(), 0);
    for (const auto& line : lines)
        for (size_t i = 0; i < line.size() && i < width.size(); ++i)
            width[i] = std::max(width[i], line[i].size());
    auto emit = [&](const std::vector<std::string>& line) {
        std::string text;
        for (size_t i = 0; i < line.size() && i < width.size(); ++i) {
            if (i) text += "  ";
            text += line[i];
            if (i + 1 < line.size()) text.append(width[i] - line[i].size(), ' ');
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        out << text << "\n";
    };
    if (!r.columns.empty()) {
        emit(lines[0]);
        std::vector<std::string> rule;
        for (size_t w : width) rule.push_back(std::string(w, '-'));
        emit(rule);
    }
    // Starts at 1 because lines[0] is the header, already written above.
    for (size_t i = 1; i < lines.size(); ++i) emit(lines[i]);
    out << "\n  " << r.rows.size() << " record(s) selected.\n\n";
}

void print_tsv(std::ostream& out, const admin::StatementResult& r) {
    for (const auto& row : r.rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            if (i) line += '\t';
            line += shown(row[i], "\\N");
        }
        out << line << "\n";
    }
}

}  // namespace zbk::tool
