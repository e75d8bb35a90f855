// The --version text of the programs on the runtime: the build's version and commit, and the
// versions of the SQLite and libpq libraries loaded at run time (not those compiled against).
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>

#include "rzvmig_version.h"
#include "zbk/zbkapp.h"

namespace {

// PQlibVersion gives major * 10000 + minor from version 10 on, major * 10000 + minor * 100 +
// patch before.
std::string libpq_version() {
    int v = PQlibVersion();
    if (v >= 100000) return std::to_string(v / 10000) + "." + std::to_string(v % 10000);
    return std::to_string(v / 10000) + "." + std::to_string(v / 100 % 100) + "." +
           std::to_string(v % 100);
}

}  // namespace

extern "C" void zbk_version_text(const char* program, char* out, size_t size) {
    if (size == 0) return;
    std::string commit = RZV_COMMIT;
    std::string text = std::string(program) + " " + RZV_VERSION +
                       (commit.empty() ? "" : " (commit " + commit + ")") + "\nSQLite " +
                       sqlite3_libversion() + ", libpq " + libpq_version() + "\n";
    std::snprintf(out, size, "%s", text.c_str());
}
