// The catalog of the connected server as data: which schema holds SYSTABLES, which of its columns
// names an object's owner, the query that verifies a new connection, and whether the platform
// keeps the tables that FALLBACK removes (emptying them instead).
#pragma once

struct server_catalog {
    const char* product;        // product-ID prefix of the platform; nullptr: every other product
    const char* schema;         // the schema of SYSTABLES
    const char* owner_column;   // the SYSTABLES column of the owner (schema) of an object
    const char* verify_query;   // a catalog query that only a working connection answers
    bool keeps_removed_tables;  // FALLBACK empties the tables it drops on the other platforms
};

// The row of the connected server's platform (the last row for every unlisted product).
const server_catalog& connected_catalog();
