// The server alias list: the alias of every server named in the migration data, filled by the
// migration-database check and searched by connect_server_1 for names longer than 8 characters.
#pragma once

#include <cstdint>

#include "base/fixed_text.h"

struct srvr_alias_entry {
    fixed_text<8> alias;
    fixed_text<18> server;
    int16_t alias_ind;  // negative: the alias is null and the entry is never used to connect
};

// Entries in ascending order of (alias, server); empty until the check has filled it.
extern srvr_alias_entry* srvr_alias_list;
extern int srvr_alias_count;
