// Fixture builders of the cleanup: a subscriber in the state MIGRATE leaves it (the routing
// backup at the routing server, the version-1 tables at the control servers), the migration
// data that names its control servers, and a catalog listing to compare what a run removed.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fixtures.h"

namespace scenario {

// The subscriber, routing server and current control server of the cleanup scenarios.
extern const char* const kSubscriber;
extern const char* const kRoutingServer;
extern const char* const kCurrentCntlServer;

// One version-1 control server of the subscriber.
struct V1Control {
    std::string server;          // the server as the instance knows it (at most 8 characters)
    std::string listed_as = "";  // its name in the routing backup and the migration data; empty:
                                 // `server`. A longer name is reached through `server` as alias.
    bool with_trail = true;      // whether QMXSNAP_TRAIL is there
    bool with_alias = true;      // whether the migration data gives CNTL_ALIAS
    std::string name() const { return listed_as.empty() ? server : listed_as; }
};

// LOCAL (the environment's connection) and MIG with version 1, for runs without the capture
// setup.
void cleanup_migdb_setup(const Instance& inst);

// The subscriber after MIGRATE: the current control server with the six subscription tables,
// the routing server with kSubscriber.QMXSNAP_ROUTING1 holding
// `routing_rows` (when not given: each control server's name once, in order), each control server
// of `platform` with the subscriber's version-1 tables, and one RZV.GLOBAL_REF_CNTL row per control
// server at MIG. MIG must exist with its version row.
void migrated_subscriber_setup(const Instance& inst, const std::string& platform,
                               const std::vector<V1Control>& servers,
                               const std::optional<std::vector<std::string>>& routing_rows = {});

// The command line of a CLEANUP: S=SRV1 for the data server; C=, T=, U= for the subscriber.
std::vector<std::string> cleanup_args(bool data_server, bool subscriber);

// Every object of a server outside its catalog, as "OWNER.NAME=T" (or "=V").
std::set<std::string> catalog_objects(const Instance& inst, const std::string& server,
                                      const std::string& platform);

}  // namespace scenario
