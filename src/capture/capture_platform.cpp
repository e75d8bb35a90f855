// The capture side's platform rules as one table, and the platform of the connected server.
#include "capture/capture_platform.h"

#include "db/db_session.h"

namespace {

const capture_rules kRules[] = {
    // host
    {"CREATE UNIQUE INDEX RZV.QMXSNAP_UOWX2  ON RZV.QMXSNAP_UOW  (QMXSNAP_COMMITSEQ DESC,   "
     "QMXSNAP_UOWID ASC)",
     " DATA CAPTURE CHANGES", true, true},
    // midrange
    {nullptr, "", false, false},
    // workstation, and every other product
    {"CREATE UNIQUE INDEX RZV.QMXSNAP_UOWX2  ON RZV.QMXSNAP_UOW  (QMXSNAP_UOWID DESC)",
     " DATA CAPTURE CHANGES", true, true},
};

}  // namespace

capture_platform connected_platform() {
    if (connection.product == "HVQ") return PLATFORM_HOST;
    if (connection.product == "MWT") return PLATFORM_MIDRANGE;
    return PLATFORM_WORKSTATION;
}

const capture_rules& rules_of(capture_platform p) { return kRules[p]; }
