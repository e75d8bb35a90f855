// The statement workload: fixture DDL and rows, then the texts of MIGRATE, CLEANUP and
// FALLBACK in the order the utility sends them, built from the same pieces.
#include "workload.h"

namespace sqltest {
namespace {

// Spliced into the statement texts as digits. It has to equal the 3 that fixture() writes into
// VERSION_CONTROL, GLOBAL_CD_CNTL and GLOBAL_REF_CNTL and the 3 bound in migrate_run(); otherwise
// the query for the collect time finds no row and misses its expected count.
const std::string kVersion = "3";  // decimal text of the run's version
// ref_cntl() puts it before the table names. The same word stands as the literal 'SUBS1' in
// fixture rows and bound values, as subscriber and as apply qualifier, so a change has to cover
// both.
const std::string kSub = "SUBS1";  // the subscriber, owner of the version-1 apply tables

// Version-1 column lists and view texts, exactly as the utility writes them.
const std::string kCdCntlColumns =
    "(BASE_OWNER CHAR(18) NOT NULL, BASE_TABLE CHAR(18) NOT NULL, CRIT_SECTION_OWNER CHAR(18) "
    "NOT NULL, CRIT_SECTION_TABLE CHAR(18) NOT NULL, CD_OWNER CHAR(18), CD_TABLE CHAR(18), "
    "PRUNE_CNTL_OWNER CHAR(18) NOT NULL, PRUNE_CNTL_TABLE CHAR(18) NOT NULL, CD_OLDEST_CHANGE "
    "CHAR(10) FOR BIT DATA, FULLREFRESHENABLE SMALLINT NOT NULL, CCD_OWNER CHAR(18), CCD_TABLE "
    "CHAR(18), CCD_OLDEST_CHANGE CHAR(10) FOR BIT DATA, CD_CONDENSED CHAR(1), CD_CONSISTENT "
    "CHAR(1), CD_COMPLETE CHAR(1), CCD_CONDENSED CHAR(1), CCD_CONSISTENT CHAR(1), CCD_COMPLETE "
    "CHAR(1), BASE_STRUCTURE SMALLINT NOT NULL, BASE_CONDENSED CHAR(1) NOT NULL, "
    "BASE_CONSISTENT CHAR(1) NOT NULL, BASE_COMPLETE CHAR(1) NOT NULL, REGISTRAR CHAR(18) NOT "
    "NULL, ARCH_LEVEL CHAR(4) NOT NULL, DESCRIPTION CHAR(254), PREFIX_CHAR VARCHAR(4))";

// Text of the view that takes over the name of the table RZV.QMXSNAP_CD_CNTL. It lists the 27
// columns of kCdCntlColumns in the same order, so a reader of the old table finds the same
// columns: values now kept in QMXSNAP_REGISTER come from A, the rest from the copy
// QMXSNAP_CD_CNTL1, B. A row needs a match in both: BOWN.BTAB appears, while the registration
// SOWN.STAB has no partner in the copy and stays out.
const std::string kCdCntlView =
    "( BASE_OWNER, BASE_TABLE, CRIT_SECTION_OWNER, CRIT_SECTION_TABLE, CD_OWNER, CD_TABLE, "
    "PRUNE_CNTL_OWNER, PRUNE_CNTL_TABLE, CD_OLDEST_CHANGE, FULLREFRESHENABLE, CCD_OWNER, "
    "CCD_TABLE, CCD_OLDEST_CHANGE, CD_CONDENSED, CD_CONSISTENT, CD_COMPLETE, CCD_CONDENSED, "
    "CCD_CONSISTENT, CCD_COMPLETE, BASE_STRUCTURE, BASE_CONDENSED, BASE_CONSISTENT, "
    "BASE_COMPLETE, REGISTRAR, ARCH_LEVEL, DESCRIPTION, PREFIX_CHAR )  AS SELECT  "
    "A.SOURCE_OWNER, A.SOURCE_TABLE, B.CRIT_SECTION_OWNER, B.CRIT_SECTION_TABLE, A.CD_OWNER, "
    "A.CD_TABLE, B.PRUNE_CNTL_OWNER, B.PRUNE_CNTL_TABLE, A.CD_OLD_SYNCHPOINT, "
    "B.FULLREFRESHENABLE, A.CCD_OWNER, A.CCD_TABLE, A.CCD_OLD_SYNCHPOINT, B.CD_CONDENSED, "
    "B.CD_CONSISTENT, B.CD_COMPLETE, A.CCD_CONDENSED, B.CCD_CONSISTENT, A.CCD_COMPLETE, "
    "A.SOURCE_STRUCTURE, A.SOURCE_CONDENSED, B.BASE_CONSISTENT, A.SOURCE_COMPLETE, "
    "B.REGISTRAR, B.ARCH_LEVEL, A.DESCRIPTION, A.BEFORE_IMG_PREFIX  FROM RZV.QMXSNAP_REGISTER "
    "A, RZV.QMXSNAP_CD_CNTL1 B  WHERE SOURCE_OWNER = BASE_OWNER    AND SOURCE_TABLE = "
    "BASE_TABLE ";

// Shared by the version-1 table, its backup and the table that the fallback makes again. Rows move
// between them with INSERT and SELECT *, which pairs columns by position, so the three need the
// same list in the same order.
const std::string kPcColumns =
    "(COPY_SERVER CHAR(18) NOT NULL, COPY_OWNER CHAR(18) NOT NULL, COPY_TABLE CHAR(18) NOT "
    "NULL, QMXSNAP_LOGMARKER TIMESTAMP, PRUNE_LIMIT_SEQ CHAR(10) FOR BIT DATA, CNTL_SERVER "
    "CHAR(18) NOT NULL, COPY_STRUCTURE SMALLINT NOT NULL)";

// Shows QMXSNAP_PRUNCNTL under the old column names: TARGET_SERVER becomes COPY_SERVER, SYNCHTIME
// becomes QMXSNAP_LOGMARKER, SYNCHPOINT becomes PRUNE_LIMIT_SEQ. With 12 columns against the 7 of
// kPcColumns, a SELECT * from the view doesn't fit a version-1 table. There is no WHERE, so each
// view made from this text shows the same rows.
const std::string kPcView =
    " ( COPY_SERVER, COPY_OWNER, COPY_TABLE, QMXSNAP_LOGMARKER, PRUNE_LIMIT_SEQ, SOURCE_OWNER, "
    "SOURCE_TABLE, SOURCE_VIEW_QUAL, APPLY_QUAL, SET_NAME, CNTL_SERVER, COPY_STRUCTURE)  AS "
    "SELECT TARGET_SERVER, TARGET_OWNER, TARGET_TABLE, SYNCHTIME, SYNCHPOINT, SOURCE_OWNER, "
    "SOURCE_TABLE, SOURCE_VIEW_QUAL, APPLY_QUAL, SET_NAME, CNTL_SERVER, TARGET_STRUCTURE FROM "
    "RZV.QMXSNAP_PRUNCNTL ";

// Serves the routing table and its copy, whose name has a 1 appended; SELECT * copies the rows
// either way. TRY_CONNECT_TIME may be NULL, as it is in the fixture row.
const std::string kRoutingColumns = "(CNTL_SERVER CHAR(18) NOT NULL, TRY_CONNECT_TIME TIMESTAMP)";

// Tail of a WHERE clause: it opens with AND, so a first condition has to stand before it. Its six
// markers take source owner, table and view qualifier, then target server, owner and table, as the
// last bound values. The DELETE in migrate_run() thus binds 1 + 6 = 7 values and the UPDATE 4 + 1
// + 6 = 11.
const std::string kPruncntlCondition =
    "    AND SOURCE_OWNER = ?     AND SOURCE_TABLE = ?     AND SOURCE_VIEW_QUAL = ?     AND "
    "TARGET_SERVER = ?     AND TARGET_OWNER = ?     AND TARGET_TABLE = ? ";

// A version-1 pruning-control table by its names: plain, quoted, backup and index.
struct PcNames {
    // Name without quotes, or empty when only the quoted form reaches the table; the loops test
    // for that before they use it.
    std::string plain;
    std::string quoted;
    // Keeps the old rows from the migration until the fallback or the cleanup: the name with a 1
    // appended, or with M as its first character when there is no room.
    std::string backup;
    // Unique index that fallback_run() makes on the restored table; neither the fixture nor the
    // migration creates it.
    std::string index;
    std::string backup_plain;  // the cleanup's unquoted backup name
};

// PC1 has room for a suffix and gives PC11 and PC1X. PRUNECONTROLTABLES already has 18 characters,
// the width of the name columns, so M and X replace its P; two different letters keep the backup
// and the index apart. The forms in a row are written out and not derived from one another, so
// they have to be changed together.
const PcNames kPcTables[] = {
    {"OWNER.PC1", "\"OWNER\".\"PC1\"", "\"OWNER\".\"PC11\"", "\"OWNER\".\"PC1X\"", "OWNER.PC11"},
    // 18 characters: the backup gives up the first character.
    {"OWNER.PRUNECONTROLTABLES", "\"OWNER\".\"PRUNECONTROLTABLES\"",
     "\"OWNER\".\"MRUNECONTROLTABLES\"", "\"OWNER\".\"XRUNECONTROLTABLES\"",
     "OWNER.MRUNECONTROLTABLES"},
    // Lower-case delimited names: only the quoted forms reach them.
    {"", "\"lcown\".\"pc_tab\"", "\"lcown\".\"pc_tab1\"", "\"lcown\".\"pc_tabX\"", ""},
};

// 26 columns and 26 markers, paired by position: the 12th value is CD_OLD_SYNCHPOINT, the 22nd
// ARCH_LEVEL. Source owner, table and view qualifier form the unique key of the table, so each set
// of bound values has to differ in at least one of them.
const std::string kRegisterInsert =
    " INSERT INTO RZV.QMXSNAP_REGISTER( SOURCE_OWNER, SOURCE_TABLE, SOURCE_VIEW_QUAL, "
    "GLOBAL_RECORD, SOURCE_STRUCTURE, SOURCE_CONDENSED, SOURCE_COMPLETE, CD_OWNER, CD_TABLE, "
    "PHYS_CHANGE_OWNER, PHYS_CHANGE_TABLE, CD_OLD_SYNCHPOINT, CD_NEW_SYNCHPOINT, "
    "DISABLE_REFRESH, CCD_OWNER, CCD_TABLE, CCD_OLD_SYNCHPOINT, SYNCHPOINT, SYNCHTIME, "
    "CCD_CONDENSED, CCD_COMPLETE, ARCH_LEVEL, DESCRIPTION, BEFORE_IMG_PREFIX, CONFLICT_LEVEL, "
    "PARTITION_KEYS_CHG ) VALUES ( ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,  ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,  "
    "?, ?, ?, ?, ?, ?  )";

// 13 markers. SYNCHTIME, SYNCHPOINT and CNTL_ALIAS may be NULL; the fixture declares the other
// columns NOT NULL, so APPLY_QUAL and SET_NAME need some text even before a row belongs to a set.
const std::string kPruncntlInsert =
    " INSERT INTO RZV.QMXSNAP_PRUNCNTL( TARGET_SERVER, TARGET_OWNER, TARGET_TABLE, SYNCHTIME, "
    "SYNCHPOINT, SOURCE_OWNER, SOURCE_TABLE, SOURCE_VIEW_QUAL, APPLY_QUAL, SET_NAME, "
    "CNTL_SERVER, TARGET_STRUCTURE, CNTL_ALIAS ) VALUES ( ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,  ?, ?, ? )";

// Stops after VALUES because its two users go on differently: one binds all 19 columns, the other
// writes CURRENT TIMESTAMP for LASTRUN, the eighth, and binds 18.
const std::string kSetColumns =
    "( APPLY_QUAL, SET_NAME, WHOS_ON_FIRST, ACTIVATE, SOURCE_SERVER, TARGET_SERVER, STATUS, "
    "LASTRUN, REFRESH_TIMING, SLEEP_MINUTES, EVENT_NAME, LASTSUCCESS, SYNCHPOINT, SYNCHTIME, "
    "MAX_SYNCH_MINUTES, AUX_STMTS, ARCH_LEVEL, SOURCE_ALIAS, TARGET_ALIAS ) VALUES ";

// The name comes out without quotes, as SUBS1.QMXSNAP_ROUTING, which suits upper-case names only.
std::string ref_cntl(const std::string& table) { return kSub + "." + table; }

}  // namespace

// Builds the starting state of the runs. The items have to be executed in list order on a database
// without these tables, since the INSERTs and indexes need what earlier items create.
// migrate_run() comes next, and after it either cleanup_run() or fallback_run(), not both: the
// cleanup drops the copies that the fallback reads.
std::vector<WorkItem> fixture() {
    // The rows decide the counts that later items expect. Two GLOBAL_CD_CNTL rows with DATA_ALIAS
    // SRV1 give the 2 of the work list, and two owners of a QMXSNAP_WARM_START give the 2 of the
    // catalog query. QMXSNAP_REF_CNTL has an FA and an EI row, of which RUNMODE <> 'EI' leaves
    // one. QMXSNAP_CD_CNTL1 and QMXSNAP_ROUTING1 must not be created here, because the migration
    // expects its first query on them to be refused.
    std::vector<WorkItem> f = {
        // Migration database.
        {"CREATE TABLE RZV.VERSION_CONTROL (VERSION SMALLINT NOT NULL, COLLECT_TIME TIMESTAMP "
         "NOT NULL, PREPARE_TIME TIMESTAMP)",
         ""},
        {"CREATE TABLE RZV.GLOBAL_CD_CNTL (VERSION SMALLINT NOT NULL, DATA_ALIAS CHAR(8), "
         "DATA_SERVER CHAR(18) NOT NULL, BASE_OWNER CHAR(18) NOT NULL, BASE_TABLE CHAR(18) NOT "
         "NULL, PRUNE_CNTL_OWNER CHAR(18) NOT NULL, PRUNE_CNTL_TABLE CHAR(18) NOT NULL, "
         "SOURCE_OWNER CHAR(18), SOURCE_TABLE CHAR(18), SOURCE_VIEW_QUAL SMALLINT, "
         "NEW_BASE_STRUCTURE SMALLINT, OMIT CHAR(1))",
         ""},
        {"CREATE TABLE RZV.GLOBAL_REF_CNTL (VERSION SMALLINT NOT NULL, SUBSCRIBER CHAR(18) NOT "
         "NULL, CNTL_SERVER CHAR(18) NOT NULL, CNTL_ALIAS CHAR(8), DATA_ALIAS CHAR(8), "
         "COPY_ALIAS CHAR(8), ENABLE SMALLINT NOT NULL, DATA_SERVER CHAR(18) NOT NULL, "
         "BASE_OWNER CHAR(18) NOT NULL, BASE_TABLE CHAR(18) NOT NULL, STMT_NUMBER SMALLINT NOT "
         "NULL, COPY_OWNER CHAR(18) NOT NULL, COPY_TABLE CHAR(18) NOT NULL, RUNMODE CHAR(2) NOT "
         "NULL, STATUS SMALLINT NOT NULL, INTERVAL_MINUTES INTEGER NOT NULL, COPY_CONDENSED "
         "CHAR(1) NOT NULL, COPY_COMPLETE CHAR(1) NOT NULL, COPY_STRUCTURE SMALLINT NOT NULL, "
         "COPY_SERVER CHAR(18) NOT NULL, PREDICATES VARCHAR(512), SQL_STMT VARCHAR(1024), "
         "BEFORE_OR_AFTER CHAR(1), ACTION_ON_PRED CHAR(1), SUBSTITUTE_PRED VARCHAR(512), "
         "ACTION_ON_SQLSTMT CHAR(1), SUBSTITUTE_SQLSTMT VARCHAR(1024), FINAL_SET_NAME CHAR(18), "
         "OMIT CHAR(1), NEW_APPLY_QUAL CHAR(18), REFRESH_TIMING CHAR(1), EVENT_NAME CHAR(18), "
         "SOURCE_OWNER CHAR(18), SOURCE_TABLE CHAR(18), SOURCE_VIEW_QUAL SMALLINT)",
         ""},
        {"INSERT INTO RZV.VERSION_CONTROL VALUES (3, '2024-01-02-03.04.05.000000', "
         "CURRENT TIMESTAMP)",
         ""},
        {"INSERT INTO RZV.GLOBAL_CD_CNTL VALUES (3, 'SRV1', 'SRV1', 'BOWN', 'BTAB', 'OWNER', "
         "'PC1', NULL, NULL, NULL, NULL, NULL), (3, 'SRV1', 'SRV1', 'BOWN', 'BTAB2', 'OWNER', "
         "'PC1', 'SOWN', 'STAB', 2, 8, NULL)",
         ""},
        {"INSERT INTO RZV.GLOBAL_REF_CNTL (VERSION, SUBSCRIBER, CNTL_SERVER, CNTL_ALIAS, "
         "ENABLE, DATA_SERVER, BASE_OWNER, BASE_TABLE, STMT_NUMBER, COPY_OWNER, COPY_TABLE, "
         "RUNMODE, STATUS, INTERVAL_MINUTES, COPY_CONDENSED, COPY_COMPLETE, COPY_STRUCTURE, "
         "COPY_SERVER, FINAL_SET_NAME) VALUES (3, 'SUBS1', 'CNTL1', 'CNTL1', 1, 'SRV1', 'BOWN', "
         "'BTAB', 0, 'COWN', 'CTAB', 'FA', 0, 20, 'Y', 'Y', 8, 'SRV2', 'SET1')",
         ""},
        // Data server: the current tables made by the DBA scripts, and the version-1 ones.
        {"CREATE TABLE RZV.QMXSNAP_REGISTER (SOURCE_OWNER CHAR(18) NOT NULL, SOURCE_TABLE "
         "CHAR(18) NOT NULL, SOURCE_VIEW_QUAL SMALLINT NOT NULL, GLOBAL_RECORD CHAR(1) NOT NULL, "
         "SOURCE_STRUCTURE SMALLINT NOT NULL, SOURCE_CONDENSED CHAR(1) NOT NULL, "
         "SOURCE_COMPLETE CHAR(1) NOT NULL, CD_OWNER CHAR(18), CD_TABLE CHAR(18), "
         "PHYS_CHANGE_OWNER CHAR(18), PHYS_CHANGE_TABLE CHAR(18), CD_OLD_SYNCHPOINT CHAR(10) FOR "
         "BIT DATA, CD_NEW_SYNCHPOINT CHAR(10) FOR BIT DATA, DISABLE_REFRESH SMALLINT NOT NULL, "
         "CCD_OWNER CHAR(18), CCD_TABLE CHAR(18), CCD_OLD_SYNCHPOINT CHAR(10) FOR BIT DATA, "
         "SYNCHPOINT CHAR(10) FOR BIT DATA, SYNCHTIME TIMESTAMP, CCD_CONDENSED CHAR(1), "
         "CCD_COMPLETE CHAR(1), ARCH_LEVEL CHAR(4) NOT NULL WITH DEFAULT '0201', DESCRIPTION "
         "CHAR(254), BEFORE_IMG_PREFIX VARCHAR(4), CONFLICT_LEVEL CHAR(1), PARTITION_KEYS_CHG "
         "CHAR(1)) DATA CAPTURE CHANGES IN TSREG",
         ""},
        {"CREATE UNIQUE INDEX RZV.QMXSNAP_REGISTERX ON RZV.QMXSNAP_REGISTER (SOURCE_OWNER, "
         "SOURCE_TABLE, SOURCE_VIEW_QUAL)",
         ""},
        {"CREATE TABLE RZV.QMXSNAP_PRUNCNTL (TARGET_SERVER CHAR(18) NOT NULL, TARGET_OWNER "
         "CHAR(18) NOT NULL, TARGET_TABLE CHAR(18) NOT NULL, SYNCHTIME TIMESTAMP, SYNCHPOINT "
         "CHAR(10) FOR BIT DATA, SOURCE_OWNER CHAR(18) NOT NULL, SOURCE_TABLE CHAR(18) NOT NULL, "
         "SOURCE_VIEW_QUAL SMALLINT NOT NULL, APPLY_QUAL CHAR(18) NOT NULL, SET_NAME CHAR(18) "
         "NOT NULL, CNTL_SERVER CHAR(18) NOT NULL, TARGET_STRUCTURE SMALLINT NOT NULL, "
         "CNTL_ALIAS CHAR(8))",
         ""},
        {"CREATE UNIQUE INDEX RZV.QMXSNAP_PRUNCNTLX ON RZV.QMXSNAP_PRUNCNTL (SOURCE_OWNER, "
         "SOURCE_TABLE, SOURCE_VIEW_QUAL, SET_NAME, TARGET_SERVER, TARGET_OWNER, TARGET_TABLE)",
         ""},
        {"CREATE TABLE RZV.QMXSNAP_CRITSEC (APPLY_QUAL CHAR(18) NOT NULL PRIMARY KEY)", ""},
        {"CREATE TABLE RZV.QMXSNAP_WARM_START (SEQ CHAR(10) FOR BIT DATA NOT NULL, AUTHTKN "
         "CHAR(8), LOGMARKER TIMESTAMP)",
         ""},
        {"CREATE TABLE OTHER.QMXSNAP_WARM_START (SEQ CHAR(10) FOR BIT DATA NOT NULL)", ""},
        {"INSERT INTO RZV.QMXSNAP_WARM_START VALUES (X'00000000000000000001', 'A', NULL)", ""},
        {"CREATE TABLE RZV.QMXSNAP_CCPPARMS (RETENTION_LIMIT INT, LAG_LIMIT INT, "
         "COMMIT_INTERVAL INT NOT NULL WITH DEFAULT 30)",
         ""},
        {"INSERT INTO RZV.QMXSNAP_CCPPARMS (RETENTION_LIMIT) VALUES (10080)", ""},
        {"CREATE TABLE RZV.QMXSNAP_UOW (QMXSNAP_UOWID CHAR(10) FOR BIT DATA NOT NULL, "
         "QMXSNAP_COMMITSEQ CHAR(10) FOR BIT DATA NOT NULL, QMXSNAP_LOGMARKER TIMESTAMP NOT "
         "NULL, QMXSNAP_AUTHID CHAR(18) NOT NULL)",
         ""},
        {"INSERT INTO RZV.QMXSNAP_UOW VALUES (X'01', X'02', '2024-01-01-00.00.00.000000', 'U')",
         ""},
        {"CREATE TABLE RZV.QMXSNAP_AUTH (X INT)", ""},
        {" CREATE TABLE RZV.QMXSNAP_CD_CNTL" + kCdCntlColumns, ""},
        {"INSERT INTO RZV.QMXSNAP_CD_CNTL (BASE_OWNER, BASE_TABLE, CRIT_SECTION_OWNER, "
         "CRIT_SECTION_TABLE, PRUNE_CNTL_OWNER, PRUNE_CNTL_TABLE, FULLREFRESHENABLE, "
         "BASE_STRUCTURE, BASE_CONDENSED, BASE_CONSISTENT, BASE_COMPLETE, REGISTRAR, ARCH_LEVEL, "
         "CD_OWNER, CD_TABLE) VALUES ('BOWN', 'BTAB', 'RZV', 'QMXSNAP_CRITSEC', 'OWNER', 'PC1', "
         "1, 1, 'Y', 'Y', 'Y', 'DBA', '0100', 'CDOWN', 'CDTAB'), ('BOWN', 'BTAB2', 'RZV', "
         "'QMXSNAP_CRITSEC', 'OWNER', 'PC1', 0, 3, 'N', 'N', 'N', 'DBA', '0100', NULL, NULL)",
         ""},
        // Control server: the current subscription tables.
        {"CREATE TABLE RZV.QMXSNAP_SUBS_SET (APPLY_QUAL CHAR(18) NOT NULL, SET_NAME CHAR(18) NOT "
         "NULL, WHOS_ON_FIRST CHAR(1) NOT NULL, ACTIVATE SMALLINT NOT NULL, SOURCE_SERVER "
         "CHAR(18) NOT NULL, TARGET_SERVER CHAR(18) NOT NULL, STATUS SMALLINT NOT NULL, LASTRUN "
         "TIMESTAMP NOT NULL, REFRESH_TIMING CHAR(1) NOT NULL, SLEEP_MINUTES INT, EVENT_NAME "
         "CHAR(18), LASTSUCCESS TIMESTAMP, SYNCHPOINT CHAR(10) FOR BIT DATA, SYNCHTIME "
         "TIMESTAMP, MAX_SYNCH_MINUTES INT, AUX_STMTS SMALLINT NOT NULL, ARCH_LEVEL CHAR(4) NOT "
         "NULL, SOURCE_ALIAS CHAR(8), TARGET_ALIAS CHAR(8), PRIMARY KEY (APPLY_QUAL, SET_NAME, "
         "WHOS_ON_FIRST))",
         ""},
        {"CREATE TABLE RZV.QMXSNAP_SUBS_MEMBR (APPLY_QUAL CHAR(18) NOT NULL, SET_NAME CHAR(18) "
         "NOT NULL, WHOS_ON_FIRST CHAR(1) NOT NULL, SOURCE_OWNER CHAR(18) NOT NULL, SOURCE_TABLE "
         "CHAR(18) NOT NULL, SOURCE_VIEW_QUAL SMALLINT NOT NULL, TARGET_OWNER CHAR(18) NOT NULL, "
         "TARGET_TABLE CHAR(18) NOT NULL, TARGET_CONDENSED CHAR(1) NOT NULL, TARGET_COMPLETE "
         "CHAR(1) NOT NULL, TARGET_STRUCTURE SMALLINT NOT NULL, PREDICATES VARCHAR(512), UNIQUE "
         "(APPLY_QUAL, SET_NAME, WHOS_ON_FIRST, SOURCE_OWNER, SOURCE_TABLE, SOURCE_VIEW_QUAL, "
         "TARGET_OWNER, TARGET_TABLE))",
         ""},
        {"CREATE TABLE RZV.QMXSNAP_SUBS_STMTS (APPLY_QUAL CHAR(18) NOT NULL, SET_NAME CHAR(18) "
         "NOT NULL, WHOS_ON_FIRST CHAR(1) NOT NULL, BEFORE_OR_AFTER CHAR(1) NOT NULL, "
         "STMT_NUMBER SMALLINT NOT NULL, EI_OR_CALL CHAR(1) NOT NULL, SQL_STMT VARCHAR(1024), "
         "ACCEPT_SQLSTATES VARCHAR(50))",
         ""},
        {"CREATE TABLE RZV.QMXSNAP_SUBS_COLS (APPLY_QUAL CHAR(18) NOT NULL, SET_NAME CHAR(18) "
         "NOT NULL, WHOS_ON_FIRST CHAR(1) NOT NULL, TARGET_OWNER CHAR(18) NOT NULL, TARGET_TABLE "
         "CHAR(18) NOT NULL, COL_TYPE CHAR(1) NOT NULL, TARGET_NAME CHAR(18) NOT NULL, IS_KEY "
         "CHAR(1) NOT NULL, COLNO SMALLINT NOT NULL, EXPRESSION VARCHAR(254) NOT NULL)",
         ""},
        {"CREATE TABLE RZV.QMXSNAP_SUBS_EVENT (EVENT_NAME CHAR(18) NOT NULL, EVENT_TIME "
         "TIMESTAMP NOT NULL, END_OF_PERIOD TIMESTAMP)",
         ""},
        {"CREATE TABLE RZV.QMXSNAP_APPLYTRAIL (APPLY_QUAL CHAR(18) NOT NULL, SET_NAME CHAR(18) "
         "NOT NULL, WHOS_ON_FIRST CHAR(1) NOT NULL, RZVLOAD CHAR(1), MASS_DELETE CHAR(1), "
         "EFFECTIVE_MEMBERS INT, SET_INSERTED INT NOT NULL, SET_DELETED INT NOT NULL, "
         "SET_UPDATED INT NOT NULL, SET_REWORKED INT NOT NULL, SET_REJECTED_TRXS INT NOT NULL, "
         "STATUS SMALLINT NOT NULL, LASTRUN TIMESTAMP NOT NULL, LASTSUCCESS TIMESTAMP, SYNCHPOINT "
         "CHAR(10) FOR BIT DATA, SYNCHTIME TIMESTAMP, SOURCE_SERVER CHAR(18) NOT NULL, "
         "SOURCE_ALIAS CHAR(8), SOURCE_OWNER CHAR(18), SOURCE_TABLE CHAR(18), SOURCE_VIEW_QUAL "
         "SMALLINT, TARGET_SERVER CHAR(18) NOT NULL, TARGET_ALIAS CHAR(8), TARGET_OWNER CHAR(18) "
         "NOT NULL, TARGET_TABLE CHAR(18) NOT NULL, SQLSTATE CHAR(5), SQLCODE INT, SQLERRP "
         "CHAR(8), SQLERRM VARCHAR(70), APPERRM VARCHAR(760))",
         ""},
        // The subscriber's version-1 tables.
        {" CREATE TABLE " + ref_cntl("QMXSNAP_ROUTING") + kRoutingColumns, ""},
        {"INSERT INTO " + ref_cntl("QMXSNAP_ROUTING") + " VALUES ('CNTL1', NULL)", ""},
        {"CREATE TABLE " + ref_cntl("QMXSNAP_REF_CNTL") +
             " (DATA_SERVER CHAR(18) NOT NULL, "
             "BASE_OWNER CHAR(18) NOT NULL, BASE_TABLE CHAR(18) NOT NULL, COPY_SERVER CHAR(18) NOT "
             "NULL, COPY_OWNER CHAR(18) NOT NULL, COPY_TABLE CHAR(18) NOT NULL, STMT_NUMBER "
             "SMALLINT "
             "NOT NULL WITH DEFAULT, RUNMODE CHAR(2) NOT NULL, STATUS SMALLINT NOT NULL, "
             "LAST_DIFF_SEQUENCE CHAR(10) FOR BIT DATA, QMXSNAP_LOGMARKER TIMESTAMP, LASTRUN "
             "TIMESTAMP NOT NULL WITH DEFAULT)",
         ""},
        {"INSERT INTO " + ref_cntl("QMXSNAP_REF_CNTL") +
             " (DATA_SERVER, BASE_OWNER, BASE_TABLE, "
             "COPY_SERVER, COPY_OWNER, COPY_TABLE, RUNMODE, STATUS) VALUES ('SRV1', 'BOWN', "
             "'BTAB', "
             "'SRV2', 'COWN', 'CTAB', 'FA', 0), ('SRV1', 'BOWN', 'BTAB', 'SRV2', 'COWN', 'CTAB2', "
             "'EI', 0)",
         ""},
        {"CREATE TABLE " + ref_cntl("QMXSNAP_REF_COLS") +
             " (COPY_SERVER CHAR(18) NOT NULL, "
             "COPY_OWNER CHAR(18) NOT NULL, COPY_TABLE CHAR(18) NOT NULL, STMT_NUMBER SMALLINT NOT "
             "NULL, COL_TYPE CHAR(1) NOT NULL, TARGET_NAME CHAR(18) NOT NULL, IS_KEY CHAR(1) NOT "
             "NULL, COLNO SMALLINT NOT NULL, EXPRESSION VARCHAR(254) NOT NULL)",
         ""},
        {"INSERT INTO " + ref_cntl("QMXSNAP_REF_COLS") +
             " VALUES ('SRV2', 'COWN', 'CTAB', 0, "
             "'A', 'COL1', 'Y', 1, 'COL1')",
         ""},
        {"CREATE TABLE " + ref_cntl("QMXSNAP_TRAIL") + " (X INT)", ""},
    };
    // The version-1 pruning-control tables are made by their quoted names, the one form that all
    // three entries have.
    for (const PcNames& pc : kPcTables) {
        // The fallback repeats this text, DATA CAPTURE CHANGES included, when it makes the table
        // again; the backup in migrate_run() is made without that clause.
        f.push_back({" CREATE TABLE " + pc.quoted + kPcColumns + " DATA CAPTURE CHANGES", ""});
        // One row per table, which is the 1 that migrate_run() expects when it reads a backup. The
        // UPDATE in fallback_run() later finds this row by SRV2, COWN and CTAB, so the three
        // values have to agree.
        f.push_back({"INSERT INTO " + pc.quoted +
                         " VALUES ('SRV2', 'COWN', 'CTAB', "
                         "'2024-01-01-00.00.00.000000', X'00000000000000000005', 'CNTL1', 8)",
                     ""});
    }
    return f;
}

// Needs the state that fixture() leaves. The number in an item is how many rows the query returns,
// not the value in them, so a COUNT(*) has 1 whatever it counts. Results are not carried from one
// item to the next: values that belong together, such as the key of a row read and then written,
// are repeated as literals. At the end the old table names are views, and the old rows lie in
// copies under changed names.
std::vector<WorkItem> migrate_run() {
    const std::string v = kVersion;
    // The order carries the migration. PRUNE_INTERVAL is added before the UPDATE that sets it to
    // 10 * 30 = 300, COMMIT_INTERVAL having its default of 30. QMXSNAP_UOWX2 is dropped before the
    // name is used for another key. QMXSNAP_CD_CNTL is copied and read before it is dropped, and
    // only then is its name free for the view. The UNION gives three rows: SRV1, CNTL1, and SRV2
    // with a NULL alias.
    std::vector<WorkItem> w = {
        // Connecting: the CURRENT SERVER check, host and midrange forms.
        {" SELECT CURRENT SERVER FROM SYSQMX.SYSTABLES  WHERE CREATOR = 'SYSQMX'    AND NAME = "
         "'SYSTABLES' ",
         "", 1},
        {" SELECT CURRENT SERVER FROM MRSYS.SYSTABLES  WHERE DBNAME = 'MRSYS'    AND NAME = "
         "'SYSTABLES' ",
         "", 1},
        // Migration-database check and work lists.
        {" SELECT MAX(VERSION) FROM RZV.VERSION_CONTROL", "", 1},
        {" SELECT COLLECT_TIME, PREPARE_TIME FROM RZV.VERSION_CONTROL WHERE VERSION = " + v, "", 1},
        {" SELECT COUNT(DISTINCT DATA_SERVER)  FROM RZV.GLOBAL_CD_CNTL ", "", 1},
        {" SELECT COUNT(DISTINCT CNTL_SERVER)  FROM RZV.GLOBAL_REF_CNTL ", "", 1},
        {" SELECT COUNT(DISTINCT COPY_SERVER)  FROM RZV.GLOBAL_REF_CNTL ", "", 1},
        {" SELECT DISTINCT DATA_ALIAS, DATA_SERVER  FROM RZV.GLOBAL_CD_CNTL  UNION  SELECT "
         "DISTINCT CNTL_ALIAS, CNTL_SERVER  FROM RZV.GLOBAL_REF_CNTL  UNION  SELECT DISTINCT "
         "COPY_ALIAS, COPY_SERVER  FROM RZV.GLOBAL_REF_CNTL  ORDER BY 1 ASC, 2 ASC",
         "", 3},
        {" SELECT COUNT(*) FROM RZV.GLOBAL_CD_CNTL WHERE VERSION = " + v + " AND DATA_ALIAS = ? ",
         "'SRV1'", 1},
        {"SELECT  BASE_OWNER, BASE_TABLE, PRUNE_CNTL_OWNER, PRUNE_CNTL_TABLE, SOURCE_OWNER, "
         "SOURCE_TABLE, SOURCE_VIEW_QUAL, NEW_BASE_STRUCTURE, OMIT  FROM RZV.GLOBAL_CD_CNTL  "
         "WHERE VERSION = ? AND DATA_ALIAS = ? ",
         "3, 'SRV1'", 2},
        {" SELECT COUNT(*) FROM RZV.GLOBAL_REF_CNTL WHERE VERSION = " + v + " AND SUBSCRIBER = ? ",
         "'SUBS1'", 1},
        {"SELECT  CNTL_SERVER, DATA_ALIAS, COPY_ALIAS, ENABLE, DATA_SERVER, BASE_OWNER, "
         "BASE_TABLE, STMT_NUMBER, COPY_OWNER, COPY_TABLE, RUNMODE, STATUS, INTERVAL_MINUTES, "
         "COPY_CONDENSED , COPY_COMPLETE, COPY_STRUCTURE, COPY_SERVER, PREDICATES, SQL_STMT, "
         "BEFORE_OR_AFTER, ACTION_ON_PRED, SUBSTITUTE_PRED, ACTION_ON_SQLSTMT, "
         "SUBSTITUTE_SQLSTMT, FINAL_SET_NAME, OMIT, NEW_APPLY_QUAL, REFRESH_TIMING, EVENT_NAME, "
         "SOURCE_OWNER, SOURCE_TABLE, SOURCE_VIEW_QUAL  FROM RZV.GLOBAL_REF_CNTL  WHERE VERSION "
         "= ?  AND SUBSCRIBER = ? " +
             std::string(" ORDER BY COPY_SERVER"),
         "3, 'SUBS1'", 1},
        {" SELECT COUNT(*) FROM RZV.GLOBAL_REF_CNTL WHERE VERSION = " + v + " AND SUBSCRIBER = ? " +
             " AND FINAL_SET_NAME = ? " + "AND OMIT IS NULL",
         "'SUBS1', 'SET1'", 1},
        // Small capture tables.
        {" SELECT * FROM RZV.QMXSNAP_CRITSEC", ""},
        {" SELECT TYPE FROM  SYSQMX.SYSTABLES  WHERE CREATOR = ? AND NAME = ?",
         "'RZV', 'QMXSNAP_CRITSEC'", 1},
        {" SELECT TYPE FROM  MRSYS.SYSTABLES  WHERE DBNAME = ? AND NAME = ?",
         "'RZV', 'QMXSNAP_CRITSEC'", 1},
        {"SELECT APPLY_QUAL FROM RZV.QMXSNAP_CRITSEC", ""},
        {" SELECT * FROM RZV.QMXSNAP_WARM_START", ""},
        {" SELECT COUNT(*) FROM  SYSQMX.SYSTABLES  WHERE NAME = 'QMXSNAP_WARM_START'", "", 1},
        {" SELECT COUNT(*) FROM  MRSYS.SYSTABLES  WHERE NAME = 'QMXSNAP_WARM_START'", "", 1},
        {" SELECT CREATOR FROM  SYSQMX.SYSTABLES  WHERE NAME = 'QMXSNAP_WARM_START'", "", 2},
        {" SELECT DBNAME FROM  MRSYS.SYSTABLES  WHERE NAME = 'QMXSNAP_WARM_START'", "", 2},
        {" DELETE FROM OTHER.QMXSNAP_WARM_START", ""},
        {" DELETE FROM RZV.QMXSNAP_WARM_START", ""},
        {" SELECT * FROM RZV.QMXSNAP_CCPPARMS", ""},
        {"ALTER TABLE RZV.QMXSNAP_CCPPARMS ADD PRUNE_INTERVAL INT", ""},
        {"UPDATE RZV.QMXSNAP_CCPPARMS SET PRUNE_INTERVAL = 10 * COMMIT_INTERVAL", ""},
        {" SELECT * FROM RZV.QMXSNAP_UOW", ""},
        {"ALTER TABLE RZV.QMXSNAP_UOW  ADD QMXSNAP_REJ_CODE CHAR(1) NOT NULL WITH DEFAULT ", ""},
        {"ALTER TABLE RZV.QMXSNAP_UOW  ADD QMXSNAP_APPLY_QUAL CHAR(18) NOT NULL WITH DEFAULT", ""},
        {" SELECT COUNT(*) FROM  SYSQMX.SYSINDEXES  WHERE CREATOR = ? AND NAME = ?",
         "'RZV', 'QMXSNAP_UOWX1'", 1},
        {"CREATE UNIQUE INDEX RZV.QMXSNAP_UOWX1  ON RZV.QMXSNAP_UOW  (QMXSNAP_COMMITSEQ ASC,  "
         "QMXSNAP_UOWID ASC,  QMXSNAP_LOGMARKER ASC)",
         ""},
        {"CREATE UNIQUE INDEX RZV.QMXSNAP_UOWX2  ON RZV.QMXSNAP_UOW  (QMXSNAP_UOWID DESC)", ""},
        {"DROP INDEX RZV.QMXSNAP_UOWX2", ""},
        {"CREATE UNIQUE INDEX RZV.QMXSNAP_UOWX2  ON RZV.QMXSNAP_UOW  (QMXSNAP_COMMITSEQ DESC,   "
         "QMXSNAP_UOWID ASC)",
         ""},
        {" SELECT COUNT(*) FROM  SYSQMX.SYSINDEXES  WHERE CREATOR = ? AND NAME = ?",
         "'RZV', 'QMXSNAP_UOWX2'", 1},
        // Registration migration.
        {" SELECT * FROM RZV.QMXSNAP_REGISTER", ""},
        {" SELECT * FROM RZV.QMXSNAP_PRUNCNTL", ""},
        {" SELECT * FROM RZV.QMXSNAP_CD_CNTL1", "", -2},  // -2: refused by SQLite (no such table)
        {" CREATE TABLE RZV.QMXSNAP_CD_CNTL1" + kCdCntlColumns, ""},
        {"CREATE UNIQUE INDEX RZV.QMXSNAP_CD_CNTL1X  ON RZV.QMXSNAP_CD_CNTL1 (BASE_OWNER, "
         "BASE_TABLE)",
         ""},
        {" INSERT INTO RZV.QMXSNAP_CD_CNTL1 SELECT * FROM RZV.QMXSNAP_CD_CNTL", ""},
        {"SELECT  BASE_STRUCTURE, BASE_CONDENSED, BASE_COMPLETE, CD_OWNER, CD_TABLE, "
         "CD_OLDEST_CHANGE, FULLREFRESHENABLE, CCD_OWNER,  CCD_TABLE, CCD_OLDEST_CHANGE, "
         "CCD_CONDENSED, CCD_COMPLETE, DESCRIPTION, PREFIX_CHAR  FROM RZV.QMXSNAP_CD_CNTL  WHERE "
         "BASE_OWNER = ?    AND BASE_TABLE = ? ",
         "'BOWN', 'BTAB'", 1},
        {"SELECT  CD_OWNER, CD_TABLE  FROM RZV.QMXSNAP_CD_CNTL  WHERE PRUNE_CNTL_OWNER = ?    AND "
         "PRUNE_CNTL_TABLE = ? ",
         "'OWNER', 'PC1'", 2},
        {kRegisterInsert, "'BOWN', 'BTAB', 0, 'N', 1, 'Y', 'Y', 'CDOWN', 'CDTAB', 'CDOWN', "
                          "'CDTAB', x00000000000000000001, N, 0, N, N, N, N, N, N, N, '0201', "
                          "N, N, '0', 'N'"},
        {kRegisterInsert, "'SOWN', 'STAB', 2, 'N', 8, 'N', 'N', N, N, 'CDOWN', 'CDTAB', N, N, "
                          "1, N, N, N, N, N, N, N, '0201', 'a description', 'X', '0', 'N'"},
        {kRegisterInsert, "'BOWN', 'BTAB2', 2, 'N', 8, 'N', 'N', N, N, 'CDOWN', 'CDTAB', N, N, "
                          "1, N, N, N, N, N, N, N, '0201', N, N, '0', 'N'"},
        {" DROP TABLE RZV.QMXSNAP_CD_CNTL", ""},
        {" CREATE VIEW RZV.QMXSNAP_CD_CNTL" + kCdCntlView, ""},
        // Pruning-control migration.
        {" SELECT COUNT(*) FROM RZV.QMXSNAP_CD_CNTL", "", 1},
    };
    const std::string c = kPcColumns;
    // For each old table: copy the rows to the backup, drop the table, create the view under its
    // name. A DROP before the copy would lose the rows, and a CREATE VIEW before the DROP would
    // fail, since SQLite keeps tables and views in one set of names.
    for (const PcNames& pc : kPcTables) {
        // The lower-case entry has no unquoted name; without this test the text would end after
        // FROM.
        if (!pc.plain.empty()) {
            w.push_back({" SELECT * FROM " + pc.plain, ""});
            w.push_back({" SELECT COUNT(*) FROM " + pc.plain, "", 1});
        }
        w.push_back({" CREATE TABLE " + pc.backup + c, ""});
        // SELECT * fits because both tables are made from kPcColumns. The quoted source name
        // reaches the lower-case table as well.
        w.push_back({" INSERT INTO " + pc.backup + " SELECT * FROM " + pc.quoted, ""});
        w.push_back({" DROP TABLE " + pc.quoted, ""});
        // From here on the old name shows QMXSNAP_PRUNCNTL, which stays empty until the two
        // inserts after the loop; the old row is in the backup alone.
        w.push_back({" CREATE VIEW " + pc.quoted + kPcView, ""});
        w.push_back({" SELECT COUNT(*) FROM " + pc.backup, "", 1});
        // Reads the backup, since the old name is a view by now. The expected row is the one that
        // fixture() inserted.
        w.push_back({"SELECT  COPY_SERVER, COPY_OWNER, COPY_TABLE, QMXSNAP_LOGMARKER, "
                     "PRUNE_LIMIT_SEQ, CNTL_SERVER, COPY_STRUCTURE  FROM " +
                         pc.backup,
                     "", 1});
    }
    // The old row in its new table: target, timestamp and sequence are carried over, and the
    // source BOWN.BTAB with qualifier 0 is added. '?' in quotes is text and not a marker; it fills
    // the NOT NULL columns APPLY_QUAL and SET_NAME until the subscriber part below writes SUBS1
    // and SET1.
    w.push_back({kPruncntlInsert, "'SRV2', 'COWN', 'CTAB', '2024-01-01-00.00.00.000000', "
                                  "x00000000000000000005, 'BOWN', 'BTAB', 0, '?', '?', 'CNTL1', "
                                  "8, N"});
    // Same target and set name as the row before, but the source is SOWN.STAB with qualifier 2.
    // The unique index includes the source columns, so the two rows don't collide.
    w.push_back({kPruncntlInsert, "'SRV2', 'COWN', 'CTAB', N, N, 'SOWN', 'STAB', 2, '?', '?', "
                                  "'CNTL1', 8, N"});
    // The count in the result is 2, from the two inserts above; the 1 is its single result row.
    w.push_back({" SELECT COUNT(*) FROM \"OWNER\".\"PC1\"", "", 1});  // the view shows the rows

    // Subscriber: control-server checks.
    const std::string routing = ref_cntl("QMXSNAP_ROUTING");
    // The migration only reads this table; fallback_run() updates it and cleanup_run() drops it.
    const std::string refc = ref_cntl("QMXSNAP_REF_CNTL");
    // Its one row goes into QMXSNAP_SUBS_COLS with the apply qualifier and the set name added.
    const std::string refcols = ref_cntl("QMXSNAP_REF_COLS");
    // The UPDATE finds the BOWN.BTAB row inserted above by CNTL1 and gives it SUBS1, SET1 and
    // CNTL2, the values by which the fallback looks for it. The DELETE before it names XOWN and
    // matches nothing. The DISTINCT COPY_SERVER query over both work lists expects 0 rows, as the
    // copies are on SRV2 and the base tables on SRV1, while its COUNT still returns one row. The
    // routing table comes last: probe the new name, create it, copy, drop the old one.
    std::vector<WorkItem> sub = {
        {" SELECT * FROM RZV.QMXSNAP_SUBS_SET", ""},
        {" SELECT * FROM RZV.QMXSNAP_SUBS_MEMBR", ""},
        {" SELECT * FROM RZV.QMXSNAP_SUBS_STMTS", ""},
        {" SELECT * FROM RZV.QMXSNAP_SUBS_EVENT", ""},
        {" SELECT * FROM RZV.QMXSNAP_SUBS_COLS", ""},
        {" SELECT * FROM RZV.QMXSNAP_APPLYTRAIL", ""},
        {" SELECT COUNT(*) FROM " + routing, "", 1},
        {" SELECT DISTINCT CNTL_SERVER FROM " + routing, "", 1},
        {" SELECT COUNT(*) FROM RZV.GLOBAL_REF_CNTL WHERE VERSION = " + v +
             " AND CNTL_SERVER = ? " + " AND SUBSCRIBER = ? ",
         "'CNTL1', 'SUBS1'", 1},
        {" SELECT COUNT(DISTINCT DATA_SERVER) FROM " + refc + " WHERE RUNMODE <> 'EI' ", "", 1},
        {" SELECT DISTINCT DATA_SERVER FROM " + refc + " WHERE RUNMODE <> 'EI' ", "", 1},
        {" SELECT COUNT(*) FROM RZV.QMXSNAP_REGISTER", "", 1},
        // Subscription migration.
        {" SELECT COUNT(DISTINCT DATA_SERVER) FROM RZV.GLOBAL_REF_CNTL WHERE VERSION = " + v +
             " AND CNTL_SERVER = ? " + " AND SUBSCRIBER = ? " + " AND DATA_SERVER IS NOT NULL",
         "'CNTL1', 'SUBS1'", 1},
        {" SELECT DISTINCT DATA_SERVER FROM RZV.GLOBAL_REF_CNTL WHERE VERSION = " + v +
             " AND CNTL_SERVER = ? " + " AND SUBSCRIBER = ? " + " AND DATA_SERVER IS NOT NULL",
         "'CNTL1', 'SUBS1'", 1},
        {" SELECT COUNT(DISTINCT COPY_SERVER) FROM  RZV.GLOBAL_REF_CNTL R, RZV.GLOBAL_CD_CNTL C "
         "WHERE R.COPY_SERVER = C.DATA_SERVER    AND R.COPY_OWNER  = C.BASE_OWNER    AND "
         "R.COPY_TABLE  = C.BASE_TABLE    AND R.CNTL_ALIAS = ? AND R.VERSION = " +
             v + " AND C.VERSION = " + v,
         "'CNTL1'", 1},
        {" SELECT DISTINCT COPY_SERVER FROM  RZV.GLOBAL_REF_CNTL R, RZV.GLOBAL_CD_CNTL C WHERE "
         "R.COPY_SERVER = C.DATA_SERVER    AND R.COPY_OWNER  = C.BASE_OWNER    AND R.COPY_TABLE  "
         "= C.BASE_TABLE    AND R.CNTL_ALIAS = ? AND R.VERSION = " +
             v + " AND C.VERSION = " + v,
         "'CNTL1'", 0},
        {"SELECT STATUS, LAST_DIFF_SEQUENCE, QMXSNAP_LOGMARKER, LASTRUN FROM " + refc +
             " WHERE COPY_SERVER = ?  AND COPY_OWNER = ?  AND COPY_TABLE = ?  AND STMT_NUMBER = ? ",
         "'SRV2', 'COWN', 'CTAB', 0", 1},
        {" INSERT INTO RZV.QMXSNAP_SUBS_MEMBR( APPLY_QUAL, SET_NAME , WHOS_ON_FIRST, "
         "SOURCE_OWNER, SOURCE_TABLE, SOURCE_VIEW_QUAL, TARGET_OWNER, TARGET_TABLE, "
         "TARGET_CONDENSED, TARGET_COMPLETE, TARGET_STRUCTURE, PREDICATES ) VALUES ( ?, ?, ?, ?, "
         "?, ?, ?, ?, ?, ?,  ?, ?  )",
         "'SUBS1', 'SET1', 'S', 'BOWN', 'BTAB', 0, 'COWN', 'CTAB', 'Y', 'Y', 8, N"},
        {" INSERT INTO RZV.QMXSNAP_SUBS_STMTS( APPLY_QUAL, SET_NAME, WHOS_ON_FIRST, "
         "BEFORE_OR_AFTER, STMT_NUMBER, EI_OR_CALL, SQL_STMT, ACCEPT_SQLSTATES ) VALUES ( ?, ?, "
         "?, ?, ?, ?, ?, ?  )",
         "'SUBS1', 'SET1', 'S', 'B', 1, 'E', 'DELETE FROM X', '02000'"},
        {" INSERT INTO RZV.QMXSNAP_SUBS_SET" + kSetColumns +
             "( ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,  ?, ?, ?, ?, ?, ?, ?, ?, ?  )",
         "'SUBS1', 'SET1', 'S', 1, 'SRV1', 'SRV2', 0, '2024-02-03-04.05.06.000007', 'R', 20, N, "
         "N, N, N, N, 0, '0201', 'SRV1', N"},
        {" INSERT INTO RZV.QMXSNAP_SUBS_SET" + kSetColumns +
             "( ?, ?, ?, ?, ?, ?, ?, CURRENT TIMESTAMP, ?, ?,  ?, ?, ?, ?, ?, ?, ?, ?, ?  )",
         "'SUBS1', 'SET2', 'S', 1, 'SRV1', 'SRV2', 0, 'R', 20, N, N, N, N, N, 0, '0201', N, N"},
        {" DELETE FROM RZV.QMXSNAP_PRUNCNTL WHERE CNTL_SERVER = ? " + kPruncntlCondition,
         "'CNTL1', 'XOWN', 'XTAB', 0, 'SRV2', 'COWN', 'CTAB'"},
        {" UPDATE RZV.QMXSNAP_PRUNCNTL SET APPLY_QUAL = ?,      SET_NAME = ?,      CNTL_SERVER = "
         "?,      CNTL_ALIAS = ?  WHERE CNTL_SERVER = ? " +
             kPruncntlCondition,
         "'SUBS1', 'SET1', 'CNTL2', 'CNTL2', 'CNTL1', 'BOWN', 'BTAB', 0, 'SRV2', 'COWN', 'CTAB'"},
        // Column-mapping migration.
        {" SELECT COUNT(*) FROM " + refcols, "", 1},
        {" SELECT  COPY_SERVER, COPY_OWNER, COPY_TABLE, STMT_NUMBER, COL_TYPE, TARGET_NAME, "
         "IS_KEY, COLNO, EXPRESSION   FROM " +
             refcols,
         "", 1},
        {" INSERT INTO RZV.QMXSNAP_SUBS_COLS ( APPLY_QUAL, SET_NAME, WHOS_ON_FIRST, TARGET_OWNER, "
         "TARGET_TABLE, COL_TYPE, TARGET_NAME, IS_KEY, COLNO, EXPRESSION ) VALUES ( ?, ?, ?, ?, "
         "?, ?, ?, ?, ?, ?  )",
         "'SUBS1', 'SET1', 'S', 'COWN', 'CTAB', 'A', 'COL1              ', 'Y', 1, 'COL1'"},
        // The routing table is retired.
        {" SELECT * FROM " + routing + "1", "", -2},
        {" CREATE TABLE " + routing + "1" + kRoutingColumns, ""},
        {" INSERT INTO " + routing + "1" + " SELECT * FROM " + routing, ""},
        {" DROP TABLE " + routing, ""},
    };
    // The subscriber part has to follow, since its UPDATE works on the pruning-control rows
    // inserted above.
    w.insert(w.end(), sub.begin(), sub.end());
    return w;
}

// Runs after migrate_run() and makes it final: the views with the old names go, then the copies
// and the subscriber's version-1 tables, while QMXSNAP_REGISTER, QMXSNAP_PRUNCNTL and the
// subscription tables stay. Afterwards fallback_run() has nothing left to restore from.
std::vector<WorkItem> cleanup_run() {
    std::vector<WorkItem> w = {{" SELECT * FROM RZV.QMXSNAP_CD_CNTL", ""}};
    for (const PcNames& pc : kPcTables) {
        // The cleanup writes its names without quotes and can't reach the lower-case entry, whose
        // view and backup stay in the database.
        if (pc.plain.empty()) continue;
        w.push_back({" SELECT * FROM " + pc.plain, ""});
        // DROP VIEW, because the migration put a view in place of the table; SQLite refuses DROP
        // TABLE on a view.
        w.push_back({" DROP VIEW " + pc.plain, ""});
        // The backup is a real table with the last copy of the old row, which is gone after the
        // DROP that follows.
        w.push_back({" SELECT * FROM " + pc.backup_plain, ""});
        w.push_back({" DROP TABLE " + pc.backup_plain, ""});
    }
    // Created by the last items of migrate_run() to replace QMXSNAP_ROUTING.
    const std::string routing1 = ref_cntl("QMXSNAP_ROUTING1");
    // The view goes before QMXSNAP_CD_CNTL1, from which it reads. QMXSNAP_ROUTING1 goes last,
    // after it has given the control servers; its one row, CNTL1, is the expected 1. QMXSNAP_AUTH
    // and QMXSNAP_TRAIL take part in no other run: the fixture makes them and they are dropped
    // here.
    std::vector<WorkItem> rest = {
        {" DROP VIEW RZV.QMXSNAP_CD_CNTL", ""},
        {" SELECT * FROM RZV.QMXSNAP_CD_CNTL1", ""},
        {" DROP TABLE RZV.QMXSNAP_CD_CNTL1", ""},
        {" SELECT * FROM RZV.QMXSNAP_AUTH", ""},
        {" DROP TABLE RZV.QMXSNAP_AUTH", ""},
        {" SELECT COUNT(*) FROM " + routing1, "", 1},
        {" SELECT DISTINCT CNTL_SERVER FROM " + routing1, "", 1},
        {" SELECT * FROM " + ref_cntl("QMXSNAP_REF_CNTL"), ""},
        {" DROP TABLE " + ref_cntl("QMXSNAP_REF_CNTL"), ""},
        {" DROP TABLE " + ref_cntl("QMXSNAP_REF_COLS"), ""},
        {" DROP TABLE " + ref_cntl("QMXSNAP_TRAIL"), ""},
        {" DROP TABLE " + routing1, ""},
    };
    w.insert(w.end(), rest.begin(), rest.end());
    return w;
}

// Turns the migrated state back, with no cleanup in between, as it reads QMXSNAP_CD_CNTL1,
// QMXSNAP_ROUTING1 and the backups. It takes the control server first, then pruning control, then
// the registrations. At the end the old names are tables again, and the subscription,
// pruning-control and register tables are dropped. The columns added to QMXSNAP_UOW and
// QMXSNAP_CCPPARMS stay.
std::vector<WorkItem> fallback_run() {
    // The migration dropped this table, so the first query on it is expected to be refused; the
    // copy has the same name with a 1 appended.
    const std::string routing = ref_cntl("QMXSNAP_ROUTING");
    // A bound value in the values() notation, hence the quotes inside the string.
    const std::string aq = "'SUBS1'";
    // Subscription data is read before it is deleted. SUBS1 has the sets SET1 and SET2 with one
    // SOURCE_SERVER, so the DISTINCT query returns one row. The UPDATE of QMXSNAP_PRUNCNTL finds
    // its row by SUBS1, SET1 and CNTL2, puts '?' back and sets CNTL_ALIAS to NULL; that is why the
    // later DISTINCT CNTL_ALIAS query returns no row. 'O''NEIL' has its quote doubled inside a
    // literal. The last item has to be refused, since QMXSNAP_SUBS_SET is dropped by then.
    std::vector<WorkItem> w = {
        // Control-server fallback.
        {" SELECT COUNT(*) FROM RZV.QMXSNAP_SUBS_SET WHERE APPLY_QUAL = ?", aq, 1},
        {" SELECT COUNT(DISTINCT SOURCE_SERVER) FROM RZV.QMXSNAP_SUBS_SET WHERE APPLY_QUAL = ?", aq,
         1},
        {" SELECT DISTINCT SOURCE_SERVER FROM RZV.QMXSNAP_SUBS_SET WHERE APPLY_QUAL = ?", aq, 1},
        {"SELECT  STATUS, LASTRUN, LASTSUCCESS, SYNCHPOINT  FROM RZV.QMXSNAP_SUBS_SET   A, "
         "RZV.QMXSNAP_SUBS_MEMBR B  WHERE A.APPLY_QUAL = ?  AND A.SET_NAME = ? AND A.APPLY_QUAL = "
         "B.APPLY_QUAL  AND A.SET_NAME = B.SET_NAME  AND A.WHOS_ON_FIRST = B.WHOS_ON_FIRST AND "
         "SOURCE_SERVER = ? AND SOURCE_OWNER = ? AND SOURCE_TABLE = ? AND SOURCE_VIEW_QUAL = ? "
         "AND TARGET_SERVER = ? AND TARGET_OWNER = ? AND TARGET_TABLE = ?",
         "'SUBS1', 'SET1', 'SRV1', 'BOWN', 'BTAB', 0, 'SRV2', 'COWN', 'CTAB'", 1},
        {" SELECT COUNT(*) FROM RZV.QMXSNAP_REGISTER WHERE SOURCE_OWNER = ? AND SOURCE_TABLE = ? ",
         "'COWN', 'CTAB'", 1},
        {" SELECT COUNT(*) FROM " + routing + "1", "", 1},
        {" SELECT DISTINCT CNTL_SERVER FROM " + routing + "1", "", 1},
        {" UPDATE " + ref_cntl("QMXSNAP_REF_CNTL") +
             " SET STATUS = ?, LAST_DIFF_SEQUENCE = ?, "
             "QMXSNAP_LOGMARKER = ?, LASTRUN = ?  WHERE DATA_SERVER = ?    AND BASE_OWNER = ?    "
             "AND "
             "BASE_TABLE = ?    AND COPY_SERVER = ?    AND COPY_OWNER = ?    AND COPY_TABLE = ? ",
         "2, x0000000000000000000A, N, '2024-02-03-04.05.06.000007', 'SRV1', 'BOWN', 'BTAB', "
         "'SRV2', 'COWN', 'CTAB'"},
        {"UPDATE RZV.QMXSNAP_PRUNCNTL  SET CNTL_SERVER = ?,      CNTL_ALIAS = ?,      APPLY_QUAL "
         "= ?,      SET_NAME = ? " +
             std::string(" WHERE APPLY_QUAL = ? AND SET_NAME = ? AND "
                         "CNTL_SERVER = ? ") +
             kPruncntlCondition,
         "'CNTL1', N, '?', '?', 'SUBS1', 'SET1', 'CNTL2', 'BOWN', 'BTAB', 0, 'SRV2', 'COWN', "
         "'CTAB'"},
        {" DELETE FROM RZV.QMXSNAP_SUBS_MEMBR WHERE APPLY_QUAL = 'SUBS1'", ""},
        {" DELETE FROM RZV.QMXSNAP_SUBS_COLS WHERE APPLY_QUAL = 'SUBS1'", ""},
        {" DELETE FROM RZV.QMXSNAP_SUBS_SET WHERE APPLY_QUAL = 'SUBS1'", ""},
        {" DELETE FROM RZV.QMXSNAP_SUBS_STMTS WHERE APPLY_QUAL = 'O''NEIL'", ""},
        {" SELECT COUNT(*) FROM RZV.QMXSNAP_SUBS_SET", "", 1},
        // Midrange empties the tables, the others drop them.
        {" DELETE FROM RZV.QMXSNAP_SUBS_EVENT", ""},
        {" DROP TABLE RZV.QMXSNAP_SUBS_SET", ""},
        {" DROP TABLE RZV.QMXSNAP_SUBS_MEMBR", ""},
        {" DROP TABLE RZV.QMXSNAP_SUBS_COLS", ""},
        {" DROP TABLE RZV.QMXSNAP_SUBS_STMTS", ""},
        {" DROP TABLE RZV.QMXSNAP_SUBS_EVENT", ""},
        {" SELECT * FROM " + routing, "", -2},
        {" CREATE TABLE " + routing + kRoutingColumns, ""},
        {" INSERT INTO " + routing + " SELECT * FROM " + routing + "1", ""},
        {" DROP TABLE " + routing + "1", ""},
        // Data-server fallback: pruning control.
        {" SELECT * FROM RZV.QMXSNAP_PRUNCNTL", ""},
        {" SELECT COUNT(*) FROM RZV.QMXSNAP_PRUNCNTL", "", 1},
        {" SELECT COUNT(DISTINCT CNTL_ALIAS) FROM RZV.QMXSNAP_PRUNCNTL WHERE CNTL_ALIAS IS NOT "
         "NULL",
         "", 1},
        {" SELECT DISTINCT CNTL_ALIAS FROM RZV.QMXSNAP_PRUNCNTL WHERE CNTL_ALIAS IS NOT NULL", "",
         0},
        {" SELECT COUNT(*) FROM RZV.QMXSNAP_SUBS_SET WHERE SOURCE_SERVER = ?", "'SRV1'", -2},
    };
    const std::string c = kPcColumns;
    // The migration loop in reverse: the view gives up the name, the table is made again under it,
    // the row comes back from the backup, and the backup goes.
    for (const PcNames& pc : kPcTables) {
        w.push_back({" DROP VIEW " + pc.quoted, ""});
        w.push_back({" CREATE TABLE " + pc.quoted + c + " DATA CAPTURE CHANGES", ""});
        // The index is there before the rows, so the copy would fail on a backup with two rows for
        // one copy owner, table and server. The single fixture row passes.
        w.push_back({"CREATE UNIQUE INDEX " + pc.index + " ON " + pc.quoted +
                         "(COPY_OWNER, COPY_TABLE, COPY_SERVER)",
                     ""});
        // Copies from the backup, whose 7 columns fit the new table; it has to come before the
        // DROP of the backup.
        w.push_back({" INSERT INTO " + pc.quoted + " SELECT * FROM " + pc.backup, ""});
        w.push_back({" DROP TABLE " + pc.backup, ""});
        if (!pc.plain.empty()) {
            w.push_back({" SELECT COUNT(*) FROM " + pc.plain, "", 1});
            // The backup holds the state from before the migration, so timestamp and sequence are
            // written anew. The first two values are those, the other three the key of the fixture
            // row.
            w.push_back(
                {" UPDATE " + pc.plain +
                     " SET QMXSNAP_LOGMARKER = ?,     PRUNE_LIMIT_SEQ "
                     "= ?  WHERE COPY_SERVER = ?      AND COPY_OWNER  = ?      AND COPY_TABLE "
                     " = ? ",
                 "'2024-03-03-03.03.03.000003', x00000000000000000009, 'SRV2', "
                 "'COWN', 'CTAB'"});
        }
    }
    // QMXSNAP_PRUNCNTL is dropped here, once the loop has removed the views that read it.
    // QMXSNAP_CD_CNTL is found as a view, dropped as one, made again as a table and filled from
    // QMXSNAP_CD_CNTL1. Its CD_OLDEST_CHANGE then takes the CD_OLD_SYNCHPOINT of the registration,
    // so QMXSNAP_REGISTER has to last until that UPDATE. The new index is named QMXSNAP_CD_CNTLX,
    // which doesn't clash with QMXSNAP_CD_CNTL1X on the copy, still present at that point.
    std::vector<WorkItem> rest = {
        {" SELECT   TARGET_SERVER,  TARGET_OWNER,  TARGET_TABLE,  SYNCHTIME,  SYNCHPOINT  FROM "
         "RZV.QMXSNAP_PRUNCNTL WHERE SOURCE_OWNER = ?    AND SOURCE_TABLE = ?    AND "
         "SOURCE_VIEW_QUAL = ? ",
         "'BOWN', 'BTAB', 0", 1},
        {" DELETE FROM RZV.QMXSNAP_PRUNCNTL WHERE SOURCE_OWNER = ? AND SOURCE_TABLE = ? AND "
         "SOURCE_VIEW_QUAL = ?",
         "'SOWN', 'STAB', 2"},
        {" DROP TABLE RZV.QMXSNAP_PRUNCNTL", ""},
        // Data-server fallback: registrations.
        {" SELECT * FROM RZV.QMXSNAP_REGISTER", ""},
        {" SELECT COUNT(*) FROM RZV.QMXSNAP_REGISTER", "", 1},
        {" SELECT TYPE FROM  SYSQMX.SYSTABLES  WHERE CREATOR = ? AND NAME = ?",
         "'RZV', 'QMXSNAP_CD_CNTL'", 1},
        {" DROP VIEW RZV.QMXSNAP_CD_CNTL", ""},
        {" CREATE TABLE RZV.QMXSNAP_CD_CNTL" + kCdCntlColumns, ""},
        {"CREATE UNIQUE INDEX RZV.QMXSNAP_CD_CNTLX  ON RZV.QMXSNAP_CD_CNTL (BASE_OWNER, "
         "BASE_TABLE)",
         ""},
        {" INSERT INTO RZV.QMXSNAP_CD_CNTL SELECT * FROM RZV.QMXSNAP_CD_CNTL1", ""},
        {" SELECT COUNT(*) FROM RZV.QMXSNAP_CD_CNTL", "", 1},
        {"SELECT  CD_OLD_SYNCHPOINT, CCD_OLD_SYNCHPOINT  FROM RZV.QMXSNAP_REGISTER  WHERE "
         "SOURCE_OWNER = ? AND SOURCE_TABLE = ? AND SOURCE_VIEW_QUAL = ?",
         "'BOWN', 'BTAB', 0", 1},
        {"UPDATE RZV.QMXSNAP_CD_CNTL  SET CD_OLDEST_CHANGE  = ?,     CCD_OLDEST_CHANGE = ? WHERE "
         "BASE_OWNER = ? AND BASE_TABLE = ?",
         "x00000000000000000001, N, 'BOWN', 'BTAB'"},
        {" DELETE FROM RZV.QMXSNAP_REGISTER WHERE SOURCE_OWNER = ? AND SOURCE_TABLE = ? AND "
         "SOURCE_VIEW_QUAL = ?",
         "'BOWN', 'BTAB', 0"},
        {" DROP TABLE RZV.QMXSNAP_CD_CNTL1", ""},
        {" DROP TABLE RZV.QMXSNAP_REGISTER", ""},
    };
    w.insert(w.end(), rest.begin(), rest.end());
    return w;
}

}  // namespace sqltest
