// The database session: the one sqlca, the session records every database step reads and
// writes (the last outcome, the connection, the shared statement text), and the operations of
// the session (outcome check, first contact, connect, trim).
#pragma once

#include <cstdint>

#include <zbk/zbkapp.h>

#include "base/fixed_text.h"
#include "base/widths.h"

// Room for a statement text.
constexpr size_t kStmtRoom = 32700;

// A statement text with its length, as the runtime takes it.
struct stmt_text {
    int16_t length = 0;
    fixed_text<kStmtRoom> text;
};

extern struct sqlca sqlca;

// The outcome of the last checked statement, with copies of its sqlca for messages.
struct sql_outcome_t {
    int rc = 0;  // 0 success, 11 failure
    fixed_text<5> sqlstate;
    int32_t sqlcode = 0;
    int16_t sqlerrml = 0;
    fixed_text<70> sqlerrmc;
    fixed_text<8> sqlerrp;
};

// The one connection: where it is, where it goes next, and the login it uses.
struct connection_t {
    fixed_text<8> current_server;    // the server of the current connection
    fixed_text<18> target_server;    // the server the next connect goes to
    fixed_text<8> srvr_name;         // the name used in the last CONNECT TO
    fixed_text<8> connected_server;  // srvr_name after a successful CONNECT TO
    fixed_text<18> server_role;      // role of the server being connected
    fixed_text<3> product;           // product-ID prefix of the connected server
    fixed_text<2> prod_vrsn;         // its product version
    fixed_text<8> local_srvr;        // server of the environment's connection
    fixed_text<8> userid;            // user id of the environment's connection
    fixed_text<8> connect_userid;    // trimmed user id that CONNECT TO uses
    fixed_text<18> password;         // from the password file; never written anywhere
    int16_t pwd_found = 0;
};

extern sql_outcome_t last_sql;
extern connection_t connection;
extern stmt_text prepare_string;

// Statement slot shared by the connect verification and the catalog look-ups.
constexpr int kSlotCatalog = 2;

// Replaces prepare_string by `text` and sets its length.
void prepare_set(const char* text);
// Sets prepare_string's length after its text was built in place.
void prepare_sync();

// The outcome check after every statement. Returns 0 on success, 4 on failure (or an unknown
// vt code). `issue` 1 reports a failure (message, rollback); 0 fails silently.
int sql_check(const char* vt_code, const struct sqlca& ca, const char* expected_sqlstate,
              int issue);

// The query of the environment's connection: user id and local server. 0, or
// kFirstContactFailed.
constexpr int kFirstContactFailed = -50;
int imp_connect();

// Moves the connection to target_server (by name, or by alias for longer names), learns its
// platform and verifies it. 0, or 2.
int connect_server_1(const char* role);

// The text without leading and trailing white space, in one of ten rotating buffers.
const char* trim(const char* text);
// Restarts the rotation at the first buffer.
void trim_reset();
