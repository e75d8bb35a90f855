// Fixture builders of the capture side.
#include "capture_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "cleanup_fixtures.h"
#include "harness.h"

namespace scenario {

// Builds the SQL and the servers that the capture tests start from. Row structs with default
// values become INSERT statements, and standard_capture_setup overrides only the fields that make
// a row special, collects the statements per server and runs them in one go: the version-1 rows on
// SRV1, the migration data on MIG. Both sides must name the same base and pruning-control tables,
// because MIGRATE is driven by the MIG rows. server_dump turns a server back into text, so that
// two end states can be compared as strings.
const char* const kLongPruneOwner = "PRUNEOWNER_EIGHTEE";
const char* const kLongPruneTable = "PRUNECNTL_EIGHTEEN";

// Needs a finished MIGRATE, which is what fills both tables. Each statement sets a different
// synchpoint, so a value found later tells which update it came from. The ITEMS update reaches
// both targets of that source, ITEMS_CP and ORDERS_CP, while the rows of the same targets under
// source ORDERS keep their old values.
const char* const kCaptureAdvance =
    "UPDATE RZV.QMXSNAP_REGISTER SET CD_OLD_SYNCHPOINT = X'00000000000000000099' WHERE "
    "SOURCE_TABLE = 'ORDERS';\n"
    "UPDATE RZV.QMXSNAP_REGISTER SET CD_OLD_SYNCHPOINT = X'00000000000000000098' WHERE "
    "SOURCE_OWNER = 'SRC' AND SOURCE_TABLE = 'STOCK_V';\n"
    // the base-name row of the source entry is not carried back
    "UPDATE RZV.QMXSNAP_REGISTER SET CD_OLD_SYNCHPOINT = X'00000000000000000097' WHERE "
    "SOURCE_OWNER = 'SALES' AND SOURCE_TABLE = 'STOCK';\n"
    "UPDATE RZV.QMXSNAP_PRUNCNTL SET SYNCHPOINT = X'000000000000000000B1', SYNCHTIME = "
    "'2002-01-01-00.00.00.000000' WHERE SOURCE_TABLE = 'ITEMS';\n"
    "UPDATE RZV.QMXSNAP_PRUNCNTL SET SYNCHPOINT = X'000000000000000000B3', SYNCHTIME = "
    "'2002-01-03-00.00.00.000000' WHERE SOURCE_TABLE = 'STOCK_V';\n";

// The values must stay in the order of the column list. Text passes through lit, but the two
// oldest-change fields are spliced in raw, because they already are SQL (X'..' or NULL) and
// quoting would make them plain strings. A set ccd_owner also decides the three CCD flags: 'Y',
// 'N', 'Y' with an owner, three NULLs without.
std::string insert_v1_reg(const V1Reg& r) {
    return "INSERT INTO RZV.QMXSNAP_CD_CNTL (BASE_OWNER, BASE_TABLE, CRIT_SECTION_OWNER, "
           "CRIT_SECTION_TABLE, CD_OWNER, CD_TABLE, PRUNE_CNTL_OWNER, PRUNE_CNTL_TABLE, "
           "CD_OLDEST_CHANGE, FULLREFRESHENABLE, CCD_OWNER, CCD_TABLE, CCD_OLDEST_CHANGE, "
           "CD_CONDENSED, CD_CONSISTENT, CD_COMPLETE, CCD_CONDENSED, CCD_CONSISTENT, "
           "CCD_COMPLETE, BASE_STRUCTURE, BASE_CONDENSED, BASE_CONSISTENT, BASE_COMPLETE, "
           "REGISTRAR, ARCH_LEVEL, DESCRIPTION, PREFIX_CHAR) VALUES (" +
           lit(r.base_owner) + ", " + lit(r.base_table) + ", 'RZV', 'QMXSNAP_CRITSEC', " +
           lit(r.cd_owner) + ", " + lit(r.cd_table) + ", " + lit(r.prune_cntl_owner) + ", " +
           lit(r.prune_cntl_table) + ", " + r.cd_oldest_change + ", " +
           std::to_string(r.fullrefreshenable) + ", " + lit(r.ccd_owner) + ", " + lit(r.ccd_table) +
           ", " + r.ccd_oldest_change + ", 'Y', 'Y', 'N', " +
           (r.ccd_owner ? "'Y', 'N', 'Y'" : "NULL, NULL, NULL") + ", " +
           std::to_string(r.base_structure) + ", 'N', 'Y', 'Y', 'REGUSER', '0101', " +
           lit(r.description) + ", " + lit(r.prefix_char) + ");\n";
}

// QMXSNAP_LOGMARKER and PRUNE_LIMIT_SEQ are the only nullable columns; the ITEMS_CP row of the
// standard setup depends on that.
std::string create_v1_prune_table(const std::string& owner, const std::string& table) {
    return "CREATE TABLE " + owner + "." + table +
           " (COPY_SERVER CHAR(18) NOT NULL, COPY_OWNER CHAR(18) NOT NULL, COPY_TABLE "
           "CHAR(18) NOT NULL, QMXSNAP_LOGMARKER TIMESTAMP, PRUNE_LIMIT_SEQ CHAR(10) FOR BIT "
           "DATA, CNTL_SERVER CHAR(18) NOT NULL, COPY_STRUCTURE SMALLINT NOT NULL) DATA "
           "CAPTURE CHANGES;\n";
}

// Owner and table go into the statement unquoted, so they must be plain identifiers.
// prune_limit_seq is raw SQL like the byte values of V1Reg.
std::string insert_v1_prune(const std::string& owner, const std::string& table, const V1Prune& r) {
    return "INSERT INTO " + owner + "." + table +
           " (COPY_SERVER, COPY_OWNER, COPY_TABLE, QMXSNAP_LOGMARKER, PRUNE_LIMIT_SEQ, "
           "CNTL_SERVER, COPY_STRUCTURE) VALUES (" +
           lit(r.copy_server) + ", " + lit(r.copy_owner) + ", " + lit(r.copy_table) + ", " +
           lit(r.logmarker) + ", " + r.prune_limit_seq + ", " + lit(r.cntl_server) + ", " +
           std::to_string(r.copy_structure) + ");\n";
}

void make_v1_data_server(const Instance& inst, const std::string& name,
                         const std::string& platform) {
    inst.create_server(name, platform);
    inst.ddl(name, "capture.sql");
    inst.ddl(name, "capture_small.sql");
    inst.ddl(name, "capture_v1.sql");
}

void standard_capture_setup(const Instance& inst, const std::string& platform) {
    inst.create_server("LOCAL", "workstation");
    inst.set_default_server("LOCAL");
    make_migdb(inst, "MIG");
    make_v1_data_server(inst, "SRV1", platform);

    std::string v1;
    V1Reg orders;
    v1 += insert_v1_reg(orders);
    // ITEMS keeps the default pruning control and so shares RZV.PRUNCNTL1 with ORDERS. The two
    // rows of that table therefore become four after MIGRATE, one per source and target.
    V1Reg items;
    items.base_table = "ITEMS";
    items.cd_table = "CD_ITEMS";
    items.base_structure = 3;
    items.description = "items";
    items.cd_oldest_change = "X'00000000000000000012'";
    items.ccd_owner = "SALES";
    items.ccd_table = "CCD_ITEMS";
    items.ccd_oldest_change = "X'00000000000000000022'";
    v1 += insert_v1_reg(items);
    V1Reg stock;
    stock.base_table = "STOCK";
    stock.cd_table = "CD_STOCK";
    stock.prune_cntl_owner = kLongPruneOwner;
    stock.prune_cntl_table = kLongPruneTable;
    stock.description = "stock";
    // An empty opt_text stands for SQL NULL; without this line the default prefix "X" would be
    // written.
    stock.prefix_char = opt_text();
    stock.cd_oldest_change = "X'00000000000000000013'";
    v1 += insert_v1_reg(stock);
    V1Reg old;
    old.base_table = "OLDONE";
    old.cd_table = "CD_OLDONE";
    old.prune_cntl_table = "PRUNCNTL3";
    v1 += insert_v1_reg(old);
    V1Reg nocd;
    nocd.base_table = "NOCD";
    nocd.cd_owner = opt_text();
    nocd.cd_table = opt_text();
    nocd.prune_cntl_table = "EMPTYPC";
    nocd.fullrefreshenable = 0;
    // The word NULL rather than an empty opt_text, because this field is a std::string that enters
    // the statement as it is.
    nocd.cd_oldest_change = "NULL";
    nocd.description = opt_text();
    v1 += insert_v1_reg(nocd);
    // No CdRow below names OTHER, so this row shows what MIGRATE does with a registration it was
    // not told about.
    V1Reg other;
    other.base_table = "OTHER";
    other.cd_table = "CD_OTHER";
    other.prune_cntl_table = "PRUNCNTL1";
    v1 += insert_v1_reg(other);

    v1 += create_v1_prune_table("RZV", "PRUNCNTL1");
    v1 += "CREATE UNIQUE INDEX RZV.PRUNCNTL1X ON RZV.PRUNCNTL1 (COPY_OWNER, COPY_TABLE, "
          "COPY_SERVER);\n";
    V1Prune p1;
    v1 += insert_v1_prune("RZV", "PRUNCNTL1", p1);
    V1Prune p2;
    p2.copy_table = "ITEMS_CP";
    p2.logmarker = opt_text();
    p2.prune_limit_seq = "NULL";
    p2.copy_structure = 8;
    v1 += insert_v1_prune("RZV", "PRUNCNTL1", p2);
    v1 += create_v1_prune_table(kLongPruneOwner, kLongPruneTable);
    V1Prune p3;
    p3.copy_server = "COPY2";
    p3.copy_table = "STOCK_CP";
    p3.prune_limit_seq = "X'000000000000000000A3'";
    v1 += insert_v1_prune(kLongPruneOwner, kLongPruneTable, p3);
    v1 += create_v1_prune_table("RZV", "PRUNCNTL3");
    V1Prune p4;
    p4.copy_table = "OLD_CP";
    v1 += insert_v1_prune("RZV", "PRUNCNTL3", p4);
    v1 += create_v1_prune_table("RZV", "EMPTYPC");
    v1 += "INSERT INTO RZV.QMXSNAP_CCPPARMS (RETENTION_LIMIT, LAG_LIMIT, COMMIT_INTERVAL) "
          "VALUES (10080, 10080, 30);\n";
    v1 += "INSERT INTO RZV.QMXSNAP_UOW (QMXSNAP_UOWID, QMXSNAP_COMMITSEQ, QMXSNAP_LOGMARKER) "
          "VALUES (X'00000000000000000001', X'00000000000000000002', "
          "'2001-07-01-11.00.00.000000');\n";
    v1 += "INSERT INTO RZV.QMXSNAP_WARM_START (SEQ, AUTHID, UOWTIME) VALUES "
          "(X'00000000000000000001', 'CAPTURE', 1);\n";
    // A second warm-start table under another owner, with one row, lets a test see that MIGRATE
    // empties more than the RZV one.
    v1 += "CREATE TABLE CAP2.QMXSNAP_WARM_START (SEQ CHAR(10) FOR BIT DATA NOT NULL);\n";
    v1 += "INSERT INTO CAP2.QMXSNAP_WARM_START (SEQ) VALUES (X'00000000000000000009');\n";
    inst.sql("SRV1", v1);

    std::string mig = insert_version(1);
    // The same row object is reused, so each change carries over to the inserts after it. STOCK
    // comes last because its source, view qualifier and long pruning-control name would otherwise
    // leak into the next row; OLDONE and NOCD start from fresh objects.
    CdRow r;
    mig += insert_cd(r);
    r.base_table = "ITEMS";
    mig += insert_cd(r);
    r.base_table = "STOCK";
    r.prune_cntl_owner = kLongPruneOwner;
    r.prune_cntl_table = kLongPruneTable;
    r.source_owner = "SRC";
    r.source_table = "STOCK_V";
    r.source_view_qual = 2;
    r.new_base_structure = 5;
    mig += insert_cd(r);
    CdRow o;
    o.base_table = "OLDONE";
    o.prune_cntl_table = "PRUNCNTL3";
    o.omit = "Y";
    mig += insert_cd(o);
    CdRow n;
    n.base_table = "NOCD";
    n.prune_cntl_table = "EMPTYPC";
    mig += insert_cd(n);
    inst.sql("MIG", mig);
}

std::string server_dump(const Instance& inst, const std::string& server,
                        const std::string& platform) {
    std::string out;
    for (const std::string& object : catalog_objects(inst, server, platform)) {
        out += object + "\n";
        // Each catalog entry has the form name=type; the part before the equals sign is the table
        // or view to read.
        Rows rows = inst.query(server, "SELECT * FROM " + object.substr(0, object.find('=')));
        // The SELECT has no ORDER BY, so the rows are sorted here; otherwise two equal tables
        // could give different texts.
        std::sort(rows.begin(), rows.end());
        for (const auto& row : rows) {
            for (const auto& v : row) out += v + "|";
            out += "\n";
        }
    }
    return out;
}

std::string clean_migrate_dump() {
    Instance inst;
    standard_capture_setup(inst, "workstation");
    RunResult r = inst.rzvmig({"MIGRATE", "D=MIG", "S=SRV1"});
    // EXPECT and not ASSERT: the fatal form returns without a value and does not compile in a
    // function that returns a string.
    EXPECT_EQ(r.messages().back(), kMsgSectionSucceeded) << r.out;
    return server_dump(inst, "SRV1");
}

}  // namespace scenario
