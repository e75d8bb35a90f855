// The platform rules of the capture side: what a data server of each platform gets.
#pragma once

// Platform of the connected data server, from its product-ID prefix.
enum capture_platform { PLATFORM_HOST, PLATFORM_MIDRANGE, PLATFORM_WORKSTATION };
capture_platform connected_platform();

// The platform rules of the capture side.
struct capture_rules {
    const char* uowx2_index;      // CREATE of RZV.QMXSNAP_UOWX2, or nullptr: UOW left alone
    const char* recreate_clause;  // appended to a re-created version-1 pruning-control table
    bool ask_control_servers;     // ask the control servers before FALLBACK of pruning control
    bool drop_current_tables;     // FALLBACK drops RZV.QMXSNAP_PRUNCNTL/REGISTER (else rows)
};
const capture_rules& rules_of(capture_platform p);
