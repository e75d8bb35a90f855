// SQLite's memory in the runtime. A server file with tens of thousands of objects is held by
// SQLite as millions of small blocks of parsed schema, and every definition walks all of its
// tables (each CREATE and DROP visits every table of the schema). Taken from malloc, those
// blocks lie spread over a heap of 4 KB pages, each with malloc's header beside SQLite's own, and
// a walk misses the processor's address cache on most of them. Here blocks of up to 8 KB lie
// packed in 2 MB slabs advised to the kernel as huge pages, in free lists by size; larger ones
// come from malloc. Memory of the free lists is kept for reuse until the process ends.
#include "sqlite/sqlite_memory.h"

#include <sqlite3.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define ZBK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZBK_ADDRESS_SANITIZER 1
#endif
#endif

namespace zbk::engine {

namespace {

constexpr size_t kGrain = 8;               // SQLite's alignment
constexpr size_t kHeader = 8;              // a block's usable size, just before what SQLite gets
constexpr size_t kSmallBlock = 8192;       // the largest block of the free lists, header included
constexpr size_t kSlab = size_t{2} << 20;  // one huge page

constexpr size_t round_up(size_t n) { return (n + kGrain - 1) & ~(kGrain - 1); }

// A free block's first bytes link it to the next free one of its size.
struct FreeBlock {
    FreeBlock* next;
};

struct Pool {
    std::mutex lock;
    FreeBlock* free[kSmallBlock / kGrain + 1] = {};  // by block size / kGrain
    char* next = nullptr;                            // the unused rest of the current slab
    char* end = nullptr;
};

// Never destroyed: SQLite may still free blocks while the process's statics are destroyed.
Pool& pool() {
    static Pool* p = new Pool;
    return *p;
}

uint64_t& header(void* p) { return *reinterpret_cast<uint64_t*>(static_cast<char*>(p) - kHeader); }

// Puts a block whose header holds its usable size on the free list of its size.
void link_free(Pool& p, FreeBlock* f) {
    size_t slot = (header(f) + kHeader) / kGrain;
    f->next = p.free[slot];
    p.free[slot] = f;
}

// Makes a free block of the `size` bytes at `block`.
void push_free(Pool& p, char* block, size_t size) {
    auto* f = reinterpret_cast<FreeBlock*>(block + kHeader);
    header(f) = size - kHeader;
    link_free(p, f);
}

// A 2 MB-aligned slab, cut out of a mapping twice its size.
char* new_slab() {
    void* m = mmap(nullptr, 2 * kSlab, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    auto first = reinterpret_cast<uintptr_t>(m);
    uintptr_t slab = (first + kSlab - 1) & ~(uintptr_t{kSlab} - 1);
    if (slab > first) munmap(m, slab - first);
    uintptr_t after = first + 2 * kSlab - (slab + kSlab);
    if (after > 0) munmap(reinterpret_cast<void*>(slab + kSlab), after);
    // Without huge pages the slab still serves, on ordinary ones.
    madvise(reinterpret_cast<void*>(slab), kSlab, MADV_HUGEPAGE);
    return reinterpret_cast<char*>(slab);
}

void* take_small(size_t size) {
    Pool& p = pool();
    std::lock_guard<std::mutex> hold(p.lock);
    FreeBlock*& head = p.free[size / kGrain];
    if (head) {
        FreeBlock* f = head;
        head = f->next;
        return f;
    }
    if (static_cast<size_t>(p.end - p.next) < size) {
        char* slab = new_slab();
        if (!slab) return nullptr;
        // The old slab's rest is a free block of its own size.
        size_t rest = static_cast<size_t>(p.end - p.next);
        if (rest >= kHeader + sizeof(FreeBlock)) push_free(p, p.next, rest);
        p.next = slab;
        p.end = slab + kSlab;
    }
    char* block = p.next;
    p.next += size;
    void* user = block + kHeader;
    header(user) = size - kHeader;
    return user;
}

}  // namespace

void* sqlite_memory_malloc(int n) {
    size_t want = round_up(n > 0 ? static_cast<size_t>(n) : 1);
    if (want + kHeader <= kSmallBlock) return take_small(want + kHeader);
    char* block = static_cast<char*>(std::malloc(want + kHeader));
    if (!block) return nullptr;
    void* user = block + kHeader;
    header(user) = want;
    return user;
}

void sqlite_memory_free(void* p) {
    if (!p) return;
    size_t usable = header(p);
    if (usable + kHeader > kSmallBlock) {
        std::free(static_cast<char*>(p) - kHeader);
        return;
    }
    Pool& pl = pool();
    std::lock_guard<std::mutex> hold(pl.lock);
    link_free(pl, static_cast<FreeBlock*>(p));
}

int sqlite_memory_size(void* p) { return p ? static_cast<int>(header(p)) : 0; }

void* sqlite_memory_realloc(void* p, int n) {
    if (!p) return sqlite_memory_malloc(n);
    size_t have = header(p);
    if (n <= 0 || static_cast<size_t>(n) <= have) return p;
    void* q = sqlite_memory_malloc(n);
    if (!q) return nullptr;
    std::memcpy(q, p, have);
    sqlite_memory_free(p);
    return q;
}

int sqlite_memory_roundup(int n) { return static_cast<int>(round_up(n > 0 ? n : 1)); }

void use_sqlite_memory() {
#ifndef ZBK_ADDRESS_SANITIZER
    static std::once_flag once;
    std::call_once(once, [] {
        static const sqlite3_mem_methods methods = {
            sqlite_memory_malloc,  sqlite_memory_free,
            sqlite_memory_realloc, sqlite_memory_size,
            sqlite_memory_roundup, [](void*) { return SQLITE_OK; },
            [](void*) {},          nullptr,
        };
        // Refused once SQLite is in use in this process: its own allocator then stays.
        sqlite3_config(SQLITE_CONFIG_MALLOC, &methods);
    });
#endif
}

}  // namespace zbk::engine
