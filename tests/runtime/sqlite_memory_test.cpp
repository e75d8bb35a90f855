// The allocator the runtime gives SQLite: blocks of every size class and of the large path stay
// aligned, as large as SQLite was told, apart from each other, and come back after a free; SQLite
// takes it before its first use and keeps its own after; under AddressSanitizer every byte
// outside SQLite's blocks is poisoned.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sqlite/sqlite_memory.h"

#if defined(ZBK_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#endif

namespace {

using namespace zbk::engine;

struct Block {
    unsigned char* p;
    int size;
    unsigned char fill;
};

bool holds(const Block& b) {
    for (int i = 0; i < b.size; ++i)
        if (b.p[i] != b.fill) return false;
    return true;
}

TEST(SqliteMemory, BlocksOfEverySizeAreAlignedSizedAndApart) {
    std::vector<Block> blocks;
    // Every size up to past the largest small block, then some large ones.
    for (int n = 1; n <= 9000; n += (n < 300 ? 1 : 37)) {
        auto* p = static_cast<unsigned char*>(sqlite_memory_malloc(n));
        ASSERT_NE(p, nullptr) << n;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u) << n;
        int size = sqlite_memory_size(p);
        EXPECT_GE(size, n);
        EXPECT_EQ(size, sqlite_memory_roundup(n)) << n;
        auto fill = static_cast<unsigned char>(blocks.size() * 7 + 1);
        std::memset(p, fill, static_cast<size_t>(size));
        blocks.push_back({p, size, fill});
    }
    for (int n : {20000, 100000, 262136, 262137, 1 << 20}) {
        auto* p = static_cast<unsigned char*>(sqlite_memory_malloc(n));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u) << n;
        EXPECT_GE(sqlite_memory_size(p), n);
        EXPECT_EQ(sqlite_memory_size(p), sqlite_memory_roundup(n)) << n;
        std::memset(p, 0xA5, static_cast<size_t>(n));
        blocks.push_back({p, n, 0xA5});
    }
    for (const Block& b : blocks) EXPECT_TRUE(holds(b)) << b.size;
    for (const Block& b : blocks) sqlite_memory_free(b.p);
}

TEST(SqliteMemory, FreedBlocksComeBackAndReallocKeepsContent) {
    void* a = sqlite_memory_malloc(72);
    sqlite_memory_free(a);
    EXPECT_EQ(sqlite_memory_malloc(70), a);  // the same size class
    sqlite_memory_free(a);
    // Blocks of whole pages up to 256 KB come back from lists of their own.
    void* big = sqlite_memory_malloc(90000);
    sqlite_memory_free(big);
    EXPECT_EQ(sqlite_memory_malloc(90000 - 2000), big);
    sqlite_memory_free(big);

    // Growing within the block keeps it; growing past it, over the large path too, copies.
    auto* p = static_cast<unsigned char*>(sqlite_memory_malloc(10));
    std::memset(p, 0x3C, 10);
    EXPECT_EQ(sqlite_memory_realloc(p, sqlite_memory_size(p)), p);
    for (int n : {100, 5000, 50000, 200}) {
        auto* q = static_cast<unsigned char*>(sqlite_memory_realloc(p, n));
        ASSERT_NE(q, nullptr);
        EXPECT_GE(sqlite_memory_size(q), n);
        for (int i = 0; i < 10; ++i) ASSERT_EQ(q[i], 0x3C) << n;
        p = q;
    }
    sqlite_memory_free(p);
    sqlite_memory_free(nullptr);
    EXPECT_EQ(sqlite_memory_size(nullptr), 0);
}

// Each case in a process of its own, where SQLite has not been used yet.
TEST(SqliteMemory, SqliteTakesItBeforeItsFirstUseOnly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A block of one byte is 8 bytes here; glibc's malloc and the sanitizer's tell other sizes.
    EXPECT_EXIT(
        {
            bool taken = use_sqlite_memory();
            void* p = sqlite3_malloc(1);
            bool ours = sqlite3_msize(p) == 8 && sqlite_memory_size(p) == 8;
            sqlite3_free(p);
            std::exit(taken && ours ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            sqlite3_initialize();
            std::exit(use_sqlite_memory() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "zbk: SQLite keeps its own allocator \\(sqlite3_config: ");
}

#if defined(ZBK_ADDRESS_SANITIZER)
TEST(SqliteMemory, BytesOutsideTheBlocksArePoisoned) {
    // Small blocks from a new slab and from a free list, large ones new, kept and reused, and
    // one past the largest kept.
    void* reused = sqlite_memory_malloc(40);
    sqlite_memory_free(reused);
    for (int n : {40, 48, 3000, 20000, 20000, 300000}) {
        auto* p = static_cast<char*>(sqlite_memory_malloc(n));
        int size = sqlite_memory_size(p);
        EXPECT_EQ(__asan_region_is_poisoned(p, static_cast<size_t>(size)), nullptr) << n;
        EXPECT_TRUE(__asan_address_is_poisoned(p - 1)) << n;     // the header
        EXPECT_TRUE(__asan_address_is_poisoned(p + size)) << n;  // what follows
        sqlite_memory_free(p);
        // A kept block from malloc keeps its first word, the link of its free list, readable.
        EXPECT_TRUE(__asan_address_is_poisoned(p + (n > 8192 ? 8 : 0))) << n;
        EXPECT_TRUE(__asan_address_is_poisoned(p + size - 1)) << n;
    }
    auto* gone = static_cast<volatile char*>(sqlite_memory_malloc(64));
    sqlite_memory_free(const_cast<char*>(gone));
    EXPECT_DEATH(gone[8] = 1, "use-after-poison");
}
#endif

}  // namespace
