// Widths shared by the layers: a field of one of these widths is read and written by more
// than one folder of src/.
#pragma once

#include <cstddef>

// Width of a qualified object name as the steps hold it (table_name and its message field):
// two delimited 18-character names with every quote doubled, and the dot between them.
constexpr size_t kTableNameWidth = 80;
