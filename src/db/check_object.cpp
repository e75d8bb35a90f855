// check_object, find_object_type and catalog_type: whether an object exists, and its catalog
// type.
#include <zbk/zbkapp.h>

#include <iterator>

#include "db/db_helpers.h"
#include "db/server_catalog.h"
#include "db/sql_ident.h"
#include "msg/issue_msg.h"
#include "msg/msg_context.h"
#include "msg/msg_writer.h"

namespace {

// Both states mean that the object does not exist. find_row_count accepts the same pair, so the
// two places must stay in step.
bool is_missing_state() { return last_sql.sqlstate == "42704" || last_sql.sqlstate == "52004"; }

}  // namespace

// Tests existence by preparing a SELECT on table_name that is never opened; only when the prepare
// succeeds is the catalog asked for the type letter. Callers must read last_sql.rc before
// object_exists, since a prepare that failed for another reason also leaves object_exists at 0.
void check_object() {
    trace_printf("\nCHECK_OBJECT: %s", table_name.c_str());
    object_exists = 1;
    last_sql.sqlstate.clear();
    msg_snapshot();

    prepare_string.text.set(" SELECT * FROM ");
    append_object_name(prepare_string.text, table_name.c_str());
    prepare_sync();
    trace_printf("\n  prepare_string is %s.", prepare_string.text.c_str());
    zbk_prepare(&sqlca, kSlotCatalog, prepare_string.text.c_str(), prepare_string.length);
    if (sql_check("PE", sqlca, "00000", 0) != 0) {
        object_exists = 0;
        if (is_missing_state()) {
            // A missing object is an answer: loops that run while last_sql.rc is 0 go on.
            last_sql.rc = 0;
            return;
        }
        snapshot_and_write(kMsgPrepareFailed);
        // The rollback reports into its own sqlca, so the global one still holds the outcome of
        // the failed prepare.
        struct sqlca rb;
        zbk_rollback(&rb);
        trace_printf("\n  ROLLBACK was performed.");
        return;
    }
    // An object that prepared but has no catalog row leaves here with object_exists still 1 and
    // object_type empty.
    if (find_object_type(table_name.c_str()) != 0) return;
    if (object_type == "T") issue_and_write(kMsgObjectIsTable);
    if (object_type == "V") issue_and_write(kMsgObjectIsView);
}

int find_object_type(const char* name) {
    fixed_text<18> owner;  // owners of up to 18 characters, as the work lists name them
    fixed_text<18> object;
    split_object_name(name, owner, object);

    const server_catalog& catalog = connected_catalog();
    prepare_string.text.assign(" SELECT TYPE FROM  ", catalog.schema, ".SYSTABLES  WHERE ",
                               catalog.owner_column, " = ? AND NAME = ?");
    prepare_sync();
    if (prepare_traced(kSlotCatalog) != 0) return kCatalogLookupFailed;
    zbk_value in[] = {char_value(owner), char_value(object)};
    object_type.clear();
    zbk_value out = char_value(object_type);
    bool found = false;
    if (fetch_one_row(kSlotCatalog, in, std::size(in), &out, 1, &found) != 0)
        return kCatalogLookupFailed;
    if (!found) return kObjectNotInCatalog;
    trace_printf("\n Type of %s is %s", name, object_type.c_str());
    return 0;
}

int catalog_type(const char* name, catalog_ask ask) {
    if (ask == catalog_ask::told) {
        // `name` may be table_name's own buffer; the pointer test keeps the text from being set
        // from itself.
        if (name != table_name.c_str()) table_name.set(name);
        check_object();
        if (last_sql.rc != 0) return -1;
        if (object_exists == 0) return 0;
    } else {
        int found = find_object_type(name);
        if (found < 0) return -1;
        if (found > 0) return 0;
    }
    // A told look-up of an object that prepared but has no catalog row ends here with '?'; a quiet
    // one has already returned 0 for it.
    return object_type.empty() ? '?' : object_type.c_str()[0];
}
