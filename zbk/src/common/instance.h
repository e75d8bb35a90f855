// The instance: its directory (ZBK_INSTANCE or ./zbk), its zbk.conf and where its server files
// live.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "common/states.h"

namespace zbk {

struct Config {
    std::string user;            // authorization id of the environment's connection
    std::string default_server;  // empty when not set
    // libpq connection string of the administrator of PostgreSQL servers (no password: libpq's
    // password file holds one where needed); empty: libpq's environment and defaults.
    std::string pg_admin;
};

// ZBK_INSTANCE when set and not empty, else ./zbk.
std::filesystem::path instance_dir();
std::filesystem::path config_file(const std::filesystem::path& instance);

// Success when the instance directory exists; otherwise 08001, with a message that names the
// instance, for every CONNECT.
Outcome check_instance(const std::filesystem::path& instance);

// The login name, upper-cased and cut to 8 characters.
std::string login_user();

// Reads zbk.conf (a missing file gives the defaults). A malformed line, an unknown key or an
// invalid value fails with 58004 and a message naming the file and the line.
Outcome load_config(const std::filesystem::path& instance, Config& out);

// Sets `user` or `default_server` (an empty default_server removes it), keeping the file's other
// lines; the file is replaced whole, never half-written.
Outcome set_config(const std::filesystem::path& instance, std::string_view key,
                   std::string_view value);

// While one lives, the files and folders the process creates are its owner's alone: folders
// 0700, files 0600, whatever umask the process was started with (an instance holds the users'
// password verifiers and every server's data). It sets the process-wide umask to 077 and puts
// the old one back when it ends; the runtime runs on one thread.
class PrivateFiles {
public:
    PrivateFiles();
    ~PrivateFiles();
    PrivateFiles(const PrivateFiles&) = delete;
    PrivateFiles& operator=(const PrivateFiles&) = delete;

private:
    mode_t old_;
};

// Creates the instance folder (its parents as the umask makes them) and its servers/ folder,
// both 0700 when new. False with `why` when one cannot be made.
bool make_instance_dirs(const std::filesystem::path& instance, std::string& why);

// The first thing in the instance that group or others may read, write or enter (the folder
// itself, servers/, a file), with its mode; empty when there is none.
std::string open_to_others(const std::filesystem::path& instance, unsigned& mode);

// A file is replaced atomically: written beside it (0600), then renamed over it.
bool write_file_atomic(const std::filesystem::path& file, const std::string& content);

}  // namespace zbk
