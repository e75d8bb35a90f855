// The message catalog: loading rzvmig.cat, looking texts up by number, and the check that a
// text is safe to use as a format.
#pragma once

#include <cstddef>

// The text a lookup returns when the catalog has no text for the number.
constexpr const char* kMsgDefaultText = "MSG10001";
// Longest catalog text used; a longer one is treated as missing.
constexpr size_t kMsgLookupMax = 511;

// Loads rzvmig.cat from the directory of the running program, else from ../share/rzvmig/
// relative to that directory (an installed program), else through the platform's catalog
// search (NLSPATH). Writes "Load rzvmig.cat failed" to standard error when neither opens.
// Returns 0 when a catalog is open.
int msg_catalog_load();
// Opens the catalog at `path` (replacing any open one); returns 0 when it opened.
int msg_catalog_open_file(const char* path);
void msg_catalog_close();

// The catalog's text for `number`, or kMsgDefaultText.
const char* msg_catalog_text(int number);

// True when `text` may be used as a format with `n_fields` string fields: its only
// conversions are %s and %%, with no more %s than fields.
bool msg_format_ok(const char* text, int n_fields);

// Expands a checked format: each %s takes the next field, %% gives one %. Cuts at out_size.
void msg_format(const char* text, const char* const* fields, int n_fields, char* out,
                size_t out_size);
