// check_migdb: settles the version of the migration data, checks that it is complete, reads
// the server alias list and loads the work lists.
#include <zbk/zbkapp.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <new>

#include "base/run_parms.h"
#include "db/db_helpers.h"
#include "db/db_session.h"
#include "db/srvr_alias_list.h"
#include "migdb/migdb.h"
#include "migdb/work_lists.h"
#include "msg/issue_msg.h"
#include "msg/msg_context.h"
#include "msg/msg_writer.h"

// Settles which version of the migration data the run uses and refuses to go on unless that
// version is prepared. The steps run in a fixed order on one connection: the highest version
// bounds the requested one, and the settled number then goes into the control row query and the
// statements of both list loaders. The alias list is read across versions, and a work list is
// loaded just when its server is named. A failing step ends the check with 4.
fixed_text<6> version_no_text;

namespace {

// The numeric value of the V= digits, or -1 when it does not fit a SMALLINT.
int version_value(const char* digits) {
    // Expects digits only. The limit is tested after each digit, so v cannot overflow however long
    // the text is: "32767" passes, while "327670" gives -1 at its sixth digit.
    long v = 0;
    for (const char* p = digits; *p; ++p) {
        v = v * 10 + (*p - '0');
        if (v > 32767) return -1;
    }
    return static_cast<int>(v);
}

// Settles version_no (and version_text when V= was not given) against the highest version.
int settle_version(int highest) {
    // A requested version only has to lie between 0 and the highest one here; a gap in the
    // numbering is found later, when check_version_complete gets no row. With a highest version of
    // 7, V=3 is taken and V=9 is refused.
    if (!run_parms.version_text.empty()) {
        int v = version_value(run_parms.version_text.c_str());
        if (v < 0 || v > highest) {
            snapshot_and_write(kMsgVersionNotFound);
            return 4;
        }
        run_parms.version_no = static_cast<int16_t>(v);
    } else {
        run_parms.version_no = static_cast<int16_t>(highest);
        char text[12];
        snprintf(text, sizeof text, "%d", highest);
        run_parms.version_text.set(text);
    }
    // Built from the number and not from the V= text, so leading zeros are gone: V=03 leaves "03"
    // in version_text but puts "3" into the statements.
    char dec[12];
    snprintf(dec, sizeof dec, "%d", run_parms.version_no);
    version_no_text.set(dec);
    return 0;
}

// The version must have its RZV.VERSION_CONTROL row with a preparation time.
int check_version_complete() {
    table_name.set("RZV.VERSION_CONTROL");
    prepare_string.text.assign(" SELECT COLLECT_TIME, PREPARE_TIME FROM RZV.VERSION_CONTROL",
                               " WHERE VERSION = ", version_no_text);
    // The text was assigned directly and not through prepare_set, while prepare_open passes on
    // both the text and its length, so the two have to agree before that call.
    prepare_sync();
    if (prepare_open() != 0) return 4;

    fixed_text<26> collect_time, prepare_time;
    int16_t prepare_time_ind = 0;
    zbk_value out[] = {char_value(collect_time), char_value(prepare_time, &prepare_time_ind)};
    if (fetch_row_or_end(kSlotCursor, out, std::size(out)) != 0) return 4;
    // The fetch returns 0 at the end of the data too, so only the SQLSTATE tells that the version
    // has no control row.
    if (last_sql.sqlstate == "02000") {
        snapshot_and_write(kMsgVersionNotFound);
        return 4;
    }
    // A negative indicator means a null PREPARE_TIME: the row exists, but the preparation has not
    // been recorded.
    if (prepare_time_ind < 0) {
        issue_and_write(kMsgVersionNotPrepared);
        return 4;
    }
    if (close_cursor(kSlotCursor) != 0) return 4;
    return 0;
}

// The alias of every server named in the migration data, in ascending order.
int read_srvr_alias_list() {
    static const char* const kCounts[] = {
        " SELECT COUNT(DISTINCT DATA_SERVER)  FROM RZV.GLOBAL_CD_CNTL ",
        " SELECT COUNT(DISTINCT CNTL_SERVER)  FROM RZV.GLOBAL_REF_CNTL ",
        " SELECT COUNT(DISTINCT COPY_SERVER)  FROM RZV.GLOBAL_REF_CNTL ",
    };
    // The sum is room for the list, not its final size: a server named in two columns is counted
    // twice, while the UNION below returns an identical pair once.
    int capacity = 0;
    for (const char* text : kCounts) {
        int n = fetch_value(text, "", "");
        if (n < 0) return 4;
        capacity += n;
    }
    // The three counts are SMALLINTs; their sum is kept as one as well.
    capacity = static_cast<int16_t>(capacity);
    // Stops when no server is named, and also when the narrowing has made the sum negative, as
    // 40000 becomes -25536.
    if (capacity <= 0) return 4;

    srvr_alias_list = new (std::nothrow) srvr_alias_entry[capacity];
    if (srvr_alias_list == nullptr) {
        trace_printf("\n  Out of storage....!!!!!!!!!!!!!!");
        return 4;
    }
    srvr_alias_count = 0;

    prepare_set(" SELECT DISTINCT DATA_ALIAS, DATA_SERVER  FROM RZV.GLOBAL_CD_CNTL  UNION  SELECT "
                "DISTINCT CNTL_ALIAS, CNTL_SERVER  FROM RZV.GLOBAL_REF_CNTL  UNION  SELECT "
                "DISTINCT COPY_ALIAS, COPY_SERVER  FROM RZV.GLOBAL_REF_CNTL  ORDER BY 1 ASC, 2 "
                "ASC");
    if (prepare_open() != 0) return 4;
    // The capacity test keeps the fill inside the array. The entry is taken only after the
    // end-of-data test, so srvr_alias_count counts fetched rows alone.
    while (srvr_alias_count < capacity && last_sql.rc == 0) {
        fixed_text<8> alias;
        fixed_text<18> server;
        int16_t alias_ind = 0;
        zbk_value out[] = {char_value(alias, &alias_ind), char_value(server)};
        if (fetch_row_or_end(kSlotCursor, out, std::size(out)) != 0) return 4;
        if (last_sql.sqlstate == "02000") break;
        srvr_alias_entry& e = srvr_alias_list[srvr_alias_count++];
        e.alias.set(trim(alias.c_str()));
        e.alias_ind = alias_ind;
        e.server.set(trim(server.c_str()));
    }
    if (close_cursor(kSlotCursor) != 0) return 4;
    return 0;
}

}  // namespace

int connect_migdb() {
    // The list loaders call this again before their own statements; the comparison makes that a
    // plain return while the migration database is still current.
    if (connection.current_server == run_parms.migdb_name) return 0;
    connection.target_server.set(run_parms.migdb_name);
    return connect_server_1("migration database");
}

int check_migdb() {
    trace_printf("\nCHECK_MIGDB");
    if (connect_migdb() != 0) return 4;

    int highest = fetch_value(" SELECT MAX(VERSION) FROM RZV.VERSION_CONTROL", "", "");
    // Ends on a failed query as well as on a highest version of 0, so settle_version works with at
    // least 1.
    if (highest <= 0) return 4;
    if (settle_version(highest) != 0) return 4;
    if (check_version_complete() != 0) return 4;
    if (read_srvr_alias_list() != 0) return 4;

    if (!run_parms.data_srvr.empty() && get_global_cd_cntl_data() != 0) return 4;
    if (!run_parms.routing_srvr.empty() && get_global_ref_cntl_data() != 0) return 4;
    return 0;
}
