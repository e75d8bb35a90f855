// SQLite's memory in the runtime. A server file with tens of thousands of objects is held by
// SQLite as millions of small blocks of parsed schema, and every definition walks all of its
// tables (each CREATE and DROP visits every table of the schema). Taken from malloc, those
// blocks lie spread over a heap of 4 KB pages, each with malloc's header beside SQLite's own, and
// a walk misses the processor's address cache on most of them. Here blocks of up to 8 KB lie
// packed in 2 MB slabs advised to the kernel as huge pages, in free lists by size. Blocks of up
// to 256 KB come from malloc in sizes of whole 4 KB pages and go, freed, to free lists of their
// own: SQLite takes and frees a few of them at every statement that opens a temporary b-tree
// (each DROP TABLE among them), and given back to malloc they would be given back to the kernel
// at the top of the heap and faulted in afresh each time. Larger ones come from malloc and go
// back to it. Memory of the free lists is kept for reuse until the process ends.
//
// What it relies on:
// - SQLite calls xMalloc, xFree and xRealloc one at a time: it holds its memory mutex around
//   each while it keeps memory statistics (SQLITE_CONFIG_MEMSTATUS, set here; the runtime reads
//   them for ZBK_STATS), in every threading mode but single-thread, in which SQLite may only be
//   used from one thread. The free lists therefore have no lock of their own. xSize only reads
//   the block's own header; xRoundup reads nothing.
// - SQLite takes the allocator only before its first use in the process (sqlite3_config). When
//   that is refused, SQLite keeps its own allocator and standard error says so.
// - Under AddressSanitizer every byte SQLite does not own is poisoned: the headers, free blocks
//   (but the link of those from malloc) and the unused rest of a slab. Slabs are roots for the
//   leak check, which would not otherwise look into them for the large blocks they point to.
#include "sqlite/sqlite_memory.h"

#include <sqlite3.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(ZBK_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#define ZBK_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define ZBK_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define ZBK_POISON(p, n) ((void)(p), (void)(n))
#define ZBK_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace zbk::engine {

namespace {

constexpr size_t kGrain = 8;               // SQLite's alignment
constexpr size_t kHeader = 8;              // a block's usable size, just before what SQLite gets
constexpr size_t kSmallBlock = 8192;       // the largest block of the free lists, header included
constexpr size_t kSlab = size_t{2} << 20;  // one huge page
constexpr size_t kPage = 4096;             // the grain of the blocks above kSmallBlock
constexpr size_t kLargeBlock = size_t{256} << 10;  // the largest block kept for reuse

constexpr size_t round_up(size_t n) { return (n + kGrain - 1) & ~(kGrain - 1); }

// The size of the block, header included, that holds `want` bytes (a multiple of kGrain).
constexpr size_t block_size(size_t want) {
    size_t size = want + kHeader;
    if (size <= kSmallBlock || size > kLargeBlock) return size;
    return (size + kPage - 1) & ~(kPage - 1);
}

// A free block's first bytes link it to the next free one of its size.
struct FreeBlock {
    FreeBlock* next;
};

struct Pool {
    FreeBlock* free[kSmallBlock / kGrain + 1] = {};  // by block size / kGrain
    FreeBlock* large[kLargeBlock / kPage + 1] = {};  // by block size / kPage
    char* next = nullptr;                            // the unused rest of the current slab
    char* end = nullptr;
};

// Never destroyed: SQLite may still free blocks while the process's statics are destroyed.
Pool& pool() {
    static Pool* p = new Pool;
    return *p;
}

// A block's usable size, in the header before it.
size_t read_header(void* p) {
    char* h = static_cast<char*>(p) - kHeader;
    ZBK_UNPOISON(h, kHeader);
    uint64_t size;
    std::memcpy(&size, h, sizeof size);
    ZBK_POISON(h, kHeader);
    return static_cast<size_t>(size);
}

void write_header(void* p, size_t usable) {
    char* h = static_cast<char*>(p) - kHeader;
    ZBK_UNPOISON(h, kHeader);
    uint64_t size = usable;
    std::memcpy(h, &size, sizeof size);
    ZBK_POISON(h, kHeader);
}

// Puts a block on the free list of its size; all of it is then poisoned, but for the link of a
// block from malloc: the leak check follows no pointer kept in poisoned bytes.
void link_free(Pool& p, FreeBlock* f) {
    size_t usable = read_header(f);
    size_t size = usable + kHeader;
    bool small = size <= kSmallBlock;
    FreeBlock*& head = small ? p.free[size / kGrain] : p.large[size / kPage];
    ZBK_UNPOISON(f, sizeof(FreeBlock));
    f->next = head;
    if (small)
        ZBK_POISON(f, usable);
    else
        ZBK_POISON(f + 1, usable - sizeof(FreeBlock));
    head = f;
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
#if defined(ZBK_ADDRESS_SANITIZER)
    __lsan_register_root_region(reinterpret_cast<void*>(slab), kSlab);
#endif
    ZBK_POISON(reinterpret_cast<void*>(slab), kSlab);
    return reinterpret_cast<char*>(slab);
}

// The first block of a free list, or null.
void* take_free(FreeBlock*& head, size_t size) {
    if (!head) return nullptr;
    FreeBlock* f = head;
    ZBK_UNPOISON(f, size - kHeader);
    head = f->next;
    return f;
}

// A block of `size` bytes, header included, from malloc (and the free lists up to kLargeBlock).
void* take_large(size_t size) {
    if (size <= kLargeBlock)
        if (void* f = take_free(pool().large[size / kPage], size)) return f;
    char* block = static_cast<char*>(std::malloc(size));
    if (!block) return nullptr;
    void* user = block + kHeader;
    write_header(user, size - kHeader);
    return user;
}

// A block of `size` bytes, header included.
void* take_small(size_t size) {
    Pool& p = pool();
    if (void* f = take_free(p.free[size / kGrain], size)) return f;
    if (static_cast<size_t>(p.end - p.next) < size) {
        char* slab = new_slab();
        if (!slab) return nullptr;
        // The old slab's rest is a free block of its own size.
        size_t rest = static_cast<size_t>(p.end - p.next);
        if (rest >= kHeader + sizeof(FreeBlock)) {
            auto* f = reinterpret_cast<FreeBlock*>(p.next + kHeader);
            write_header(f, rest - kHeader);
            link_free(p, f);
        }
        p.next = slab;
        p.end = slab + kSlab;
    }
    void* user = p.next + kHeader;
    p.next += size;
    write_header(user, size - kHeader);
    ZBK_UNPOISON(user, size - kHeader);
    return user;
}

}  // namespace

void* sqlite_memory_malloc(int n) {
    size_t size = block_size(round_up(n > 0 ? static_cast<size_t>(n) : 1));
    return size <= kSmallBlock ? take_small(size) : take_large(size);
}

void sqlite_memory_free(void* p) {
    if (!p) return;
    size_t usable = read_header(p);
    if (usable + kHeader > kLargeBlock) {
        char* block = static_cast<char*>(p) - kHeader;
        ZBK_UNPOISON(block, kHeader);
        std::free(block);
        return;
    }
    link_free(pool(), static_cast<FreeBlock*>(p));
}

int sqlite_memory_size(void* p) { return p ? static_cast<int>(read_header(p)) : 0; }

void* sqlite_memory_realloc(void* p, int n) {
    if (!p) return sqlite_memory_malloc(n);
    size_t have = read_header(p);
    if (n <= 0 || static_cast<size_t>(n) <= have) return p;
    void* q = sqlite_memory_malloc(n);
    if (!q) return nullptr;
    std::memcpy(q, p, have);
    sqlite_memory_free(p);
    return q;
}

int sqlite_memory_roundup(int n) {
    return static_cast<int>(block_size(round_up(n > 0 ? static_cast<size_t>(n) : 1)) - kHeader);
}

bool use_sqlite_memory() {
    static bool in_use = false;
    static std::once_flag once;
    std::call_once(once, [] {
        static const sqlite3_mem_methods methods = {
            sqlite_memory_malloc,  sqlite_memory_free,
            sqlite_memory_realloc, sqlite_memory_size,
            sqlite_memory_roundup, [](void*) { return SQLITE_OK; },
            [](void*) {},          nullptr,
        };
        // The statistics keep SQLite's memory mutex around every call of the allocator.
        int rc = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 1);
        if (rc == SQLITE_OK) rc = sqlite3_config(SQLITE_CONFIG_MALLOC, &methods);
        in_use = rc == SQLITE_OK;
        if (!in_use)
            std::fprintf(stderr, "zbk: SQLite keeps its own allocator (sqlite3_config: %s)\n",
                         sqlite3_errstr(rc));
    });
    return in_use;
}

}  // namespace zbk::engine
