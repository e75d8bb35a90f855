// The platforms' catalogs as one table, and the row of the connected server.
#include "db/server_catalog.h"

#include <iterator>

#include "db/db_session.h"

namespace {

const server_catalog kCatalogs[] = {
    {"MWT", "MRSYS", "DBNAME",
     " SELECT CURRENT SERVER FROM MRSYS.SYSTABLES  WHERE DBNAME = 'MRSYS'    AND NAME = "
     "'SYSTABLES' ",
     true},
    {nullptr, "SYSQMX", "CREATOR",
     " SELECT CURRENT SERVER FROM SYSQMX.SYSTABLES  WHERE CREATOR = 'SYSQMX'    AND NAME = "
     "'SYSTABLES' ",
     false},
};

}  // namespace

const server_catalog& connected_catalog() {
    for (const server_catalog& c : kCatalogs)
        if (c.product == nullptr || connection.product == c.product) return c;
    return kCatalogs[std::size(kCatalogs) - 1];
}
