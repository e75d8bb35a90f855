// The admin tool `zbk`: the instance owner's command line over the admin interface. Exit codes:
// 0 success, 1 a failed operation or statement, 2 a usage error.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "output.h"
#include "zbk/admin.h"
#include "zbk/zbkapp.h"

namespace fs = std::filesystem;
using zbk::admin::Status;

namespace {

// Turns a command line into calls of the zbk::admin interface and their outcome into an exit code.
// main takes off a leading --instance, answers version and help requests itself, and otherwise
// looks the verb up in kVerbs and runs its function with the remaining arguments. That function
// checks them, mostly through parse, before the admin call that does the work, and passes the
// resulting Status to report. Errors and warnings go to standard error, so standard output holds
// only what was asked for.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// One row of the verb table. The function gets only the arguments after the verb, and its return
// value becomes the exit code of the process.
struct Verb {
    const char* name;
    const char* synopsis;
    const char* help;
    int (*run)(const fs::path& instance, const std::vector<std::string>& args);
};

// Declared ahead because of a circle: the verb functions call usage_error, which prints the help
// from kVerbs, which in turn needs the addresses of the verb functions.
int usage_error(const std::string& what);
int report(const std::string& verb, const Status& s);

// Options of a verb: "--name value" pairs and flags, the rest positional.
struct Parsed {
    std::vector<std::string> positional;
    // Kept in command line order, repeats included; a flag is stored with an empty value.
    std::vector<std::pair<std::string, std::string>> options;
    // Empty when parsing succeeded. Callers test it first, because parse stops at the first error
    // and leaves the other members partly filled.
    std::string error;

    // The first occurrence wins: "--version 05 --version 06" gives "05". A flag that was given
    // yields a pointer to an empty string, so presence is tested on the pointer, not on the text.
    // The pointer refers into this object and must not outlive it.
    const std::string* get(const std::string& name) const {
        for (const auto& o : options)
            if (o.first == name) return &o.second;
        return nullptr;
    }
};

// `with_value` lists the options that take a value, `flags` the ones that do not.
Parsed parse(const std::vector<std::string>& args, std::initializer_list<const char*> with_value,
             std::initializer_list<const char*> flags) {
    Parsed p;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool known = false;
        for (const char* o : with_value) {
            if (a != o) continue;
            known = true;
            if (i + 1 >= args.size()) {
                p.error = "option " + a + " needs a value";
                return p;
            }
            // The next argument is taken whatever it looks like, which is what lets "-f -"
            // through. Advancing i keeps the value from being read again as a positional; the
            // reference a still names the option itself.
            p.options.emplace_back(a, args[++i]);
        }
        for (const char* o : flags) {
            if (a != o) continue;
            known = true;
            p.options.emplace_back(a, "");
        }
        if (known) continue;
        // A lone "-" is not an option and counts as positional. There is no "--" marker that ends
        // the options, so a longer positional cannot start with a dash.
        if (a.size() > 1 && a[0] == '-') {
            p.error = "unknown option " + a;
            return p;
        }
        p.positional.push_back(a);
    }
    return p;
}

int cmd_init(const fs::path& instance, const std::vector<std::string>& args) {
    Parsed p = parse(args, {}, {});
    if (!p.error.empty()) return usage_error(p.error);
    if (!p.positional.empty()) return usage_error("init takes no arguments");
    return report("init", zbk::admin::init(instance));
}

// Reads args directly instead of through parse, so a VALUE may begin with a dash or be empty.
int cmd_config(const fs::path& instance, const std::vector<std::string>& args) {
    if (args.size() != 2) return usage_error("config needs KEY and VALUE");
    return report("config", zbk::admin::set_config(instance, args[0], args[1]));
}

int cmd_create(const fs::path& instance, const std::vector<std::string>& args) {
    Parsed p = parse(args, {"--platform", "--version", "--engine", "--conninfo"}, {});
    if (!p.error.empty()) return usage_error(p.error);
    if (p.positional.size() != 1) return usage_error("create needs one server NAME");
    const std::string* platform = p.get("--platform");
    if (!platform) return usage_error("create needs --platform host|midrange|workstation");
    const std::string* version = p.get("--version");
    const std::string* engine = p.get("--engine");
    const std::string* conninfo = p.get("--conninfo");
    // Checked here so that the missing option is a usage error with exit code 2. Other engine
    // names and the platform go on as given, and a refusal by create_server ends with exit code 1.
    if (engine && *engine == "postgresql" && !conninfo)
        return usage_error("create --engine postgresql needs --conninfo");
    return report("create",
                  zbk::admin::create_server(instance, p.positional[0], *platform,
                                            version ? *version : "05", engine ? *engine : "sqlite",
                                            conninfo ? *conninfo : ""));
}

// There is no confirmation question: once the arguments pass, the server is dropped.
int cmd_drop(const fs::path& instance, const std::vector<std::string>& args) {
    Parsed p = parse(args, {}, {});
    if (!p.error.empty()) return usage_error(p.error);
    if (p.positional.size() != 1) return usage_error("drop needs one server NAME");
    return report("drop", zbk::admin::drop_server(instance, p.positional[0]));
}

// A path as the shell reads it: as it stands when it holds only safe characters, else quoted.
std::string shell_word(const std::string& text) {
    // An empty word needs quotes too, otherwise the shell would see no argument at all.
    bool plain = !text.empty();
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) &&
            std::string("/._-+,:@%").find(c) == std::string::npos)
            plain = false;
    if (plain) return text;
    std::string quoted = "'";
    // A single quote cannot stand inside single quotes, so each one closes the quoted part, adds
    // an escaped quote and opens a new part: it's becomes 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// An instance that group or others may read (made before the runtime kept it private).
void warn_when_open(const fs::path& instance) {
    unsigned mode = 0;
    std::string open = zbk::admin::open_to_others(instance, mode);
    if (open.empty()) return;
    char bits[8];
    // Octal with at least four digits, as chmod writes modes: a mode of octal 750 shows as 0750.
    std::snprintf(bits, sizeof bits, "%04o", mode);
    std::cerr << "zbk: warning: group or others may reach the instance " << instance.string()
              << " (" << open << " has mode " << bits << "); make it its owner's alone with:\n"
              << "  chmod -R go-rwx " << shell_word(instance.string()) << "\n";
}

// Prints what could be read even when part of the listing failed. An entry with a bad status gets
// an error line in place of its row, and the loop goes on to the next server. The exit code
// follows the status of the whole listing, not the return value of report for a single entry.
int cmd_list(const fs::path& instance, const std::vector<std::string>& args) {
    if (!args.empty()) return usage_error("list takes no arguments");
    std::vector<zbk::admin::ServerEntry> servers;
    Status s = zbk::admin::list_servers(instance, servers);
    // Skipped when the listing failed with nothing to show; then only the error is printed.
    if (s.ok() || !servers.empty()) warn_when_open(instance);
    for (const auto& e : servers) {
        if (!e.status.ok()) {
            report("list: " + e.name, e.status);
            continue;
        }
        // Only the four short columns go through the fixed buffer, where snprintf bounds them. The
        // location is written straight to the stream, so a long path is not cut.
        char line[128];
        std::snprintf(line, sizeof line, "%-8s  %-11s  %-8s  %-10s  ", e.name.c_str(),
                      e.platform.c_str(), e.signature.c_str(), e.engine.c_str());
        std::cout << line << e.location << "\n";
    }
    // With entries present, a failed listing changes only the exit code and prints no summary
    // error; without entries, report is the only place where the failure shows.
    if (!s.ok() && servers.empty()) return report("list", s);
    return s.ok() ? kOk : kFailed;
}

// The password comes from a file or standard input and has no option of its own, so it does not
// appear in the shell history or in process listings.
int cmd_user(const fs::path& instance, const std::vector<std::string>& args) {
    Parsed p = parse(args, {"--password-file"}, {});
    if (!p.error.empty()) return usage_error(p.error);
    if (p.positional.size() != 2) return usage_error("user needs server NAME and USERID");
    std::string password;
    if (const std::string* file = p.get("--password-file")) {
        std::ifstream in(*file);
        if (!in) {
            std::cerr << "zbk: user: cannot read the password file " << *file << "\n";
            return kFailed;
        }
        std::getline(in, password);
    } else {
        std::getline(std::cin, password);
    }
    // getline removes only the line feed, so a file with CRLF line ends would otherwise leave a
    // carriage return as part of the password.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return report("user",
                  zbk::admin::set_user(instance, p.positional[0], p.positional[1], password));
}

// The first positional is the server; the SQL comes from the further positionals or from -f. Both
// script sources are split into statements, while a statement on the command line is passed on
// whole as a single one.
int cmd_sql(const fs::path& instance, const std::vector<std::string>& args) {
    Parsed p = parse(args, {"--user", "-f"}, {"--tsv"});
    if (!p.error.empty()) return usage_error(p.error);
    if (p.positional.empty()) return usage_error("sql needs a server NAME");
    const std::string* file = p.get("-f");
    if (file && p.positional.size() > 1)
        return usage_error("sql takes -f FILE or a STATEMENT, not both");
    if (!file && p.positional.size() < 2) return usage_error("sql needs -f FILE or a STATEMENT");
    std::vector<std::string> statements;
    if (file && *file == "-") {
        // The script from standard input.
        std::ostringstream text;
        text << std::cin.rdbuf();
        if (std::cin.bad()) {
            std::cerr << "zbk: sql: cannot read standard input\n";
            return kFailed;
        }
        statements = zbk::admin::split_script(text.str());
    } else if (file) {
        // Binary mode hands the script to split_script byte for byte, without line end
        // translation.
        std::ifstream in(*file, std::ios::binary);
        if (!in) {
            std::cerr << "zbk: sql: cannot read " << *file << "\n";
            return kFailed;
        }
        std::ostringstream text;
        text << in.rdbuf();
        statements = zbk::admin::split_script(text.str());
    } else {
        // Words the shell has split are joined again with single spaces: sql S SELECT 1 runs
        // "SELECT 1". An unquoted word such as -1 never gets here, since parse refuses it as an
        // unknown option.
        std::string text;
        for (size_t i = 1; i < p.positional.size(); ++i)
            text += (i > 1 ? " " : "") + p.positional[i];
        statements.push_back(text);
    }
    bool tsv = p.get("--tsv") != nullptr;
    const std::string* user = p.get("--user");
    // Set by the callback below, which captures it by reference, so that after run_sql returns a
    // failure already printed is not reported a second time.
    bool statement_failed = false;
    Status s = zbk::admin::run_sql(instance, p.positional[0], user ? *user : "", statements,
                                   [&](const zbk::admin::StatementResult& r) {
                                       if (!r.status.ok()) {
                                           statement_failed = true;
                                           std::cerr << "zbk: statement " << r.number
                                                     << ": SQLSTATE " << r.status.sqlstate
                                                     << ", SQLCODE " << r.status.sqlcode << ": "
                                                     << r.status.message << "\n";
                                           return;
                                       }
                                       // A successful statement that is not a query prints
                                       // nothing.
                                       if (!r.is_query) return;
                                       if (tsv)
                                           zbk::tool::print_tsv(std::cout, r);
                                       else
                                           zbk::tool::print_table(std::cout, r);
                                   });
    if (s.ok()) return kOk;
    // Statement failures are already shown; a failure before or after them is shown here.
    return statement_failed ? kFailed : report("sql", s);
}

// The order here is the order in the help. print_verb_help indents only the first line of a help
// text, so continuation lines carry their own two spaces.
const Verb kVerbs[] = {
    {"init", "init",
     "Create the instance directory and an empty zbk.conf (an existing one is kept).", cmd_init},
    {"config", "config KEY VALUE",
     "Set `user`, `default_server` or `pg_admin` (the libpq connection string of the PostgreSQL\n"
     "  administrator, no password) in zbk.conf; an empty value removes the last two.",
     cmd_config},
    {"create",
     "create NAME --platform host|midrange|workstation [--version NN]\n"
     "  [--engine sqlite|postgresql --conninfo 'host=... port=... dbname=...']",
     "Create a server with its catalog views and product signature (version default 05): a\n"
     "  SQLite file, or a PostgreSQL database (made when missing through the administrator\n"
     "  connection: pg_admin in zbk.conf, or libpq's environment; no password in either).",
     cmd_create},
    {"drop", "drop NAME", "Remove a server (a PostgreSQL server's database and roles too).",
     cmd_drop},
    {"list", "list",
     "Show one line per server: name, platform, product signature, engine, location; warn when\n"
     "  group or others may read the instance, with the command that mends it.",
     cmd_list},
    {"user", "user NAME USERID [--password-file FILE]",
     "Add or replace a user of a server; the password is the first line of FILE or of standard\n"
     "  input. Only a salted hash of it is stored.",
     cmd_user},
    {"sql", "sql NAME [--user USERID] [--tsv] (-f FILE | -f - | STATEMENT)",
     "Run one statement, or a script (statements separated by ';', '--' comments; -f - reads it\n"
     "  from standard input), as USERID (default: the instance's user), which is also the schema\n"
     "  of unqualified names. COMMIT after the last statement when all succeeded, otherwise\n"
     "  ROLLBACK. SELECT results print as an aligned table, or with --tsv as tab-separated lines\n"
     "  (NULL as \\N, bytes as X'..').",
     cmd_sql},
};

// Matches the whole name, with no abbreviations. The result points into kVerbs and stays valid
// until the process ends; null means there is no such verb.
const Verb* find_verb(const std::string& name) {
    for (const auto& v : kVerbs)
        if (name == v.name) return &v;
    return nullptr;
}

// The stream is a parameter because help that was asked for goes to standard output, while help
// after a usage error goes to standard error.
void print_help(std::ostream& out) {
    out << "usage: zbk [--instance DIR] VERB [ARGS]\n\n"
           "The instance is DIR, else $ZBK_INSTANCE, else ./zbk. Verbs:\n";
    for (const auto& v : kVerbs) out << "  zbk " << v.synopsis << "\n";
    out << "\n`zbk help VERB` (or `zbk VERB --help`) describes a verb, `zbk --version` shows the\n"
           "version. Exit codes: 0 success, 1 failure, 2 usage error.\n";
}

void print_verb_help(const Verb& verb) {
    std::cout << "usage: zbk [--instance DIR] " << verb.synopsis << "\n\n  " << verb.help << "\n";
}

int usage_error(const std::string& what) {
    std::cerr << "zbk: " << what << "\n";
    print_help(std::cerr);
    return kUsage;
}

// Silent on success, so verbs can return its result directly. The verb text is only a prefix for
// the message, which lets cmd_list add the server name to it.
int report(const std::string& verb, const Status& s) {
    if (s.ok()) return kOk;
    std::cerr << "zbk: " << verb << ": SQLSTATE " << s.sqlstate << ", SQLCODE " << s.sqlcode << ": "
              << s.message << "\n";
    return kFailed;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    fs::path instance = zbk::admin::default_instance();
    size_t i = 0;
    // Recognized only in front of the verb; later it is an ordinary argument of the verb. For
    // "--instance d list", i moves to 2 and args[2] is the verb.
    if (i < args.size() && args[i] == "--instance") {
        if (i + 1 >= args.size()) return usage_error("--instance needs a directory");
        instance = args[i + 1];
        i += 2;
    }
    if (i >= args.size()) return usage_error("no verb given");
    // Counts only as the last argument. With anything after it, control falls through to the verb
    // lookup, which rejects it as an unknown verb.
    if (args[i] == "--version" && i + 1 == args.size()) {
        char text[512];
        zbk_version_text("zbk", text, sizeof text);
        std::cout << text;
        return kOk;
    }
    if (args[i] == "--help" || args[i] == "-h" || args[i] == "help") {
        if (i + 1 >= args.size()) {
            print_help(std::cout);
            return kOk;
        }
        if (i + 2 < args.size()) return usage_error("help takes one VERB");
        const Verb* verb = find_verb(args[i + 1]);
        if (!verb) return usage_error("unknown verb \"" + args[i + 1] + "\"");
        print_verb_help(*verb);
        return kOk;
    }
    const Verb* verb = find_verb(args[i]);
    if (!verb) return usage_error("unknown verb \"" + args[i] + "\"");
    std::vector<std::string> rest(args.begin() + static_cast<long>(i) + 1, args.end());
    // Looked for before the verb runs and at any position, so "drop A --help" prints the help and
    // drops nothing. This holds even where the word would have been the value of an option.
    for (const auto& a : rest) {
        if (a == "--help" || a == "-h") {
            print_verb_help(*verb);
            return kOk;
        }
    }
    return verb->run(instance, rest);
}
