// Statements of a SQLite connection kept by their text. SQLite checks a prepared statement's
// schemas when it runs and prepares it again by itself when one of them changed; a statement
// over the main schema would therefore be prepared again after each definition of the file,
// which is why only statements of the temporary schema or of no schema are kept. Whether a
// kept one is still what a new preparation would give is judged by two things only: no
// rollback since (which may take the schemas back to any earlier state) and the temporary
// schema's version unchanged.
#include "sqlite/sqlite_kept_statements.h"

#include <algorithm>

namespace zbk::engine {

namespace {

constexpr size_t kKept = 32;

}  // namespace

bool KeptStatements::may_keep(const SchemaNote& note) {
    return note.definitions == 0 && !note.rolls_back && !note.main_objects;
}

KeptState KeptStatements::now() {
    KeptState s;
    if (closed_ || !index_) return s;
    if (!temp_version_ &&
        sqlite3_prepare_v3(db_, "PRAGMA temp.schema_version", -1, SQLITE_PREPARE_PERSISTENT,
                           &temp_version_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(temp_version_);
        temp_version_ = nullptr;
        return s;
    }
    int rc = sqlite3_step(temp_version_);
    if (rc == SQLITE_ROW) s.temp_version = sqlite3_column_int(temp_version_, 0);
    sqlite3_reset(temp_version_);
    if (rc == SQLITE_ROW) s.rollbacks = catalog_rollbacks(index_);
    return s;
}

bool KeptStatements::has(std::string_view text) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return e.text == text; });
}

sqlite3_stmt* KeptStatements::take(std::string_view text, const KeptState& state,
                                   SchemaNote& note) {
    if (state.rollbacks < 0) return nullptr;
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const Entry& e) { return e.text == text; });
    if (it == entries_.end()) return nullptr;
    Entry e = std::move(*it);
    entries_.erase(it);
    if (e.state.rollbacks != state.rollbacks || e.state.temp_version != state.temp_version) {
        sqlite3_finalize(e.st);
        return nullptr;
    }
    note = std::move(e.note);
    return e.st;
}

void KeptStatements::give(std::string_view text, sqlite3_stmt* st, const SchemaNote& note,
                          const KeptState& state) {
    sqlite3_reset(st);
    const bool taken = std::any_of(entries_.begin(), entries_.end(),
                                   [&](const Entry& e) { return e.text == text; });
    if (closed_ || state.rollbacks < 0 || !may_keep(note) || taken) {
        sqlite3_finalize(st);
        return;
    }
    sqlite3_clear_bindings(st);
    if (entries_.size() >= kKept) {
        sqlite3_finalize(entries_.front().st);
        entries_.erase(entries_.begin());
    }
    entries_.push_back(Entry{std::string(text), st, note, state});
}

void KeptStatements::close() {
    for (Entry& e : entries_) sqlite3_finalize(e.st);
    entries_.clear();
    sqlite3_finalize(temp_version_);
    temp_version_ = nullptr;
    closed_ = true;
}

}  // namespace zbk::engine
