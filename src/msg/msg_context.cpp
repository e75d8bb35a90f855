// msg_snapshot: copies the message sources of every subsystem into the message context.
#include "msg/msg_context.h"

#include <iterator>

#include "msg/run_file_io.h"

// Gathers values spread over the program into msg_context, where the field lookup reads them when
// a message is built. Values owned by higher layers arrive through the pointers in msg_sources;
// the rest come from run_parms, the globals defined here and the run-file name functions. A caller
// sets those globals first, then takes the snapshot, then issues the message: a change made after
// the snapshot stays invisible until the next one.
msg_context_t msg_context;
msg_sources_t msg_sources;
fixed_text<8> alias_server;
fixed_text<kTableNameWidth> backup_table_name;
fixed_text<kTableNameWidth> other_object_name;
fixed_text<89> file_name;
fixed_text<18> rehearsal_server_name;
fixed_text<11> rehearsal_count_text[3];

namespace {

template <size_t N, size_t M>
void copy_source(fixed_text<N>& to, const fixed_text<M>* from) {
    // A null source clears the target, so no value from an earlier snapshot lingers in it.
    if (from != nullptr)
        to.set(*from);
    else
        to.clear();
}

template <size_t N>
void trim_trailing_blanks(fixed_text<N>& t) {
    // "OK  " goes from n = 4 to 2; an all-blank text goes to 0 and ends empty.
    size_t n = t.size();
    while (n > 0 && t.c_str()[n - 1] == ' ') --n;
    t.cut(n);
}

template <typename T>
T value_of(const T* from) {
    return from != nullptr ? *from : T{};
}

}  // namespace

void msg_snapshot() {
    msg_context_t& c = msg_context;
    const msg_sources_t& src = msg_sources;
    copy_source(c.sqlstate, src.sqlstate);
    c.sqlcode = value_of(src.sqlcode);
    c.sqlerrml = value_of(src.sqlerrml);
    // The tokens of SQLERRMC, cut to the length the statement reported.
    int ml = c.sqlerrml < 0 ? 0 : c.sqlerrml;
    copy_source(c.sqlerrmc, src.sqlerrmc);
    // ml cannot be negative here; cast to size_t, a length of -1 would become a huge one.
    c.sqlerrmc.cut(static_cast<size_t>(ml));
    copy_source(c.sqlerrp, src.sqlerrp);
    copy_source(c.table, src.table);
    copy_source(c.server, src.server);
    c.migdb.set(run_parms.migdb_name);
    c.alias_server.set(alias_server);
    c.command.set(run_parms.command);
    copy_source(c.run_file_base, src.run_file_base);
    c.subscriber.set(run_parms.subscriber);
    copy_source(c.server_role, src.server_role);
    copy_source(c.section_server, src.section_server);
    c.version.set(run_parms.version_text);
    copy_source(c.parameter, src.parameter);
    c.file.set(file_name);
    c.backup_table.set(backup_table_name);
    c.other_object.set(other_object_name);
    c.reason.set(file_reason);
    copy_source(c.data_server_status, src.data_server_status);
    trim_trailing_blanks(c.data_server_status);
    copy_source(c.subscriber_status, src.subscriber_status);
    trim_trailing_blanks(c.subscriber_status);
    c.report_file.set(report_file_name());
    c.trace_file.set(trace_file_name());
    c.rehearsal_server.set(rehearsal_server_name);
    for (size_t i = 0; i < std::size(c.rehearsal_counts); ++i)
        c.rehearsal_counts[i].set(rehearsal_count_text[i]);
}
