// The apply-side tables in one place: the current subscription tables the control server must
// hold, the version-1 names of the subscriber's tables, the routing backup layout and the texts
// of the subscription statements.
#pragma once

#include "base/fixed_text.h"
#include "db/db_session.h"

// The current subscription tables at the control server, in the order they are checked.
inline constexpr const char* kCurrentApplyTables[] = {
    "RZV.QMXSNAP_SUBS_SET",   "RZV.QMXSNAP_SUBS_MEMBR", "RZV.QMXSNAP_SUBS_STMTS",
    "RZV.QMXSNAP_SUBS_EVENT", "RZV.QMXSNAP_SUBS_COLS",  "RZV.QMXSNAP_APPLYTRAIL",
};

// The current subscription tables that FALLBACK removes once no set is left, in the order it
// removes them (RZV.QMXSNAP_APPLYTRAIL stays).
inline constexpr const char* kRemovedByFallback[] = {
    "RZV.QMXSNAP_SUBS_SET",   "RZV.QMXSNAP_SUBS_MEMBR", "RZV.QMXSNAP_SUBS_COLS",
    "RZV.QMXSNAP_SUBS_STMTS", "RZV.QMXSNAP_SUBS_EVENT",
};
constexpr const char* kApplyTrail = "RZV.QMXSNAP_APPLYTRAIL";
constexpr const char* kSetTable = "RZV.QMXSNAP_SUBS_SET";

// Unqualified names of the subscriber's version-1 tables and the routing backup.
constexpr const char* kRoutingTable = "QMXSNAP_ROUTING";
constexpr const char* kRoutingBackup = "QMXSNAP_ROUTING1";
constexpr const char* kRefCntlTable = "QMXSNAP_REF_CNTL";
constexpr const char* kRefColsTable = "QMXSNAP_REF_COLS";
constexpr const char* kTrailTable = "QMXSNAP_TRAIL";

// Layout of the routing backup (the text after the table's name).
extern const char* const kRoutingColumns;

// The statements of the subscription migration, as fixed texts (names are all constants).
extern const char* const kMemberInsert;
extern const char* const kStmtInsert;
extern const char* const kSetInsert;         // LASTRUN as a parameter
extern const char* const kSetInsertCurrent;  // LASTRUN as CURRENT TIMESTAMP
extern const char* const kPruneCondition;    // after "CNTL_SERVER = ?"
extern const char* const kColsInsert;
extern const char* const kRefColsSelect;        // followed by the version-1 column table
extern const char* const kRefCntlStatusSelect;  // followed by the table, then the condition
extern const char* const kRefCntlStatusWhere;
// The statements of the subscriber fallback: the current status of a subscription, its
// write-back into the version-1 table (after " UPDATE " and the table), and the hand-back of
// the pruning control to the version-1 control server.
extern const char* const kSubsStatusSelect;
extern const char* const kRefCntlWriteBackSet;
extern const char* const kPruneHandBack;
// The join of subscriptions and registrations that names the copy servers whose target tables
// are registered sources (the text after "FROM").
extern const char* const kCopyServerJoin;

// A version-1 table of the subscriber: subscriber "." table, each part spliced as an
// identifier.
using v1_name = fixed_text<kTableNameWidth>;
void form_v1_name(v1_name& out, const char* table);
