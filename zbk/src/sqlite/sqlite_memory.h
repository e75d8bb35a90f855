// SQLite's memory in the runtime: blocks of up to 8 KB come from free lists by size, carved
// from 2 MB slabs that the kernel may back with huge pages; larger blocks from malloc.
#pragma once

#include <cstddef>

namespace zbk::engine {

// Hands SQLite the allocator below, once per process and before its first connection. A
// process whose SQLite is already in use keeps SQLite's own allocator. The sanitizer build
// keeps it too, so that every SQLite block stays one block of the sanitizer's.
void use_sqlite_memory();

// The allocator, for its tests: what SQLite calls through its memory methods.
void* sqlite_memory_malloc(int n);
void sqlite_memory_free(void* p);
void* sqlite_memory_realloc(void* p, int n);
int sqlite_memory_size(void* p);
int sqlite_memory_roundup(int n);

}  // namespace zbk::engine
