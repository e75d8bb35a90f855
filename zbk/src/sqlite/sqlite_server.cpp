// Server files. Each holds two runtime tables, whose names have no '.' so that no catalog view
// shows them: zbk_server (key/value: the product signature) and zbk_users (user id and password
// verifier), and the catalog views of its platform.
#include "sqlite/sqlite_server.h"

#include <unistd.h>

#include "common/instance.h"
#include "common/outcome.h"
#include "sqlite/sqlite_engine.h"
#include "sqlite/sqlite_password.h"
#include "sqlite/sqlite_views.h"

namespace fs = std::filesystem;

namespace zbk {

namespace {

const char* const kRuntimeTables[] = {
    "CREATE TABLE zbk_server (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE zbk_users (userid TEXT PRIMARY KEY, verifier TEXT NOT NULL)",
};

Outcome engine_fault(const std::string& msg) { return failure("58004", {msg}, msg); }

// A failure while a server file is opened: a lock held by another process is the same 57033 as
// later on, and the interruption of that wait the same 57014; anything else is an engine fault
// naming the file.
Outcome open_fault(const engine::Error& e, const std::string& name, const std::string& msg) {
    if (e.sqlstate == "57033") return failure("57033", {name}, msg);
    if (e.sqlstate == "57014") return failure("57014");
    return engine_fault(msg);
}

}  // namespace

fs::path server_file(const fs::path& instance, const std::string& name) {
    return instance / "servers" / (name + kServerFileSuffix);
}

Outcome create_server_file(const fs::path& instance, const std::string& name,
                           const Platform& platform, const std::string& version) {
    std::error_code ec;
    if (!fs::is_directory(instance, ec))
        return engine_fault("the instance " + instance.string() +
                            " does not exist (create it with zbk init)");
    // The folder when missing, the file and its logs: the owner's alone.
    PrivateFiles private_files;
    fs::path dir = instance / "servers";
    fs::create_directories(dir, ec);
    fs::path file = dir / (name + ".db");
    if (fs::exists(file, ec))
        return failure("42710", {name}, "Server " + name + " exists already.");
    fs::path tmp = dir / ("." + name + ".db.tmp-" + std::to_string(getpid()));
    // The temporary file with the log files beside it: a stale -wal of a run that died while
    // building a file of the same name would otherwise be replayed into the new one.
    auto remove_tmp = [&tmp, &ec] {
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(tmp.string() + suffix, ec);
    };
    remove_tmp();

    Outcome result;
    {
        engine::Registers regs;
        engine::Error err;
        auto conn = engine::open_sqlite(tmp, engine::OpenMode::Create, &regs, err);
        if (!conn) return from_engine(err);
        std::string signature = std::string(platform.prefix) + version + "010";
        if (!conn->begin(err)) return from_engine(err);
        for (const char* sql : kRuntimeTables)
            if (result.ok()) result = run_statement(*conn, sql, {});
        if (result.ok())
            result = run_statement(*conn,
                                   "INSERT INTO zbk_server (key, value) VALUES ('signature', ?)",
                                   {signature});
        for (const auto& sql : catalog_views(platform))
            if (result.ok()) result = run_statement(*conn, sql, {});
        if (result.ok() && !conn->commit(err)) result = from_engine(err);
    }
    // Closing the only connection moved the log into the file and removed it; a log still there
    // holds work the file lacks, so the file is not put in place.
    if (result.ok() && fs::exists(tmp.string() + "-wal", ec))
        result = engine_fault("cannot create " + file.string() + ": its log was not written back");
    if (result.ok() && link(tmp.c_str(), file.c_str()) != 0)
        result = errno == EEXIST ? failure("42710", {name}, "Server " + name + " exists already.")
                                 : engine_fault("cannot create " + file.string());
    remove_tmp();
    return result;
}

Outcome open_server_file(const fs::path& instance, const std::string& name,
                         const engine::Registers* regs, std::unique_ptr<engine::Connection>& conn,
                         ServerInfo& info) {
    fs::path file = server_file(instance, name);
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return failure("08001", {name});
    engine::Error err;
    conn = engine::open_sqlite(file, engine::OpenMode::Existing, regs, err);
    if (!conn) return open_fault(err, name, err.message);
    std::string signature;
    auto st = conn->prepare("SELECT value FROM zbk_server WHERE key = 'signature'", err);
    if (!st) {
        conn.reset();
        return open_fault(err, name, file.string() + ": " + err.message);
    }
    engine::Step s = st->step();
    if (s == engine::Step::Row) signature = st->column_text(0);
    engine::Error step_err = s == engine::Step::Failed ? st->error() : engine::Error{};
    std::string msg = s == engine::Step::Failed ? step_err.message : "no product signature";
    st.reset();
    const Platform* platform = platform_by_signature(signature);
    if (!platform) {
        conn.reset();
        return open_fault(step_err, name, file.string() + ": " + msg);
    }
    info = ServerInfo{name, signature, platform, "sqlite", file.string()};
    return Outcome{};
}

Outcome drop_server_file(const fs::path& instance, const std::string& name) {
    fs::path file = server_file(instance, name);
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return failure("08001", {name});
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        fs::path side = file;
        side += suffix;
        fs::remove(side, ec);
    }
    if (!fs::remove(file, ec))
        return engine_fault("cannot remove " + file.string() + ": " + ec.message());
    return Outcome{};
}

Outcome read_verifier(engine::Connection& conn, const std::string& user, std::string& verifier) {
    verifier.clear();
    return run_statement(conn, "SELECT verifier FROM zbk_users WHERE userid = ?", {user},
                         &verifier);
}

Outcome store_verifier(engine::Connection& conn, const std::string& user,
                       const std::string& verifier) {
    engine::Error err;
    if (!conn.begin(err)) return from_engine(err);
    Outcome o = run_statement(conn,
                              "INSERT OR REPLACE INTO zbk_users (userid, verifier) VALUES (?, ?)",
                              {user, verifier});
    if (o.ok() && !conn.commit(err)) o = from_engine(err);
    if (!o.ok()) conn.rollback();
    return o;
}

Outcome set_file_user(const fs::path& instance, const std::string& name, const std::string& user,
                      std::string_view password) {
    engine::Registers regs;
    std::unique_ptr<engine::Connection> conn;
    ServerInfo info;
    Outcome o = open_server_file(instance, name, &regs, conn, info);
    if (!o.ok()) return o;
    std::string verifier = make_verifier(password);
    if (verifier.empty()) return failure("58004", {"cannot derive the password verifier"});
    return store_verifier(*conn, user, verifier);
}

Outcome check_file_login(engine::Connection& conn, const ServerInfo& info, const std::string& user,
                         std::string_view password, bool& valid) {
    valid = false;
    std::string verifier;
    Outcome o = read_verifier(conn, user, verifier);
    if (!o.ok()) return o;
    valid = !verifier.empty() && check_password(info.location, user, verifier, password);
    return o;
}

}  // namespace zbk
