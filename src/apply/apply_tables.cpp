// The apply-side table names, layouts and statement texts as data, and the names of the
// subscriber's version-1 tables.
#include "apply/apply_tables.h"

#include "base/run_parms.h"
#include "db/sql_ident.h"

// Holds the apply-side SQL as constant text and builds the table names that vary with the
// subscriber. Some texts are whole statements; others are fragments that a step joins with a table
// name or a condition before preparing them, so their leading and trailing blanks matter.
// Parameter markers are bound by position, so the value arrays in the steps must follow the order
// of the markers here.
const char* const kRoutingColumns = "(CNTL_SERVER CHAR(18) NOT NULL, TRY_CONNECT_TIME TIMESTAMP)";

const char* const kMemberInsert =
    " INSERT INTO RZV.QMXSNAP_SUBS_MEMBR( APPLY_QUAL, SET_NAME , WHOS_ON_FIRST, SOURCE_OWNER, "
    "SOURCE_TABLE, SOURCE_VIEW_QUAL, TARGET_OWNER, TARGET_TABLE, TARGET_CONDENSED, "
    "TARGET_COMPLETE, TARGET_STRUCTURE, PREDICATES ) VALUES ( ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,  ?, "
    "?  )";

const char* const kStmtInsert =
    " INSERT INTO RZV.QMXSNAP_SUBS_STMTS( APPLY_QUAL, SET_NAME, WHOS_ON_FIRST, BEFORE_OR_AFTER, "
    "STMT_NUMBER, EI_OR_CALL, SQL_STMT, ACCEPT_SQLSTATES ) VALUES ( ?, ?, ?, ?, ?, ?, ?, ?  )";

const char* const kSetInsert =
    " INSERT INTO RZV.QMXSNAP_SUBS_SET( APPLY_QUAL, SET_NAME, WHOS_ON_FIRST, ACTIVATE, "
    "SOURCE_SERVER, TARGET_SERVER, STATUS, LASTRUN, REFRESH_TIMING, SLEEP_MINUTES, EVENT_NAME, "
    "LASTSUCCESS, SYNCHPOINT, SYNCHTIME, MAX_SYNCH_MINUTES, AUX_STMTS, ARCH_LEVEL, SOURCE_ALIAS, "
    "TARGET_ALIAS ) VALUES ( ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,  ?, ?, ?, ?, ?, ?, ?, ?, ?  )";

// Names the same 19 columns as kSetInsert but has only 18 markers, since LASTRUN comes from the
// server's clock. The values after STATUS therefore move up by one: REFRESH_TIMING is the ninth
// marker there and the eighth here.
const char* const kSetInsertCurrent =
    " INSERT INTO RZV.QMXSNAP_SUBS_SET( APPLY_QUAL, SET_NAME, WHOS_ON_FIRST, ACTIVATE, "
    "SOURCE_SERVER, TARGET_SERVER, STATUS, LASTRUN, REFRESH_TIMING, SLEEP_MINUTES, EVENT_NAME, "
    "LASTSUCCESS, SYNCHPOINT, SYNCHTIME, MAX_SYNCH_MINUTES, AUX_STMTS, ARCH_LEVEL, SOURCE_ALIAS, "
    "TARGET_ALIAS ) VALUES ( ?, ?, ?, ?, ?, ?, ?, CURRENT TIMESTAMP, ?, ?,  ?, ?, ?, ?, ?, ?, ?, "
    "?, ?  )";

const char* const kPruneCondition =
    "    AND SOURCE_OWNER = ?     AND SOURCE_TABLE = ?     AND SOURCE_VIEW_QUAL = ?     AND "
    "TARGET_SERVER = ?     AND TARGET_OWNER = ?     AND TARGET_TABLE = ? ";

const char* const kColsInsert =
    " INSERT INTO RZV.QMXSNAP_SUBS_COLS ( APPLY_QUAL, SET_NAME, WHOS_ON_FIRST, TARGET_OWNER, "
    "TARGET_TABLE, COL_TYPE, TARGET_NAME, IS_KEY, COLNO, EXPRESSION ) VALUES ( ?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?  )";

// There is no ORDER BY, so rows come in no promised order. The last five columns stand in the same
// order as the last five of kColsInsert.
const char* const kRefColsSelect =
    " SELECT  COPY_SERVER, COPY_OWNER, COPY_TABLE, STMT_NUMBER, COL_TYPE, TARGET_NAME, IS_KEY, "
    "COLNO, EXPRESSION   FROM ";

const char* const kRefCntlStatusSelect =
    "SELECT STATUS, LAST_DIFF_SEQUENCE, QMXSNAP_LOGMARKER, LASTRUN FROM ";
const char* const kRefCntlStatusWhere =
    " WHERE COPY_SERVER = ?  AND COPY_OWNER = ?  AND COPY_TABLE = ?  AND STMT_NUMBER = ? ";

// A null bound for SET_NAME or a source column matches no row, and read_current_status then leaves
// the entry unmarked. LASTSUCCESS is later written back as QMXSNAP_LOGMARKER and SYNCHPOINT as
// LAST_DIFF_SEQUENCE.
const char* const kSubsStatusSelect =
    "SELECT  STATUS, LASTRUN, LASTSUCCESS, SYNCHPOINT  FROM RZV.QMXSNAP_SUBS_SET   A, "
    "RZV.QMXSNAP_SUBS_MEMBR B  WHERE A.APPLY_QUAL = ?  AND A.SET_NAME = ? AND A.APPLY_QUAL = "
    "B.APPLY_QUAL  AND A.SET_NAME = B.SET_NAME  AND A.WHOS_ON_FIRST = B.WHOS_ON_FIRST AND "
    "SOURCE_SERVER = ? AND SOURCE_OWNER = ? AND SOURCE_TABLE = ? AND SOURCE_VIEW_QUAL = ? AND "
    "TARGET_SERVER = ? AND TARGET_OWNER = ? AND TARGET_TABLE = ?";

// The row of the subscription is also told by its statement number: without it the update
// would write a member's status into the statement rows of the same copy table.
const char* const kRefCntlWriteBackSet =
    " SET STATUS = ?, LAST_DIFF_SEQUENCE = ?, QMXSNAP_LOGMARKER = ?, LASTRUN = ?  WHERE "
    "DATA_SERVER = ?    AND BASE_OWNER = ?    AND BASE_TABLE = ?    AND COPY_SERVER = ?    AND "
    "COPY_OWNER = ?    AND COPY_TABLE = ?    AND STMT_NUMBER = ? ";

// The set-clause as written; then the three values the rows were pointed at by the migration,
// then the source and the target.
const char* const kPruneHandBack =
    "UPDATE RZV.QMXSNAP_PRUNCNTL  SET CNTL_SERVER = ?,      CNTL_ALIAS = ?,      APPLY_QUAL = "
    "?,      SET_NAME = ?  WHERE APPLY_QUAL = ?     AND SET_NAME = ?     AND CNTL_SERVER = ?"
    "    AND SOURCE_OWNER = ?     AND SOURCE_TABLE = ?     AND SOURCE_VIEW_QUAL = ?     AND "
    "TARGET_SERVER = ?     AND TARGET_OWNER = ?     AND TARGET_TABLE = ? ";

// A pair matches when a subscription's copy table is itself a base table registered for the same
// server. The text stops after the equals sign; copy_server_query appends the marker and the two
// version conditions.
const char* const kCopyServerJoin =
    " RZV.GLOBAL_REF_CNTL R, RZV.GLOBAL_CD_CNTL C WHERE R.COPY_SERVER = C.DATA_SERVER    AND "
    "R.COPY_OWNER  = C.BASE_OWNER    AND R.COPY_TABLE  = C.BASE_TABLE    AND R.CNTL_ALIAS = ";

// The name is cleared first because the owner and table are appended to it. Pass an unqualified
// table, as the owner comes from run_parms.subscriber.
void form_v1_name(v1_name& out, const char* table) {
    out.clear();
    append_owner_table(out.s, sizeof out.s, run_parms.subscriber.c_str(), table);
}
