// What earlier runs left of a subscriber, read without changing anything and without messages
// of their own: the subscriber's tables at the control server and the routing server, and the
// message that a side's command was completed by an earlier run.
#pragma once

// The subscriber's tables as the FALLBACK and the CLEANUP judge them.
struct subscriber_tables {
    int removable = 0;          // how many of the tables FALLBACK removes exist at cntl_srvr
    bool set_table = false;     // RZV.QMXSNAP_SUBS_SET among them
    bool trail = false;         // RZV.QMXSNAP_APPLYTRAIL, which FALLBACK never removes
    int subscription_rows = 0;  // rows of apply_qual left in the tables of its subscriptions
    bool routing = false;       // U.QMXSNAP_ROUTING at routing_srvr
    bool backup = false;        // U.QMXSNAP_ROUTING1 at routing_srvr
};
// Reads them at cntl_srvr, then at routing_srvr (connecting as needed): 0, or -1 with the
// failure reported.
int read_subscriber_tables(subscriber_tables& t);

// Message 720 for the subscriber section: the command was completed by an earlier run.
void tell_completed_earlier();
