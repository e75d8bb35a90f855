// The message context: the snapshot of the values that messages show. msg_snapshot copies the
// current sources into it; every message shows the values of the most recent snapshot.
#pragma once

#include <cstdint>

#include "base/fixed_text.h"
#include "base/run_parms.h"
#include "base/widths.h"

struct msg_context_t {
    fixed_text<5> sqlstate;
    int32_t sqlcode = 0;
    int16_t sqlerrml = 0;
    fixed_text<70> sqlerrmc;
    fixed_text<8> sqlerrp;
    fixed_text<kTableNameWidth> table;
    fixed_text<18> server;
    fixed_text<8> migdb;
    fixed_text<8> alias_server;
    fixed_text<8> command;
    fixed_text<79> run_file_base;
    fixed_text<18> subscriber;
    fixed_text<18> server_role;
    fixed_text<18> section_server;
    fixed_text<kShownValueWidth> version;
    fixed_text<kShownValueWidth> parameter;
    fixed_text<89> file;
    fixed_text<kTableNameWidth> backup_table;
    fixed_text<kTableNameWidth> other_object;
    fixed_text<80> reason;
    fixed_text<9> data_server_status;  // a side's status without its trailing blanks
    fixed_text<9> subscriber_status;
    fixed_text<89> report_file;  // the names of the run's two files
    fixed_text<89> trace_file;
    fixed_text<18> rehearsal_server;
    fixed_text<11> rehearsal_counts[3];  // created, dropped, changed
};

extern msg_context_t msg_context;

// Where msg_snapshot finds the values that the layers above own: the database session's last
// outcome and the table, server and role it works on, the run-file name, the section's server,
// a refused command-line value and the status of each side. The run hands them down once at
// start-up; a source that was not handed down shows as empty.
struct msg_sources_t {
    const fixed_text<5>* sqlstate = nullptr;
    const int32_t* sqlcode = nullptr;
    const int16_t* sqlerrml = nullptr;
    const fixed_text<70>* sqlerrmc = nullptr;
    const fixed_text<8>* sqlerrp = nullptr;
    const fixed_text<kTableNameWidth>* table = nullptr;
    const fixed_text<18>* server = nullptr;
    const fixed_text<18>* server_role = nullptr;
    const fixed_text<79>* run_file_base = nullptr;
    const fixed_text<18>* section_server = nullptr;
    const fixed_text<kShownValueWidth>* parameter = nullptr;
    const fixed_text<9>* data_server_status = nullptr;
    const fixed_text<9>* subscriber_status = nullptr;
};

extern msg_sources_t msg_sources;

// A server name shown by message 762, set by the control-server steps before issuing it.
extern fixed_text<8> alias_server;
// A backup name and the object that has taken it, shown by message 733, set by the backup-name
// check before issuing it.
extern fixed_text<kTableNameWidth> backup_table_name;
extern fixed_text<kTableNameWidth> other_object_name;
// The file named by messages 734, 748 and 749, set before issuing them.
extern fixed_text<89> file_name;
// A server of a rehearsal and the numbers of objects the real run would create, drop and
// change there, shown by message 758, set before issuing it.
extern fixed_text<18> rehearsal_server_name;
extern fixed_text<11> rehearsal_count_text[3];

void msg_snapshot();
