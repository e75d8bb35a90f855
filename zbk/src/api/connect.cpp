// The connection operations of the embedded-SQL interface: CONNECT (the environment's
// connection), CONNECT TO with user id and password, CONNECT RESET; and the durable point of the
// current connection, which the first two make when they leave a server.
#include <cstring>
#include <optional>
#include <string>

#include "api/process.h"
#include "api/sqlca.h"
#include "common/faults.h"
#include "common/instance.h"
#include "common/names.h"
#include "common/stats.h"
#include "session/rehearsal.h"
#include "session/servers.h"
#include "zbk/zbkapp.h"

namespace zbk {

namespace {

// The code page token of CONNECT and the signature shown when no server is connected.
constexpr const char* kCodePage = "1208";
constexpr const char* kClientSignature = "ZBK01010";

std::string trimmed(const char* s) {
    std::string v = s ? s : "";
    size_t b = v.find_first_not_of(' ');
    size_t e = v.find_last_not_of(' ');
    return b == std::string::npos ? "" : v.substr(b, e - b + 1);
}

Outcome connection_report(const Session* s) {
    Outcome o;
    if (!s) {
        o.tokens = {kCodePage, kClientSignature};
        return o;
    }
    o.tokens = {kCodePage, s->server().signature, s->user(), s->server().name};
    return o;
}

Outcome bad_login() {
    Outcome o = failure("08001", {"24", "USERNAME AND/OR PASSWORD INVALID"},
                        "Connection refused: the user id or password is not valid (reason 24).");
    o.sqlcode = -30082;
    return o;
}

Outcome fault(const std::string& state) { return failure(state, {"injected"}, "Injected fault."); }

Outcome connect_query() {
    ProcessState& p = process();
    if (p.session) return connection_report(p.session.get());
    std::filesystem::path instance = instance_dir();
    Outcome o = check_instance(instance);
    if (!o.ok()) return o;
    Config cfg;
    o = load_config(instance, cfg);
    if (!o.ok()) return o;
    if (cfg.default_server.empty()) return connection_report(nullptr);
    auto open = [&](std::unique_ptr<Session>& s) {
        return Session::open(instance, cfg.default_server, cfg.user, cfg.user, s);
    };
    if (rehearsal::active()) {
        o = rehearsal::connect(instance, cfg.default_server, cfg.user, "", open, p.session);
        if (!o.ok()) return o;
        return connection_report(p.session.get());
    }
    std::unique_ptr<Session> s;
    o = open(s);
    if (!o.ok()) return o;
    p.session = std::move(s);
    return connection_report(p.session.get());
}

Outcome connect_to(const char* server_in, const char* user_in, const char* password) {
    ProcessState& p = process();
    if (p.session && p.session->work_open()) return failure("0A001");
    // The server left must hold its commits durably before the run goes on elsewhere.
    if (p.session) {
        Outcome durable = p.session->make_durable();
        if (!durable.ok()) return durable;
    }
    std::filesystem::path instance = instance_dir();
    Outcome o = check_instance(instance);
    if (!o.ok()) return o;
    std::string server_text = trimmed(server_in);
    std::optional<std::string> server = check_short_name(server_text);
    if (!server) return failure("08001", {server_text});
    std::optional<std::string> user = check_short_name(trimmed(user_in));
    if (!user) return bad_login();

    std::string_view pw = password ? std::string_view(password, strnlen(password, 256)) : "";
    auto open = [&](std::unique_ptr<Session>& s) {
        Outcome r = Session::open_as(instance, *server, *user, std::string(pw), s);
        if (r.sqlstate == "28000") return bad_login();
        if (!r.ok()) return r;
        bool valid = false;
        r = servers::check_login(s->connection(), s->server(), *user, pw, valid);
        if (!r.ok()) return r;
        if (!valid) return bad_login();
        return r;
    };
    if (rehearsal::active()) {
        o = rehearsal::connect(instance, *server, *user, pw, open, p.session);
    } else {
        std::unique_ptr<Session> s;
        o = open(s);
        if (o.ok()) p.session = std::move(s);
    }
    if (!o.ok()) return o;
    o = connection_report(p.session.get());
    o.errp = p.session->server().signature;
    return o;
}

}  // namespace

}  // namespace zbk

using namespace zbk;

extern "C" void zbk_connect_query(struct sqlca* ca) {
    stats::count(stats::Op::Connect);
    if (auto st = faults::check(faults::Op::Connect, "CONNECT")) return fill_sqlca(ca, fault(*st));
    fill_sqlca(ca, connect_query());
}

extern "C" void zbk_connect_to(struct sqlca* ca, const char* server, const char* user,
                               const char* password) {
    stats::count(stats::Op::Connect);
    if (auto st = faults::check(faults::Op::Connect,
                                "CONNECT TO " + trimmed(server) + " USER " + trimmed(user)))
        return fill_sqlca(ca, fault(*st));
    fill_sqlca(ca, connect_to(server, user, password));
}

extern "C" void zbk_connect_reset(struct sqlca* ca) {
    stats::count(stats::Op::ConnectReset);
    ProcessState& p = process();
    if (!p.session) return fill_sqlca(ca, Outcome{});
    // The commit of CONNECT RESET is a commit for the fault rules, whose text names the server
    // left. When it fails, injected or not, the work is rolled back, the connection still ends
    // and the sqlca tells the failure.
    Outcome o;
    if (auto st = faults::check(faults::Op::Commit, "CONNECT RESET " + p.session->server().name))
        o = fault(*st);
    else
        o = p.session->commit();
    if (!o.ok()) p.session->rollback();
    if (rehearsal::active()) {
        rehearsal::park(p.session);
    } else {
        // The commits before the one that failed are made durable all the same.
        Outcome durable = p.session->make_durable();
        if (o.ok()) o = durable;
        p.session.reset();
    }
    fill_sqlca(ca, o);
}

extern "C" void zbk_make_durable(struct sqlca* ca) {
    ProcessState& p = process();
    std::string text = "MAKE DURABLE";
    if (p.session) text += " " + p.session->server().name;
    if (auto st = faults::check(faults::Op::Durable, text)) return fill_sqlca(ca, fault(*st));
    fill_sqlca(ca, p.session ? p.session->make_durable() : Outcome{});
}

extern "C" void zbk_keep_files(void) { servers::keep_files(); }
