// The names of a version-1 pruning-control table's objects: the table, its backup and its index.
#include "capture/prune_names.h"

#include "db/db_session.h"
#include "db/sql_ident.h"

namespace {

// The backup and index names keep 18 characters: an 18-character table gives up its first
// character for the marker, a shorter one gets the marker appended.
void form_marked(const prune_names& n, char end_marker, char front_marker,
                 fixed_text<kObjectNameWidth>& out) {
    fixed_text<18> marked;
    char m[2] = {0, 0};
    if (n.table.size() == 18) {
        m[0] = front_marker;
        marked.set(m);
        marked.append(n.table.c_str() + 1);
    } else {
        marked.set(n.table);
        m[0] = end_marker;
        marked.append(m);
    }
    out.clear();
    append_quoted_owner_table(out.s, sizeof out.s, n.owner.c_str(), marked.c_str());
}

}  // namespace

void form_prune_names(const cd_cntl_entry& e, prune_names& out) {
    out.owner.set(trim(e.prune_cntl_owner.c_str()));
    out.table.set(trim(e.prune_cntl_table.c_str()));
    out.plain.clear();
    append_owner_table(out.plain.s, sizeof out.plain.s, out.owner.c_str(), out.table.c_str());
    out.quoted.clear();
    append_quoted_owner_table(out.quoted.s, sizeof out.quoted.s, out.owner.c_str(),
                              out.table.c_str());
    form_marked(out, '1', 'M', out.backup);
    form_marked(out, 'X', 'X', out.index);
}

void form_unquoted_backup(const prune_names& n, fixed_text<kObjectNameWidth>& out) {
    fixed_text<18> marked;
    if (n.table.size() == 18) {
        marked.set("M");
        marked.append(n.table.c_str() + 1);
    } else {
        marked.set(n.table);
        marked.append("1");
    }
    out.clear();
    append_owner_table(out.s, sizeof out.s, n.owner.c_str(), marked.c_str());
}
