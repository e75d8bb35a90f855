// The instance directory and its zbk.conf: "key = value" lines, "#" comment lines, the keys
// `user` and `default_server`.
#include "common/instance.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "common/names.h"

namespace fs = std::filesystem;

namespace zbk {

namespace {

// The keys of zbk.conf: each takes a short name, or any text (`free_text`); `may_be_empty`
// ones may be empty.
struct ConfigKey {
    const char* key;
    // A pointer to member lets load_config() fill the right field of Config without a branch for
    // each key.
    std::string Config::*field;
    bool may_be_empty;
    bool free_text = false;
};

// A new key needs a row here and its name in the message of set_config(), which lists the keys by
// hand.
const ConfigKey kConfigKeys[] = {
    {"user", &Config::user, false},
    {"default_server", &Config::default_server, true},
    {"pg_admin", &Config::pg_admin, true, true},
};

const ConfigKey* find_key(std::string_view key) {
    for (const auto& k : kConfigKeys)
        if (key == k.key) return &k;
    return nullptr;
}

// Strips '\r' too, so a file with CRLF line ends parses the same. The result points into the
// caller's text and must not outlive it.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Passes the same text as token and as message; a message that is not empty keeps failure() from
// using the table's wording.
Outcome config_error(const fs::path& file, int line, const std::string& what) {
    std::string msg = file.string() + " line " + std::to_string(line) + ": " + what;
    return failure("58004", {msg}, msg);
}

// One line of zbk.conf: a comment or blank line has no key.
struct ConfigLine {
    // The line exactly as read, so set_config() can write back comments, blank lines and other
    // keys unchanged.
    std::string text;
    std::string key;
    std::string value;
};

Outcome parse_line(const fs::path& file, int number, const std::string& text, ConfigLine& out) {
    out = ConfigLine{text, "", ""};
    std::string_view t = trim(text);
    if (t.empty() || t.front() == '#') return Outcome{};
    // Splits at the first '=' only, so a value may hold more of them: `pg_admin = host=db
    // port=5433` gives the value `host=db port=5433`.
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return config_error(file, number, "expected \"key = value\"");
    std::string key(trim(t.substr(0, eq)));
    std::string value(trim(t.substr(eq + 1)));
    const ConfigKey* k = find_key(key);
    if (!k) return config_error(file, number, "unknown key \"" + key + "\"");
    // Free text and a permitted empty value skip the name check; an empty `user` goes through it
    // and is refused with 42602.
    if (!(value.empty() && k->may_be_empty) && !k->free_text) {
        Outcome why;
        std::optional<std::string> name = check_short_name(value, &why);
        if (!name)
            return config_error(file, number, "invalid value for " + key + ": " + why.message);
        // Stores the upper-case form, so a server written as `test` in the file is TEST in Config.
        value = *name;
    }
    out.key = key;
    out.value = value;
    return Outcome{};
}

Outcome read_lines(const fs::path& file, std::vector<ConfigLine>& lines) {
    lines.clear();
    std::ifstream in(file);
    // A missing file is success with no lines: load_config() then uses its defaults and
    // set_config() starts a new file.
    if (!in) return Outcome{};
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        ConfigLine line;
        Outcome o = parse_line(file, ++number, text, line);
        // The first bad line ends the reading, so set_config() also refuses to rewrite a file that
        // does not parse.
        if (!o.ok()) return o;
        lines.push_back(std::move(line));
    }
    return Outcome{};
}

}  // namespace

fs::path instance_dir() {
    const char* env = std::getenv("ZBK_INSTANCE");
    if (env && *env) return fs::path(env);
    return fs::path("zbk");
}

fs::path config_file(const fs::path& instance) { return instance / "zbk.conf"; }

Outcome check_instance(const fs::path& instance) {
    std::error_code ec;
    if (fs::is_directory(instance, ec)) return Outcome{};
    return failure("08001", {"INSTANCE NOT FOUND", instance.string()},
                   "The instance " + instance.string() +
                       " does not exist: set ZBK_INSTANCE to the instance directory, or create "
                       "it with zbk init.");
}

// Tries the login name of the session, which a process without a terminal may not have, then the
// account of the effective user id, then the fixed name ZBK. The cut to 8 matches the length limit
// of check_short_name().
std::string login_user() {
    std::string name;
    char buf[256];
    if (getlogin_r(buf, sizeof buf) == 0) name = buf;
    if (name.empty()) {
        if (const passwd* pw = getpwuid(geteuid())) name = pw->pw_name;
    }
    if (name.empty()) name = "ZBK";
    return upper(name.substr(0, 8));
}

Outcome load_config(const fs::path& instance, Config& out) {
    out = Config{};
    std::vector<ConfigLine> lines;
    Outcome o = read_lines(config_file(instance), lines);
    if (!o.ok()) return o;
    // Lines are applied in file order, so the last of several lines with the same key wins.
    // Comment and blank lines have an empty key, which find_key() does not know.
    for (const auto& l : lines)
        if (const ConfigKey* k = find_key(l.key)) out.*(k->field) = l.value;
    if (out.user.empty()) out.user = login_user();
    return Outcome{};
}

// umask() sets the new mask and returns the previous one, so one call does both. Nested objects
// must end in reverse order for the first mask to come back.
PrivateFiles::PrivateFiles() : old_(umask(077)) {}
PrivateFiles::~PrivateFiles() { umask(old_); }

bool make_instance_dirs(const fs::path& instance, std::string& why) {
    std::error_code ec;
    fs::path parent = instance.parent_path();
    // Done before PrivateFiles takes effect, so that missing parents get the caller's umask. A
    // relative path such as `zbk` has an empty parent and needs none.
    if (!parent.empty()) fs::create_directories(parent, ec);
    PrivateFiles private_files;
    // A folder that exists already is no error here, and its mode stays as it was; `ec` carries
    // the first failure past the remaining steps.
    if (!ec) fs::create_directory(instance, ec);
    if (!ec) fs::create_directory(instance / "servers", ec);
    if (ec) why = ec.message();
    return !ec;
}

std::string open_to_others(const fs::path& instance, unsigned& mode) {
    std::error_code ec;
    auto check = [&mode](const fs::path& p) {
        struct stat st;
        // lstat() looks at a link itself, not its target, and links are passed over. The mask 077
        // picks the group and other bits: 0640 is reported, 0600 is not.
        if (lstat(p.c_str(), &st) != 0 || S_ISLNK(st.st_mode) || (st.st_mode & 077) == 0)
            return false;
        mode = st.st_mode & 07777;
        return true;
    };
    if (check(instance)) return instance.string();
    for (fs::recursive_directory_iterator it(instance, ec), end; !ec && it != end; it.increment(ec))
        if (check(it->path())) return it->path().string();
    return "";
}

bool write_file_atomic(const fs::path& file, const std::string& content) {
    PrivateFiles private_files;
    fs::path tmp = file;
    // The temporary name lies in the same folder, so the rename stays within one file system, and
    // the process id keeps two processes from writing to the same temporary file.
    tmp += ".tmp-" + std::to_string(getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << content;
        // Without the flush, an error such as a full disk might show only when the stream closes,
        // after the test below.
        out.flush();
        if (!out) {
            std::error_code ec;
            fs::remove(tmp, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(tmp, file, ec);
    if (ec) fs::remove(tmp, ec);
    return !ec;
}

// Checks key and value before touching the file, then rebuilds it from the lines read and replaces
// it whole. An empty value that the key permits removes the setting.
Outcome set_config(const fs::path& instance, std::string_view key, std::string_view value) {
    fs::path file = config_file(instance);
    const ConfigKey* k = find_key(key);
    if (!k) {
        std::string msg = "unknown key \"" + std::string(key) +
                          "\" (keys: user, default_server, pg_admin)";
        return failure("58004", {msg}, msg);
    }
    std::string stored(value);
    // A line break in the value would turn into a further line of the file, read as a setting of
    // its own.
    if (stored.find_first_of("\r\n") != std::string::npos) {
        std::string msg = "the value of " + std::string(key) + " must be one line";
        return failure("58004", {msg}, msg);
    }
    if (!(value.empty() && k->may_be_empty) && !k->free_text) {
        Outcome why;
        std::optional<std::string> name = check_short_name(value, &why);
        if (!name) return why;
        stored = *name;
    }
    std::vector<ConfigLine> lines;
    Outcome o = read_lines(file, lines);
    if (!o.ok()) return o;
    std::ostringstream out;
    bool written = false;
    for (const auto& l : lines) {
        if (l.key != key) {
            out << l.text << "\n";
            continue;
        }
        // The first line with the key is replaced in place and later ones are dropped. Setting
        // user to `carl` over `user = ANNA`, a comment and `user = BOB` leaves `user = CARL` and
        // the comment.
        if (!written && !stored.empty()) out << key << " = " << stored << "\n";
        written = true;
    }
    // Reached with `written` false only when no line had the key; the setting then goes to the
    // end.
    if (!written && !stored.empty()) out << key << " = " << stored << "\n";
    if (!write_file_atomic(file, out.str())) {
        std::string msg = "cannot write " + file.string();
        return failure("58004", {msg}, msg);
    }
    return Outcome{};
}

}  // namespace zbk
