// Shared pieces of the unit tests (see test_support.h).
#include "test_support.h"

#include <gtest/gtest.h>
#include <nl_types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/run_parms.h"
#include "db/db_helpers.h"
#include "harness.h"
#include "msg/issue_msg.h"
#include "msg/msg_catalog.h"
#include "msg/msg_context.h"
#include "msg/msg_fields.h"
#include "run/command_line.h"
#include "run/dispatch.h"
#include "run/run_files.h"
#include "run/startup.h"

namespace fs = std::filesystem;

namespace ut {

// Scope guards, file helpers and output parsers that let a test run against process-wide state and
// real programs. The guards undo their effect on destruction, so declaration order matters: an
// InDir declared after the TempDir it enters leaves the folder before that is removed. The catalog
// helper writes a source with write_file, compiles it through run and opens the result, after
// which console_messages can take issued messages apart again.
TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "rzvmig-unit-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    // mkdtemp replaces the X's in place, so it needs a writable, terminated copy. If it fails,
    // path stays empty and the destructor removes nothing.
    buf.push_back('\0');
    char* made = mkdtemp(buf.data());
    if (made != nullptr) path = made;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
}

// The old directory is read in the initializer, before the change. A folder that can't be entered
// throws here.
InDir::InDir(const std::string& dir) : previous(fs::current_path().string()) {
    fs::current_path(dir);
}

InDir::~InDir() { fs::current_path(previous); }

// A file that can't be opened reads as an empty string, the same as an empty file.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

void open_test_catalog(const std::string& dir, const std::map<int, std::string>& overrides) {
    // Each generated text takes the letter of the built catalog's identifier for its number.
    nl_catd built = catopen(RZV_TEST_CATALOG, NL_CAT_LOCALE);
    std::string src = "$set 1\n";
    for (int n = 700; n <= 789; ++n) {
        std::string text;
        auto o = overrides.find(n);
        if (o != overrides.end()) {
            // An override replaces the whole text, identifier included; an empty one leaves its
            // number out of the catalog.
            text = o->second;
        } else {
            msg_field f[kMaxMsgFields];
            int count = msg_fields_of(n, f);
            const char* real = built == reinterpret_cast<nl_catd>(-1) ? ""
                                                                      : catgets(built, 1, n, "");
            // In "RZV2730E: ..." the letter is at index 7 and the colon at 8. A text without that
            // shape, or no built catalog, gives E.
            char letter = strlen(real) > 8 && real[8] == ':' ? real[7] : 'E';
            text = "RZV2" + std::to_string(n) + letter + ": ";
            for (int i = 0; i < count; ++i) text += "<%s>";
        }
        if (!text.empty()) src += std::to_string(n) + " " + text + "\n";
    }
    if (built != reinterpret_cast<nl_catd>(-1)) catclose(built);
    write_file(dir + "/test.msg", src);
    Proc p = run(RZV_TEST_GENCAT, {dir + "/test.cat", dir + "/test.msg"}, dir);
    // A failed ASSERT returns from this function only; the calling test goes on.
    ASSERT_EQ(p.exit_code, 0) << p.err;
    ASSERT_EQ(msg_catalog_open_file((dir + "/test.cat").c_str()), 0);
}

TraceCapture::TraceCapture() : file(tmpfile()) {
    trace_file = static_cast<FILE*>(file);
    trace_on = true;
}

TraceCapture::~TraceCapture() {
    // Detached before the close, so no later trace line goes to a closed stream.
    trace_file = nullptr;
    fclose(static_cast<FILE*>(file));
}

std::string TraceCapture::text() {
    FILE* f = static_cast<FILE*>(file);
    fflush(f);
    long end = ftell(f);
    std::string s(static_cast<size_t>(end), '\0');
    rewind(f);
    size_t got = fread(s.data(), 1, s.size(), f);
    s.resize(got);
    // Back to the end, so later trace lines follow the ones already read.
    fseek(f, 0, SEEK_END);
    return s;
}

std::vector<ConsoleMsg> console_messages(const std::string& out) {
    std::vector<ConsoleMsg> msgs;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        // "RZV2730E: " fills columns 20 to 29 after the stamp: the number is at 24, the text
        // starts at 30. A line of exactly 30 characters gives an empty text.
        if (line.size() < 30 || line[4] != '-' || line[19] != ' ' ||
            line.compare(20, 4, "RZV2") != 0)
            continue;
        msgs.push_back({std::atoi(line.substr(24, 3).c_str()), line.substr(30)});
    }
    return msgs;
}

std::vector<int> numbers_of(const std::vector<ConsoleMsg>& msgs) {
    std::vector<int> n;
    for (const auto& m : msgs) n.push_back(m.number);
    return n;
}

Proc run(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
         const std::map<std::string, std::string>& env) {
    fflush(stdout);
    scenario::ProcResult p = scenario::run_process(program, args, cwd, env);
    return Proc{p.exit_code, p.out, p.err};
}

// Call this before a test sets its own values: it replaces run_parms and connection whole, user id
// and password included.
void reset_state() {
    hand_down_msg_sources();
    run_parms = run_parms_t{};
    parm_text.clear();
    file_name.clear();
    run_file_base.clear();
    msg_context = msg_context_t{};
    alias_server.clear();
    section_server.clear();
    side_outcomes[0] = {0, {"-"}};
    side_outcomes[1] = {0, {"-"}};
    last_sql = sql_outcome_t{};
    connection = connection_t{};
    prepare_string = stmt_text{};
    table_name.clear();
    object_exists = 0;
    object_type.clear();
}

}  // namespace ut
