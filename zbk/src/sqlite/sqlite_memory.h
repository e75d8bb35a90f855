// SQLite's memory in the runtime: blocks of up to 8 KB come from free lists by size, carved
// from 2 MB slabs that the kernel may back with huge pages; larger blocks from malloc, those of
// up to 256 KB kept on free lists of their own once freed.
#pragma once

#include <cstddef>

// Set when the build runs under AddressSanitizer (GCC's and Clang's ways of saying so).
#if defined(__SANITIZE_ADDRESS__)
#define ZBK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZBK_ADDRESS_SANITIZER 1
#endif
#endif

namespace zbk::engine {

// Hands SQLite the allocator below, once per process and before its first connection; true when
// SQLite took it. A process whose SQLite is already in use keeps SQLite's own allocator, and
// standard error says so.
bool use_sqlite_memory();

// The allocator, for its tests: what SQLite calls through its memory methods.
void* sqlite_memory_malloc(int n);
void sqlite_memory_free(void* p);
void* sqlite_memory_realloc(void* p, int n);
int sqlite_memory_size(void* p);
int sqlite_memory_roundup(int n);

}  // namespace zbk::engine
