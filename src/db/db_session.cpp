// Storage of the session state, the shared statement text and the small session helpers.
#include "db/db_session.h"

#include "db/srvr_alias_list.h"

struct sqlca sqlca;

int sql_rc = 0;
fixed_text<5> last_sqlstate;
int32_t last_sqlcode = 0;
int16_t last_sqlerrml = 0;
fixed_text<70> last_sqlerrmc;
fixed_text<8> last_sqlerrp;

fixed_text<8> current_server;
fixed_text<18> target_server;
fixed_text<8> srvr_name;
fixed_text<8> connected_server;
fixed_text<18> server_role;
fixed_text<3> product;
fixed_text<2> prod_vrsn;
fixed_text<8> local_srvr;
fixed_text<8> userid;
fixed_text<8> connect_userid;
fixed_text<18> password;
int16_t pwd_found = 0;

stmt_text prepare_string;

srvr_alias_entry* srvr_alias_list = nullptr;
int srvr_alias_count = 0;

void prepare_sync() { prepare_string.length = static_cast<int16_t>(prepare_string.text.size()); }

void prepare_set(const char* text) {
    prepare_string.text.set(text);
    prepare_sync();
}
