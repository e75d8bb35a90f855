// The translations of the process kept by their text. A translation depends on nothing but the
// text, the default schema and the dialect, so a kept one is the one a new translation would
// give. The most recent ones are kept, up to a bound.
#include "session/translations.h"

#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace zbk {

namespace {

constexpr size_t kKept = 512;
constexpr size_t kLongest = 256;  // longer texts (definitions) rarely come twice

struct Kept {
    std::mutex mutex;
    std::unordered_map<std::string, sql::Translation> by_key;
    std::deque<std::string> order;  // the oldest first
};

Kept& kept() {
    static Kept* k = new Kept;  // never freed: statements may still be translated at exit
    return *k;
}

std::string key_of(std::string_view text, const sql::Context& ctx) {
    std::string key;
    key.reserve(text.size() + ctx.default_schema.size() + 3);
    key += static_cast<char>('0' + static_cast<int>(ctx.dialect));
    key += ctx.default_schema;
    key += '\0';
    key += text;
    return key;
}

}  // namespace

sql::Translation kept_translation(std::string_view text, const sql::Context& ctx) {
    if (text.size() > kLongest) return sql::translate(text, ctx);
    std::string key = key_of(text, ctx);
    Kept& k = kept();
    {
        std::lock_guard<std::mutex> lock(k.mutex);
        auto it = k.by_key.find(key);
        if (it != k.by_key.end()) return it->second;
    }
    sql::Translation t = sql::translate(text, ctx);
    std::lock_guard<std::mutex> lock(k.mutex);
    if (k.by_key.emplace(key, t).second) {
        k.order.push_back(std::move(key));
        if (k.order.size() > kKept) {
            k.by_key.erase(k.order.front());
            k.order.pop_front();
        }
    }
    return t;
}

}  // namespace zbk
