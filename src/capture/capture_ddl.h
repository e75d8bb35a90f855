// Definition texts of the capture-side control tables, indexes and views that the data-server
// steps create.
#pragma once

// Version-1 change-data control layout (RZV.QMXSNAP_CD_CNTL1, and RZV.QMXSNAP_CD_CNTL when
// FALLBACK re-creates it), and the unique indexes of the two tables.
extern const char* const kCdCntlColumns;
extern const char* const kCdCntl1Index;
extern const char* const kCdCntlIndex;
// The compatibility view RZV.QMXSNAP_CD_CNTL over RZV.QMXSNAP_REGISTER and
// RZV.QMXSNAP_CD_CNTL1 (the text after the view's name).
extern const char* const kCdCntlViewText;
// Version-1 pruning-control layout (backups and re-created tables).
extern const char* const kPruneCntlColumns;
// The view that takes a version-1 pruning-control table's name (the text after the name).
extern const char* const kPruneCntlViewText;
