// The password file <USERID>.PWD in the current directory, as migration_init reads it.
#pragma once

#include <cstdio>

#include "base/fixed_text.h"

// Opens the password file for reading: null after message 734 (it cannot be opened) or 749 (a
// file that must not be used). A FIFO is opened without waiting for a writer.
FILE* open_password_file(const char* name);

// Reads the file's first word into `out` and closes the file; false when it holds no password.
bool read_password(FILE* f, fixed_text<18>& out);
