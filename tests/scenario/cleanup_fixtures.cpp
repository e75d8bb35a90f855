// Fixture builders of the cleanup.
#include "cleanup_fixtures.h"

namespace scenario {

// Builds the state a CLEANUP run starts from and reads back what the run leaves. The migration
// database MIG has to exist first, because migrated_subscriber_setup ends by inserting its rows
// there. The constants below name the same servers and subscriber in the setup and in the command
// line of cleanup_args, so the two stay in step. Calling catalog_objects before and after a run
// gives two sets to compare.
const char* const kSubscriber = "SUBS1";
const char* const kRoutingServer = "ROUT";
const char* const kCurrentCntlServer = "CNTL0";

void cleanup_migdb_setup(const Instance& inst) {
    inst.create_server("LOCAL", "workstation");
    inst.set_default_server("LOCAL");
    make_migdb(inst, "MIG");
    inst.sql("MIG", insert_version(1));
}

void migrated_subscriber_setup(const Instance& inst, const std::string& platform,
                               const std::vector<V1Control>& servers,
                               const std::optional<std::vector<std::string>>& routing_rows) {
    // A list that is given but empty stays empty and leaves the routing table without rows; only
    // an absent one falls back to the servers' names.
    std::vector<std::string> rows;
    if (routing_rows)
        rows = *routing_rows;
    else
        for (const auto& s : servers) rows.push_back(s.name());

    // The current control server with its subscription tables, as MIGRATE required them.
    inst.create_server(kCurrentCntlServer, platform);
    inst.ddl(kCurrentCntlServer, "apply.sql");
    inst.ddl(kCurrentCntlServer, "apply_trail.sql");

    inst.create_server(kRoutingServer, platform);
    std::string routing = std::string("CREATE TABLE ") + kSubscriber +
                          ".QMXSNAP_ROUTING1 (CNTL_SERVER CHAR(18) NOT NULL, TRY_CONNECT_TIME "
                          "TIMESTAMP);\n";
    // The table is created without a unique key, so a name listed twice becomes two rows.
    for (const auto& r : rows)
        routing += std::string("INSERT INTO ") + kSubscriber +
                   ".QMXSNAP_ROUTING1 (CNTL_SERVER, TRY_CONNECT_TIME) VALUES (" + lit(r) +
                   ", '2001-07-01-09.00.00.000000');\n";
    inst.sql(kRoutingServer, routing);

    std::string mig;
    for (const auto& s : servers) {
        inst.create_server(s.server, platform);
        inst.ddl(s.server, "apply_v1_control.sql", kSubscriber);
        // The script runs whole for each server, and the trail table is taken away afterwards.
        if (!s.with_trail)
            inst.sql(s.server, std::string("DROP TABLE ") + kSubscriber + ".QMXSNAP_TRAIL;\n");
        RefRow r;
        r.subscriber = kSubscriber;
        r.cntl_server = s.name();
        // The row carries name(), while the server was created as s.server; for a longer listed
        // name the alias is the only link between the two, and without it the column is NULL.
        r.cntl_alias = s.with_alias ? opt_text(s.server) : opt_text();
        mig += insert_ref(r);
    }
    inst.sql("MIG", mig);
}

std::vector<std::string> cleanup_args(bool data_server, bool subscriber) {
    std::vector<std::string> args = {"CLEANUP", "D=MIG"};
    if (data_server) args.push_back("S=SRV1");
    if (subscriber) {
        args.push_back(std::string("C=") + kCurrentCntlServer);
        args.push_back(std::string("T=") + kRoutingServer);
        args.push_back(std::string("U=") + kSubscriber);
    }
    return args;
}

std::set<std::string> catalog_objects(const Instance& inst, const std::string& server,
                                      const std::string& platform) {
    // Both queries return owner, name and type in that order, so one loop serves either catalog.
    const std::string select =
        platform == "midrange"
            ? "SELECT DBNAME, NAME, TYPE FROM MRSYS.SYSTABLES WHERE DBNAME <> 'MRSYS'"
            : "SELECT CREATOR, NAME, TYPE FROM SYSQMX.SYSTABLES WHERE CREATOR <> 'SYSQMX'";
    std::set<std::string> out;
    // A row of RZV, PRUNCNTL1 and V becomes "RZV.PRUNCNTL1=V".
    for (const auto& row : inst.query(server, select))
        out.insert(row[0] + "." + row[1] + "=" + row[2]);
    return out;
}

}  // namespace scenario
