// The subscriber actions: the control-server migration the dispatcher calls for MIGRATE and
// the per-control-server steps it runs, and the subscriber fallback. Each returns 0 or its own
// negative code.
#pragma once

#include <cstdint>

#include "apply/apply_work.h"

// The failure codes. MIGRATE of the subscriber ends with the code of the part that stopped it:
// its own checks, connections and the routing table (kControlServerFailed), the subscriptions
// of one version-1 control server (kSubscriptionsFailed) or their column mappings
// (kColumnMappingsFailed). Statements on the pruning control at a data server that cannot be
// prepared end MIGRATE and FALLBACK alike with kPruneStatementNotPrepared; FALLBACK ends with
// kSubscriberFallbackFailed otherwise.
constexpr int kPruneStatementNotPrepared = -530;
constexpr int kSubscriptionsFailed = -700;
constexpr int kSubscriberFallbackFailed = -730;
constexpr int kColumnMappingsFailed = -800;
constexpr int kControlServerFailed = -1100;

// The whole subscriber: checks, every version-1 control server, the routing table retired.
// 0; kControlServerFailed a check, connect or statement failed; kSubscriptionsFailed
// RZV.QMXSNAP_PRUNCNTL missing at a data server or the subscription migration failed;
// kColumnMappingsFailed the column-mapping migration failed.
int migrate_cntl_srvr_tbls();

// Subscription sets, members and statements of v1_control_server, and the pruning control
// pointed at them: 0; kSubscriptionsFailed; kPruneStatementNotPrepared a pruning-control
// statement could not be prepared.
int migrate_ref_cntl_tbl();

// Whether every copy server whose target tables are registered sources has
// RZV.QMXSNAP_REGISTER (copy_servers_ready 1) or not (0): 0, or kSubscriptionsFailed.
int check_auto_registration_server();
extern int16_t copy_servers_ready;

// The repointing of the pruning control at the data servers of v1_control_server (part of
// migrate_ref_cntl_tbl): 0; kSubscriptionsFailed; kPruneStatementNotPrepared.
int update_pruncntl_tbl(const server_list& data_servers, const char* cntl_alias);

// Column mappings of v1_control_server: 0, or kColumnMappingsFailed.
int migrate_ref_cols_tbl();

// FALLBACK of the subscriber: current status written back into the version-1 tables, pruning
// control handed back, the apply qualifier's subscriptions removed, the routing table
// restored. 0; kSubscriberFallbackFailed; kPruneStatementNotPrepared the pruning-control
// hand-back could not be prepared.
int fallback_ref_cntl_tbl();
