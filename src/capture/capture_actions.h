// The data-server actions of MIGRATE and FALLBACK. Each reads the run parameters and the
// registration work list and returns 0 or its own negative code.
#pragma once

// Refuses a work list whose pruning-control backups would take a name that is not free:
// 0, or -650 after message 733 for each such table (or a failed look-up).
int check_backup_names();
int migrate_critsec_tbl();
int migrate_warm_start_tbl();
int migrate_ccpparms_tbl();
int migrate_uow_tb();
int migrate_cd_cntl_tbl();
int drop_cd_cntl_create_vw();
int migrate_pruncntl_tbl();
int fallback_pruncntl_tbl();
int fallback_cd_cntl_tbl();
int drop_cd_cntl1_n_reg_tbls();
