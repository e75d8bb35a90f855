// The utility's statement workload: every statement text it sends, assembled as its code
// assembles them, in run order, plus the fixture that creates the tables those texts need.
#pragma once

#include <string>
#include <vector>

namespace sqltest {

struct WorkItem {
    std::string text;    // the statement as the utility sends it
    std::string params;  // values for its markers, in the values() notation of test_db.h
    int rows = -1;       // rows a query must return; -1 when not checked
};

// The tables made outside the utility (its DBA scripts) and version-1 data, in the dialect.
std::vector<WorkItem> fixture();
// MIGRATE at the data server and for the subscriber.
std::vector<WorkItem> migrate_run();
// CLEANUP after a MIGRATE.
std::vector<WorkItem> cleanup_run();
// FALLBACK after a MIGRATE (subscriber first, then the data server).
std::vector<WorkItem> fallback_run();

}  // namespace sqltest
