// SQLite's memory taken from a general-purpose library instead of the slabs of
// sqlite_memory.cpp, chosen at build time (ZBK_SQLITE_HEAP): a mimalloc heap of SQLite's own with
// large OS pages, a jemalloc arena of SQLite's own, or SQLite's default allocator on malloc.
// Linking either library also gives it the process's malloc. A mimalloc heap serves only the
// thread that made it: the runtime uses SQLite from the one thread that first connects.
#include <sqlite3.h>

#include <mutex>

#include "sqlite_memory.h"

#if defined(ZBK_SQLITE_HEAP_MIMALLOC)
#include <mimalloc.h>
#elif defined(ZBK_SQLITE_HEAP_JEMALLOC)
#include <jemalloc/jemalloc.h>

// Huge pages for jemalloc's mappings, as the slabs and the mimalloc heap have them.
extern "C" const char* malloc_conf;
const char* malloc_conf = "thp:always";
#endif

namespace zbk::engine {

namespace {

#if defined(ZBK_SQLITE_HEAP_MIMALLOC)
mi_heap_t* heap = nullptr;

const sqlite3_mem_methods methods = {
    [](int n) { return mi_heap_malloc(heap, static_cast<size_t>(n)); },
    [](void* p) { mi_free(p); },
    [](void* p, int n) { return mi_heap_realloc(heap, p, static_cast<size_t>(n)); },
    [](void* p) { return static_cast<int>(mi_usable_size(p)); },
    [](int n) { return static_cast<int>(mi_good_size(static_cast<size_t>(n))); },
    [](void*) {
        mi_option_enable(mi_option_large_os_pages);
        heap = mi_heap_new();
        return heap ? SQLITE_OK : SQLITE_NOMEM;
    },
    [](void*) {},
    nullptr,
};
#elif defined(ZBK_SQLITE_HEAP_JEMALLOC)
int flags = 0;

const sqlite3_mem_methods methods = {
    [](int n) { return mallocx(n > 0 ? static_cast<size_t>(n) : 1, flags); },
    [](void* p) { dallocx(p, flags); },
    [](void* p, int n) { return rallocx(p, n > 0 ? static_cast<size_t>(n) : 1, flags); },
    [](void* p) { return static_cast<int>(sallocx(p, 0)); },
    [](int n) { return static_cast<int>(nallocx(n > 0 ? static_cast<size_t>(n) : 1, 0)); },
    [](void*) {
        unsigned arena = 0;
        size_t size = sizeof arena;
        if (mallctl("arenas.create", &arena, &size, nullptr, 0) != 0) return SQLITE_NOMEM;
#if defined(ZBK_JEMALLOC_NO_TCACHE)
        flags = MALLOCX_ARENA(arena) | MALLOCX_TCACHE_NONE;
#else
        unsigned cache = 0;
        size = sizeof cache;
        if (mallctl("tcache.create", &cache, &size, nullptr, 0) != 0) return SQLITE_NOMEM;
        flags = MALLOCX_ARENA(arena) | MALLOCX_TCACHE(cache);
#endif
        return SQLITE_OK;
    },
    [](void*) {},
    nullptr,
};
#endif

}  // namespace

#if defined(ZBK_SQLITE_HEAP_OTHER)
void use_sqlite_memory() {
#if defined(ZBK_SQLITE_HEAP_MIMALLOC) || defined(ZBK_SQLITE_HEAP_JEMALLOC)
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MALLOC, &methods); });
#endif
}
#endif

}  // namespace zbk::engine
