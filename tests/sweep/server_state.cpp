// Server files read with SQLite directly, opened read-only so that the reading changes nothing.
#include "server_state.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace sweep {

namespace fs = std::filesystem;

namespace {

struct Db {
    sqlite3* db = nullptr;
    explicit Db(const fs::path& file) {
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            db = nullptr;
        }
    }
    ~Db() { sqlite3_close(db); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
};

std::string quoted(const std::string& name) {
    std::string q = "\"";
    for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

std::string value_text(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
        case SQLITE_NULL: return "\\N";
        case SQLITE_BLOB: {
            auto p = static_cast<const unsigned char*>(sqlite3_column_blob(st, i));
            int n = sqlite3_column_bytes(st, i);
            std::string s = "X'";
            char hex[3];
            for (int k = 0; k < n; ++k) {
                std::snprintf(hex, sizeof hex, "%02X", p[k]);
                s += hex;
            }
            return s + "'";
        }
        default: {
            auto p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            return std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(st, i)));
        }
    }
}

// Runs a query; returns false with `error` set when it cannot be prepared or stepped.
bool query(sqlite3* db, const std::string& sql, std::vector<std::string>* columns,
           std::vector<Row>& rows, std::string* error = nullptr) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        if (error) *error = sqlite3_errmsg(db);
        sqlite3_finalize(st);
        return false;
    }
    int n = sqlite3_column_count(st);
    if (columns)
        for (int i = 0; i < n; ++i) columns->emplace_back(sqlite3_column_name(st, i));
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        Row r;
        for (int i = 0; i < n; ++i) r.push_back(value_text(st, i));
        rows.push_back(std::move(r));
    }
    if (rc != SQLITE_DONE && error) *error = sqlite3_errmsg(db);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
}

}  // namespace

std::string integrity(const fs::path& db) {
    Db d(db);
    if (!d.db) return "cannot open " + db.string();
    std::vector<Row> rows;
    std::string error;
    if (!query(d.db, "PRAGMA integrity_check", nullptr, rows, &error)) return error;
    std::string all;
    for (const auto& r : rows) all += (all.empty() ? "" : "; ") + r.at(0);
    return all;
}

Table read_table(const fs::path& db, const std::string& name) {
    Table t;
    Db d(db);
    if (!d.db) return t;
    std::vector<Row> type;
    query(d.db, "SELECT type FROM sqlite_master WHERE name = '" + name + "'", nullptr, type);
    if (type.empty()) return t;
    t.type = type[0][0];
    query(d.db, "SELECT * FROM " + quoted(name), &t.columns, t.rows);
    return t;
}

Dump dump_instance(const fs::path& instance, const Ignored& ignored) {
    Dump dump;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(instance / "servers"))
        if (e.path().extension() == ".db") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::string server = file.stem().string();
        Db d(file);
        if (!d.db) {
            dump[server].push_back("cannot open");
            continue;
        }
        std::vector<Row> objects;
        query(d.db,
              "SELECT type, name, sql FROM sqlite_master WHERE name LIKE '%.%' OR name = "
              "'zbk_server' ORDER BY name",
              nullptr, objects);
        for (const auto& o : objects) {
            auto& lines = dump[server + " " + o[1]];
            lines.push_back(o[0] + ": " + o[2]);
            if (o[0] != "table") continue;
            std::vector<std::string> cols;
            std::vector<Row> rows;
            query(d.db, "SELECT * FROM " + quoted(o[1]), &cols, rows);
            std::vector<std::string> shown;
            for (const auto& r : rows) {
                std::string line;
                for (size_t i = 0; i < r.size(); ++i)
                    line += (i ? " | " : "") +
                            (ignored.count({o[1], cols[i]}) ? std::string("*") : r[i]);
                shown.push_back(line);
            }
            std::sort(shown.begin(), shown.end());
            for (auto& s : shown) lines.push_back("  " + s);
        }
    }
    return dump;
}

std::vector<std::string> diff(const Dump& want, const Dump& got, size_t limit) {
    std::vector<std::string> out;
    auto add = [&](const std::string& s) {
        if (out.size() < limit) out.push_back(s);
    };
    for (const auto& [key, lines] : want) {
        auto it = got.find(key);
        if (it == got.end()) {
            add("missing " + key);
            continue;
        }
        if (it->second == lines) continue;
        std::vector<std::string> a = lines, b = it->second, only_a, only_b;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(only_a));
        std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(only_b));
        for (const auto& l : only_a) add(key + " want: " + l);
        for (const auto& l : only_b) add(key + " got:  " + l);
        if (only_a.empty() && only_b.empty()) add(key + " rows differ in count");
    }
    for (const auto& [key, lines] : got)
        if (!want.count(key)) add("extra " + key + (lines.empty() ? "" : " (" + lines[0] + ")"));
    return out;
}

}  // namespace sweep
