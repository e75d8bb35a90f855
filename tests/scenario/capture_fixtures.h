// Fixture builders of the capture side: a version-1 data server, its registrations and its
// pruning-control tables, and the migration data that names them.
#pragma once

#include <string>
#include <vector>

#include "fixtures.h"

namespace scenario {

// One row of the version-1 RZV.QMXSNAP_CD_CNTL. Byte values are SQL literals (X'..') or NULL.
struct V1Reg {
    std::string base_owner = "SALES";
    std::string base_table = "ORDERS";
    opt_text cd_owner = "SALES";
    opt_text cd_table = "CD_ORDERS";
    std::string prune_cntl_owner = "RZV";
    std::string prune_cntl_table = "PRUNCNTL1";
    std::string cd_oldest_change = "X'00000000000000000011'";
    int fullrefreshenable = 1;
    opt_text ccd_owner;
    opt_text ccd_table;
    std::string ccd_oldest_change = "NULL";
    int base_structure = 1;
    opt_text description = "orders";
    opt_text prefix_char = "X";
};

// One row of a version-1 pruning-control table.
struct V1Prune {
    std::string copy_server = "COPY1";
    std::string copy_owner = "SALES";
    std::string copy_table = "ORDERS_CP";
    opt_text logmarker = "2001-07-01-12.00.00.000000";
    std::string prune_limit_seq = "X'000000000000000000A1'";
    std::string cntl_server = "CNTL1";
    int copy_structure = 1;
};

std::string insert_v1_reg(const V1Reg& r);
// The version-1 pruning-control table owner.table with its unique index, and its rows.
std::string create_v1_prune_table(const std::string& owner, const std::string& table);
std::string insert_v1_prune(const std::string& owner, const std::string& table, const V1Prune& r);

// A data server with the current capture tables (ddl/capture.sql, ddl/capture_small.sql) and
// the version-1 table RZV.QMXSNAP_CD_CNTL (ddl/capture_v1.sql), without rows.
void make_v1_data_server(const Instance& inst, const std::string& name,
                         const std::string& platform);

// The standard capture setup: LOCAL (the environment's connection), MIG and the data server
// SRV1 of `platform` with five registrations:
//   SALES.ORDERS   base, pruning control RZV.PRUNCNTL1 (two rows)
//   SALES.ITEMS    base, BASE_STRUCTURE 3, sharing RZV.PRUNCNTL1
//   SALES.STOCK    source SRC.STOCK_V (view qualifier 2, NEW_BASE_STRUCTURE 5), pruning
//                  control PRUNEOWNER_EIGHTEE.PRUNECNTL_EIGHTEEN (18 + 18 characters, one row)
//   SALES.OLDONE   omitted, pruning control RZV.PRUNCNTL3 (one row, left alone)
//   SALES.NOCD     base, CD_OWNER NULL, FULLREFRESHENABLE 0, empty RZV.EMPTYPC
// and one version-1 row (SALES.OTHER) that the migration data does not name.
void standard_capture_setup(const Instance& inst, const std::string& platform);

// What the replication product does between MIGRATE and FALLBACK of the standard setup: new
// synchpoints of some registrations (also of the base-name row of the source entry, which
// FALLBACK does not carry back) and new pruning progress of some targets.
extern const char* const kCaptureAdvance;

// Every object of a server outside its catalog with its type and its rows (sorted), as one
// comparable text.
std::string server_dump(const Instance& inst, const std::string& server,
                        const std::string& platform = "workstation");

// SRV1 of the standard workstation setup after a clean "MIGRATE D=MIG S=SRV1" (server_dump):
// the end state that a MIGRATE disturbed on its way must reach when run again.
std::string clean_migrate_dump();

// The owner and table of the 18-character pruning-control table of the standard setup.
extern const char* const kLongPruneOwner;
extern const char* const kLongPruneTable;

}  // namespace scenario
