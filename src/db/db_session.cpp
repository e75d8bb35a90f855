// Storage of the session records and the small session helpers.
#include "db/db_session.h"

#include "db/srvr_alias_list.h"

struct sqlca sqlca;

sql_outcome_t last_sql;
connection_t connection;
stmt_text prepare_string;

srvr_alias_entry* srvr_alias_list = nullptr;
int srvr_alias_count = 0;

void prepare_sync() { prepare_string.length = static_cast<int16_t>(prepare_string.text.size()); }

void prepare_set(const char* text) {
    prepare_string.text.set(text);
    prepare_sync();
}
