// The two work lists loaded from the migration database for this run: the registrations of the
// data server and the subscriptions of the subscriber, with the run's apply qualifier.
#pragma once

#include <cstdint>

#include "base/fixed_text.h"
#include "base/owned_text.h"
#include "db/host_values.h"

// One registration of RZV.GLOBAL_CD_CNTL. Character values are kept as fetched (not trimmed).
struct cd_cntl_entry {
    fixed_text<18> base_owner;
    fixed_text<18> base_table;
    fixed_text<18> prune_cntl_owner;
    fixed_text<18> prune_cntl_table;
    fixed_text<18> source_owner;
    fixed_text<18> source_table;
    int16_t source_view_qual = 0;
    int16_t new_base_structure = 0;
    fixed_text<1> omit;
    int16_t source_owner_ind = 0;
    int16_t source_table_ind = 0;
    int16_t source_view_qual_ind = 0;
    int16_t new_base_structure_ind = 0;
    int16_t omit_ind = 0;
};

// One subscription of RZV.GLOBAL_REF_CNTL. CNTL_SERVER, COPY_OWNER, COPY_TABLE, RUNMODE and
// COPY_SERVER are trimmed; the rest is kept as fetched. The three carried values are filled by
// the subscription steps, not by the load. The long VARCHAR values are held at their length
// (empty when NULL), so an entry is a few hundred bytes whatever their declared widths.
struct ref_cntl_entry {
    fixed_text<18> cntl_server;
    fixed_text<8> data_alias;
    fixed_text<8> copy_alias;
    int16_t enable = 0;
    fixed_text<18> data_server;
    fixed_text<18> base_owner;
    fixed_text<18> base_table;
    int16_t stmt_number = 0;
    fixed_text<18> copy_owner;
    fixed_text<18> copy_table;
    bit10_field synchpoint;  // carried
    fixed_text<2> runmode;
    int16_t status = 0;
    fixed_text<26> logmarker;  // carried
    fixed_text<26> lastrun;    // carried
    int32_t interval_minutes = 0;
    fixed_text<1> copy_condensed;
    fixed_text<1> copy_complete;
    int16_t copy_structure = 0;
    fixed_text<18> copy_server;
    owned_text<512> predicates;
    owned_text<1024> sql_stmt;
    fixed_text<1> before_or_after;
    fixed_text<1> action_on_pred;
    owned_text<512> substitute_pred;
    fixed_text<1> action_on_sqlstmt;
    owned_text<1024> substitute_sqlstmt;
    fixed_text<18> final_set_name;
    fixed_text<1> omit;
    fixed_text<18> new_apply_qual;
    fixed_text<1> refresh_timing;
    fixed_text<18> event_name;
    fixed_text<18> source_owner;
    fixed_text<18> source_table;
    int16_t source_view_qual = 0;
    int16_t aux_stmts = 0;

    int16_t data_alias_ind = 0;
    int16_t copy_alias_ind = 0;
    int16_t synchpoint_ind = -1;
    int16_t logmarker_ind = -1;
    int16_t lastrun_ind = -1;
    int16_t predicates_ind = 0;
    int16_t sql_stmt_ind = 0;
    int16_t before_or_after_ind = 0;
    int16_t action_on_pred_ind = 0;
    int16_t substitute_pred_ind = 0;
    int16_t action_on_sqlstmt_ind = 0;
    int16_t substitute_sqlstmt_ind = 0;
    int16_t final_set_name_ind = 0;
    int16_t omit_ind = 0;
    int16_t new_apply_qual_ind = 0;
    int16_t refresh_timing_ind = 0;
    int16_t event_name_ind = 0;
    int16_t source_owner_ind = 0;
    int16_t source_table_ind = 0;
    int16_t source_view_qual_ind = 0;
};

extern cd_cntl_entry* cd_cntl_list;
extern int cd_cntl_count;
extern ref_cntl_entry* ref_cntl_list;
extern int ref_cntl_count;
// The run's apply qualifier: NEW_APPLY_QUAL of the first subscription, or the subscriber.
extern fixed_text<18> apply_qual;

// The failure codes of the two loads; start-up ends with exit code 4 on either.
constexpr int kRegistrationListFailed = -500;
constexpr int kSubscriptionListFailed = -700;

// Loads the registrations of the data server: 0, or kRegistrationListFailed.
int get_global_cd_cntl_data();
// Loads the subscriptions of the subscriber: 0, or kSubscriptionListFailed.
int get_global_ref_cntl_data();
