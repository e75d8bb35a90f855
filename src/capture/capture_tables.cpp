// Definition texts, object names and platform rules of the capture-side control tables.
#include "capture/capture_tables.h"

#include <cstring>

#include "db/db_helpers.h"
#include "db/db_session.h"
#include "db/sql_ident.h"
#include "run/run_parms.h"

const char* const kCdCntlColumns =
    "(BASE_OWNER CHAR(18) NOT NULL, BASE_TABLE CHAR(18) NOT NULL, CRIT_SECTION_OWNER CHAR(18) "
    "NOT NULL, CRIT_SECTION_TABLE CHAR(18) NOT NULL, CD_OWNER CHAR(18), CD_TABLE CHAR(18), "
    "PRUNE_CNTL_OWNER CHAR(18) NOT NULL, PRUNE_CNTL_TABLE CHAR(18) NOT NULL, CD_OLDEST_CHANGE "
    "CHAR(10) FOR BIT DATA, FULLREFRESHENABLE SMALLINT NOT NULL, CCD_OWNER CHAR(18), CCD_TABLE "
    "CHAR(18), CCD_OLDEST_CHANGE CHAR(10) FOR BIT DATA, CD_CONDENSED CHAR(1), CD_CONSISTENT "
    "CHAR(1), CD_COMPLETE CHAR(1), CCD_CONDENSED CHAR(1), CCD_CONSISTENT CHAR(1), CCD_COMPLETE "
    "CHAR(1), BASE_STRUCTURE SMALLINT NOT NULL, BASE_CONDENSED CHAR(1) NOT NULL, "
    "BASE_CONSISTENT CHAR(1) NOT NULL, BASE_COMPLETE CHAR(1) NOT NULL, REGISTRAR CHAR(18) NOT "
    "NULL, ARCH_LEVEL CHAR(4) NOT NULL, DESCRIPTION CHAR(254), PREFIX_CHAR VARCHAR(4))";

const char* const kCdCntl1Index =
    "CREATE UNIQUE INDEX RZV.QMXSNAP_CD_CNTL1X  ON RZV.QMXSNAP_CD_CNTL1 (BASE_OWNER, BASE_TABLE)";

const char* const kCdCntlIndex =
    "CREATE UNIQUE INDEX RZV.QMXSNAP_CD_CNTLX  ON RZV.QMXSNAP_CD_CNTL (BASE_OWNER, BASE_TABLE)";

const char* const kCdCntlViewText =
    "( BASE_OWNER, BASE_TABLE, CRIT_SECTION_OWNER, CRIT_SECTION_TABLE, CD_OWNER, CD_TABLE, "
    "PRUNE_CNTL_OWNER, PRUNE_CNTL_TABLE, CD_OLDEST_CHANGE, FULLREFRESHENABLE, CCD_OWNER, "
    "CCD_TABLE, CCD_OLDEST_CHANGE, CD_CONDENSED, CD_CONSISTENT, CD_COMPLETE, CCD_CONDENSED, "
    "CCD_CONSISTENT, CCD_COMPLETE, BASE_STRUCTURE, BASE_CONDENSED, BASE_CONSISTENT, "
    "BASE_COMPLETE, REGISTRAR, ARCH_LEVEL, DESCRIPTION, PREFIX_CHAR )  AS SELECT  "
    "A.SOURCE_OWNER, A.SOURCE_TABLE, B.CRIT_SECTION_OWNER, B.CRIT_SECTION_TABLE, A.CD_OWNER, "
    "A.CD_TABLE, B.PRUNE_CNTL_OWNER, B.PRUNE_CNTL_TABLE, A.CD_OLD_SYNCHPOINT, "
    "B.FULLREFRESHENABLE, A.CCD_OWNER, A.CCD_TABLE, A.CCD_OLD_SYNCHPOINT, B.CD_CONDENSED, "
    "B.CD_CONSISTENT, B.CD_COMPLETE, A.CCD_CONDENSED, B.CCD_CONSISTENT, A.CCD_COMPLETE, "
    "A.SOURCE_STRUCTURE, A.SOURCE_CONDENSED, B.BASE_CONSISTENT, A.SOURCE_COMPLETE, B.REGISTRAR, "
    "B.ARCH_LEVEL, A.DESCRIPTION, A.BEFORE_IMG_PREFIX  FROM RZV.QMXSNAP_REGISTER A, "
    "RZV.QMXSNAP_CD_CNTL1 B  WHERE SOURCE_OWNER = BASE_OWNER    AND SOURCE_TABLE = BASE_TABLE ";

const char* const kPruneCntlColumns =
    "(COPY_SERVER CHAR(18) NOT NULL, COPY_OWNER CHAR(18) NOT NULL, COPY_TABLE CHAR(18) NOT "
    "NULL, QMXSNAP_LOGMARKER TIMESTAMP, PRUNE_LIMIT_SEQ CHAR(10) FOR BIT DATA, CNTL_SERVER "
    "CHAR(18) NOT NULL, COPY_STRUCTURE SMALLINT NOT NULL)";

const char* const kPruneCntlViewText =
    " ( COPY_SERVER, COPY_OWNER, COPY_TABLE, QMXSNAP_LOGMARKER, PRUNE_LIMIT_SEQ, SOURCE_OWNER, "
    "SOURCE_TABLE, SOURCE_VIEW_QUAL, APPLY_QUAL, SET_NAME, CNTL_SERVER, COPY_STRUCTURE)  AS "
    "SELECT TARGET_SERVER, TARGET_OWNER, TARGET_TABLE, SYNCHTIME, SYNCHPOINT, SOURCE_OWNER, "
    "SOURCE_TABLE, SOURCE_VIEW_QUAL, APPLY_QUAL, SET_NAME, CNTL_SERVER, TARGET_STRUCTURE FROM "
    "RZV.QMXSNAP_PRUNCNTL ";

namespace {

// The backup and index names keep 18 characters: an 18-character table gives up its first
// character for the marker, a shorter one gets the marker appended.
void form_marked(const prune_names& n, char end_marker, char front_marker,
                 fixed_text<kObjectNameWidth>& out) {
    fixed_text<18> marked;
    char m[2] = {0, 0};
    if (n.table.size() == 18) {
        m[0] = front_marker;
        marked.set(m);
        marked.append(n.table.c_str() + 1);
    } else {
        marked.set(n.table);
        m[0] = end_marker;
        marked.append(m);
    }
    out.clear();
    append_quoted_owner_table(out.s, sizeof out.s, n.owner.c_str(), marked.c_str());
}

const capture_rules kRules[] = {
    // host
    {"CREATE UNIQUE INDEX RZV.QMXSNAP_UOWX2  ON RZV.QMXSNAP_UOW  (QMXSNAP_COMMITSEQ DESC,   "
     "QMXSNAP_UOWID ASC)",
     " DATA CAPTURE CHANGES", true, true},
    // midrange
    {nullptr, "", false, false},
    // workstation, and every other product
    {"CREATE UNIQUE INDEX RZV.QMXSNAP_UOWX2  ON RZV.QMXSNAP_UOW  (QMXSNAP_UOWID DESC)",
     " DATA CAPTURE CHANGES", true, true},
};

}  // namespace

void form_prune_names(const cd_cntl_entry& e, prune_names& out) {
    out.owner.set(trim(e.prune_cntl_owner.c_str()));
    out.table.set(trim(e.prune_cntl_table.c_str()));
    out.plain.clear();
    append_owner_table(out.plain.s, sizeof out.plain.s, out.owner.c_str(), out.table.c_str());
    out.quoted.clear();
    append_quoted_owner_table(out.quoted.s, sizeof out.quoted.s, out.owner.c_str(),
                              out.table.c_str());
    form_marked(out, '1', 'M', out.backup);
    form_marked(out, 'X', 'X', out.index);
}

void form_unquoted_backup(const prune_names& n, fixed_text<kObjectNameWidth>& out) {
    fixed_text<18> marked;
    if (n.table.size() == 18) {
        marked.set("M");
        marked.append(n.table.c_str() + 1);
    } else {
        marked.set(n.table);
        marked.append("1");
    }
    out.clear();
    append_owner_table(out.s, sizeof out.s, n.owner.c_str(), marked.c_str());
}

capture_platform connected_platform() {
    if (connection.product == "HVQ") return PLATFORM_HOST;
    if (connection.product == "MWT") return PLATFORM_MIDRANGE;
    return PLATFORM_WORKSTATION;
}

const capture_rules& rules_of(capture_platform p) { return kRules[p]; }

void first_source_values(const cd_cntl_entry& e, source_values& out) {
    bool source = entry_is_source(e);
    out.owner.set(source ? e.source_owner : e.base_owner);
    out.table.set(source ? e.source_table : e.base_table);
    out.view_qual = source ? e.source_view_qual : 0;
}

void source_key(source_values& src, zbk_value (&key)[3]) {
    key[0] = char_value(src.owner);
    key[1] = char_value(src.table);
    key[2] = small_value(src.view_qual);
}

int catalog_type(const char* name) {
    int found = find_object_type(name);
    if (found < 0) return -1;
    if (found > 0) return 0;
    return object_type.c_str()[0];
}

int test_object() {
    check_object();
    return last_sql.rc != 0 ? 4 : 0;
}

bool copy_refused() {
    if (!(last_sql.sqlstate == "23505")) return false;
    // sqlca still holds the copy's outcome: checked once more, with nothing accepted.
    sql_check("EI", sqlca, "00000", 1);
    return true;
}

int connect_data_server() {
    if (connection.current_server == run_parms.data_srvr) return 0;
    connection.target_server.set(run_parms.data_srvr);
    return connect_server_1("data server");
}
