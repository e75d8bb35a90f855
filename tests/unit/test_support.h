// Shared pieces of the unit tests: temporary folders, a test message catalog, captured trace
// and console output, running a program, and a reset of the process-wide run state.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "msg/msg_names.h"

namespace ut {

// A temporary folder, removed at the end of its scope.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path;
};

// Changes the current directory for the scope.
struct InDir {
    explicit InDir(const std::string& dir);
    ~InDir();
    std::string previous;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);

// Compiles a catalog in `dir` whose text for each number 700..789 is "RZV2nnnX: " (X the letter
// of the built catalog's text for nnn) followed by "<%s>" once per field of the number
// (`overrides` replaces single texts) and opens it.
void open_test_catalog(const std::string& dir, const std::map<int, std::string>& overrides = {});

// Sends trace lines to a temporary file for the scope.
struct TraceCapture {
    TraceCapture();
    ~TraceCapture();
    std::string text();
    void* file;
};

// One stamped console line: the message number and the text after the identifier.
struct ConsoleMsg {
    int number;
    std::string text;
};
std::vector<ConsoleMsg> console_messages(const std::string& out);
std::vector<int> numbers_of(const std::vector<ConsoleMsg>& msgs);

struct Proc {
    int exit_code = -1;
    std::string out, err;
};
Proc run(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
         const std::map<std::string, std::string>& env = {});

// Puts the run parameters, the session and the message state back to their start values.
void reset_state();

}  // namespace ut
