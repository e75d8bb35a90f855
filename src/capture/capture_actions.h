// The data-server actions of MIGRATE and FALLBACK. Each reads the run parameters and the
// registration work list and returns 0 or its own negative code.
#pragma once

// The failure codes. Each control table has a code of its own, so that the code tells which
// table the side stopped on, and FALLBACK of a table adds 30 to its code. A step that finds a
// table of another code missing or unusable ends with that table's code: MIGRATE of the
// registrations ends with kRegisterFailed when RZV.QMXSNAP_REGISTER is missing but with
// kPruneControlFailed when RZV.QMXSNAP_PRUNCNTL is, and FALLBACK of the pruning control ends
// with kPruneControlFailed when a version-1 pruning-control table could not be re-created from
// its backup (its rows stay in the backup) and with kPruneControlFallbackFailed otherwise.
constexpr int kCritsecFailed = -100;               // RZV.QMXSNAP_CRITSEC
constexpr int kWarmStartFailed = -200;             // RZV.QMXSNAP_WARM_START
constexpr int kCcpparmsFailed = -300;              // RZV.QMXSNAP_CCPPARMS
constexpr int kUowFailed = -400;                   // RZV.QMXSNAP_UOW
constexpr int kRegisterFailed = -500;              // RZV.QMXSNAP_CD_CNTL to RZV.QMXSNAP_REGISTER
constexpr int kRegisterFallbackFailed = -530;      // and back
constexpr int kPruneControlFailed = -600;          // pruning control to RZV.QMXSNAP_PRUNCNTL
constexpr int kPruneControlFallbackFailed = -630;  // and back
constexpr int kBackupNameTaken = -650;             // a pruning-control backup name is not free

// Refuses a work list whose pruning-control backups would take a name that is not free:
// 0, or kBackupNameTaken after message 733 for each such table (or a failed look-up).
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
