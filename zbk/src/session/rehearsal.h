// Rehearsal: every statement runs as usual but nothing is committed. One connection per server
// (a server reached under two names is one) with one transaction for the whole run; the
// connection operations switch between them. At the end each server is compared with its state
// at its first CONNECT, and every transaction is rolled back.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/states.h"
#include "session/session.h"

struct zbk_rehearsal_sink;

namespace zbk::rehearsal {

bool active();
// Starts the rehearsal; 08002 when a connection exists already.
Outcome begin(bool connected);

// Opens a new session for a server (with its password check); the rehearsal calls it only when
// it holds no connection to that server yet, or to check a login it has not seen.
using Opener = std::function<Outcome(std::unique_ptr<Session>&)>;

// CONNECT TO (or the implicit connect) in rehearsal: makes `current` the server's connection,
// opening it with `open` on its first CONNECT, and keeps the connection it replaces. `login`
// tells a user and password apart from others (it is kept only as a digest). On failure
// `current` is left as it was.
Outcome connect(const std::filesystem::path& instance, const std::string& server,
                const std::string& user, std::string_view login, const Opener& open,
                std::unique_ptr<Session>& current);
// CONNECT RESET in rehearsal, after its commit: the connection is kept for the next CONNECT.
void park(std::unique_ptr<Session>& current);

// A statement ended with this state (53200: the lock table is exhausted).
void note_state(const std::string& sqlstate);

// Compares every server, hands the changes to `sink`, rolls back every server and ends the
// rehearsal; `current` is the process's connection, which ends too.
Outcome end(const zbk_rehearsal_sink* sink, std::unique_ptr<Session>& current);

}  // namespace zbk::rehearsal
