// Splicing owner and table names into statement texts. An ordinary identifier (a letter, then
// upper-case letters, digits and '_') goes in as it stands; anything else goes in as a
// delimited identifier with every '"' doubled, so that no name can change what a statement
// does.
#pragma once

#include <cstddef>

#include "base/fixed_text.h"

// True for an ordinary identifier: an upper-case letter first, then upper-case letters,
// digits or '_'.
bool is_ordinary_ident(const char* name, size_t len);

// Appends one name: as it stands when ordinary, else delimited.
bool append_ident(char* buf, size_t buf_size, const char* name, size_t len);
// Appends one name, always delimited ("NAME", with embedded quotes doubled).
bool append_quoted_ident(char* buf, size_t buf_size, const char* name, size_t len);

// Appends a qualified object name: owner "." name, each part as append_ident would splice it.
bool append_owner_table(char* buf, size_t buf_size, const char* owner, const char* table);
// Appends the quoted form "OWNER"."TABLE".
bool append_quoted_owner_table(char* buf, size_t buf_size, const char* owner, const char* table);

// Appends a qualified name given as one text (owner, ".", name, either part possibly
// delimited already). The text is split at its first '.' outside a delimited part; a part
// that is a complete delimited identifier goes in as it stands, any other part as
// append_ident splices it.
bool append_object_name(char* buf, size_t buf_size, const char* qualified);

// The two parts of a qualified name text, split as append_object_name splits it, with the
// delimiters of a delimited part removed and its doubled quotes undone. Each part is cut at
// the width of its output.
void split_object_name(const char* qualified, fixed_text<18>& owner, fixed_text<18>& name);

template <size_t N>
bool append_object_name(fixed_text<N>& out, const char* qualified) {
    return append_object_name(out.s, sizeof out.s, qualified);
}
