// The memory entry table and the cache of freed blocks behind it, the array block layout and
// growth, and the lazily created critical section.
#include "fbx/core/KFbxMemory.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "fbx/core/KBaseArray.h"
#include "fbx/core/KCriticalSection.h"
#include "fbx/core/KFbxBlockCache.h"
#include "fbx/core/KFbxVector2.h"
#include "fbx/core/KFbxVector4.h"
#include "fbx/core/KStringList.h"

#if defined(__SANITIZE_ADDRESS__)
#define QOR_TEST_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOR_TEST_SANITIZED_HEAP 1
#endif
#endif
#ifdef QOR_TEST_SANITIZED_HEAP
#include <sanitizer/allocator_interface.h>
#endif

namespace QOR::Fbx {
namespace {

// Bytes of the heap in use, as the allocator of the build counts them.
size_t HeapInUse() {
#ifdef QOR_TEST_SANITIZED_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// Installs entries that count calls and can be told to fail.
class CountingEntries {
public:
    CountingEntries() {
        sCalls = 0;
        sFail = false;
        KFbxMemoryEntries entries = KFbxGetMemoryEntries();
        entries.allocate = &Allocate;
        entries.reallocate = &Reallocate;
        KFbxSetMemoryEntries(entries);
    }
    ~CountingEntries() { KFbxResetMemoryEntries(); }

    static int sCalls;
    static bool sFail;

private:
    static void* Allocate(size_t size) {
        ++sCalls;
        return sFail ? nullptr : std::malloc(size);
    }
    static void* Reallocate(void* p, size_t size) {
        ++sCalls;
        return sFail ? nullptr : std::realloc(p, size);
    }
};
int CountingEntries::sCalls = 0;
bool CountingEntries::sFail = false;

TEST(KFbxMemoryTest, StringCopies) {
    CountingEntries counting;
    EXPECT_EQ(KFbxStrDup(nullptr), nullptr);
    EXPECT_EQ(KFbxStrDupW(nullptr), nullptr);
    EXPECT_EQ(CountingEntries::sCalls, 0) << "NULL never reaches the allocator";
    KFbxFree(nullptr);

    char* empty = KFbxStrDup("");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], '\0');
    KFbxFree(empty);
    char* text = KFbxStrDup("caf\xC3\xA9");
    EXPECT_STREQ(text, "caf\xC3\xA9");
    KFbxFree(text);
    char16_t* wide = KFbxStrDupW(u"\u00e9t\u00e9");
    EXPECT_EQ(std::u16string(wide), u"\u00e9t\u00e9");
    KFbxFree(wide);
    EXPECT_EQ(CountingEntries::sCalls, 3);

    CountingEntries::sFail = true;
    EXPECT_EQ(KFbxStrDup("x"), nullptr);
    EXPECT_EQ(KFbxStrDupW(u"x"), nullptr);
}

TEST(KFbxMemoryTest, InsertionGrowsByDoublingBlocksOfFour) {
    KBaseArray<void*> pointers;
    EXPECT_EQ(pointers.GetCount(), 0);
    EXPECT_EQ(pointers.GetCapacity(), 0);
    int values[10];
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pointers.Add(&values[i]), i);
    EXPECT_EQ(pointers.GetCapacity(), 1);
    EXPECT_EQ(KBaseArray<void*>::BlockBytes(1), 8 + 4 * sizeof(void*));
    pointers.Add(&values[4]);
    EXPECT_EQ(pointers.GetCapacity(), 2) << "the fifth insertion doubles the capacity";
    for (int i = 5; i < 9; ++i) pointers.Add(&values[i]);
    EXPECT_EQ(pointers.GetCapacity(), 4);
    EXPECT_EQ(pointers.InsertAt(100, &values[9]), 9) << "an index beyond the count appends";
    EXPECT_EQ(pointers.InsertAt(0, &values[9]), 0);
    EXPECT_EQ(pointers[0], &values[9]);
    EXPECT_EQ(pointers[1], &values[0]);
    pointers.RemoveAt(0);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(pointers[i], &values[i]);
    pointers.Clear();
    EXPECT_EQ(pointers.GetArray(), nullptr);
    pointers.Clear();
}

TEST(KFbxMemoryTest, FailedGrowthLeavesTheArray) {
    KBaseArray<KFbxVector2> array;
    for (int i = 0; i < 4; ++i) array.Add(KFbxVector2(i, -i));
    {
        CountingEntries failing;
        CountingEntries::sFail = true;
        EXPECT_EQ(array.Add(KFbxVector2(9, 9)), -1);
        EXPECT_FALSE(array.AddZeroed(10));
        KStringList list;
        EXPECT_EQ(list.Add("x"), -1);
        EXPECT_EQ(list.GetCount(), 0);
    }
    ASSERT_EQ(array.GetCount(), 4);
    EXPECT_EQ(array.GetCapacity(), 1);
    EXPECT_EQ(array[3], KFbxVector2(3, -3));
}

TEST(KFbxMemoryTest, ZeroedElementsFillWholeBlocks) {
    KBaseArray<KFbxVector4> array;
    ASSERT_TRUE(array.AddZeroed(3));
    EXPECT_EQ(array.GetCount(), 3);
    EXPECT_EQ(array.GetCapacity(), 1);
    const KFbxVector4* data = array.GetArray();
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(data[i][c], 0.0) << "slot " << i;
    array.SetAt(0, KFbxVector4(1, 2, 3, 4));
    ASSERT_TRUE(array.AddZeroed(6));
    EXPECT_EQ(array.GetCount(), 9);
    EXPECT_EQ(array.GetCapacity(), 3) << "exactly the blocks needed";
    EXPECT_EQ(array.GetAt(0)[3], 4.0);
    EXPECT_EQ(array.GetAt(8)[0], 0.0);
    EXPECT_TRUE(array.AddZeroed(0));
    EXPECT_EQ(array.GetCount(), 9);
}

TEST(KFbxMemoryTest, CriticalSectionIsCreatedOnFirstUseAndReentrant) {
    KCriticalSection section;
    section.Destroy();  // never entered: harmless
    section.Destroy();
    EXPECT_FALSE(section.IsCreated());
    ASSERT_TRUE(section.Enter());
    EXPECT_TRUE(section.IsCreated());
    ASSERT_TRUE(section.Enter()) << "the owner may enter again";
    section.Leave();
    section.Leave();

    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                section.Enter();
                ++counter;
                section.Leave();
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(counter, 4000);
    section.Destroy();
    EXPECT_FALSE(section.IsCreated());
}

// Installs the entries that keep freed blocks, which a sanitizer build does not use by default.
class KeepingEntries {
public:
    KeepingEntries() { KFbxSetMemoryEntries(KFbxBlockCacheEntries()); }
    ~KeepingEntries() { KFbxResetMemoryEntries(); }
};

TEST(KFbxMemoryTest, KeptBlocksServeWholeRequestsOfTheirSize) {
    KeepingEntries keeping;
    void* record = KFbxMalloc(136);
    ASSERT_NE(record, nullptr);
    KFbxFree(record);
    EXPECT_EQ(KFbxMalloc(136), record) << "a block freed serves the next request of its size";
    KFbxFree(record);

    // Blocks of every kept size and a few above, freed together and asked for again largest
    // first: each holds its whole request (the sanitizer sees every byte written) and none
    // overlaps another in use.
    std::vector<std::pair<unsigned char*, size_t>> blocks;
    for (size_t size = 1; size <= 4300; size += 7)
        blocks.emplace_back(static_cast<unsigned char*>(KFbxMalloc(size)), size);
    for (auto& [block, size] : blocks) {
        ASSERT_NE(block, nullptr);
        KFbxFree(block);
    }
    std::reverse(blocks.begin(), blocks.end());
    for (auto& [block, size] : blocks) {
        block = static_cast<unsigned char*>(KFbxMalloc(size));
        ASSERT_NE(block, nullptr);
        EXPECT_GE(KFbxGetMemoryEntries().blockSize(block), size);
        std::memset(block, int(size % 251), size);
    }
    for (const auto& [block, size] : blocks) {
        const unsigned char fill = static_cast<unsigned char>(size % 251);
        EXPECT_EQ(std::count(block, block + size, fill), std::ptrdiff_t(size))
            << "block of " << size << " bytes";
        KFbxFree(block);
    }
}

// Run on a thread of its own, whose cache starts empty.
void ZeroedAndResizedBlocks() {
    // A kept block that held other bytes serves a zeroed request of its size, zeroed whole.
    unsigned char* dirty = static_cast<unsigned char*>(KFbxMalloc(200));
    ASSERT_NE(dirty, nullptr);
    std::memset(dirty, 0xAB, 200);
    KFbxFree(dirty);
    unsigned char* zeroed = static_cast<unsigned char*>(KFbxCalloc(25, 8));
    EXPECT_EQ(zeroed, dirty);
    EXPECT_EQ(std::count(zeroed, zeroed + 200, 0), 200);
    KFbxFree(zeroed);
#ifndef QOR_TEST_SANITIZED_HEAP
    // The sanitizer's allocator stops the process on such a request rather than answer NULL.
    EXPECT_EQ(KFbxCalloc(SIZE_MAX / 2, 4), nullptr) << "a count times size that overflows";
#endif

    // A block grown into a kept size takes the kept block; the one it leaves is kept in turn.
    void* kept = KFbxMalloc(600);
    KFbxFree(kept);
    void* small = KFbxMalloc(40);
    void* grown = KFbxRealloc(small, 600);
    EXPECT_EQ(grown, kept);
    EXPECT_EQ(KFbxMalloc(40), small);
    KFbxFree(small);
    KFbxFree(grown);

    // Growing and shrinking through kept sizes, past them and back: the bytes that both sizes
    // hold survive every step.
    const size_t steps[] = {1, 24, 25, 40, 300, 150, 4104, 4105, 9000, 5000, 100, 60, 7, 3000};
    size_t size = 16;
    unsigned char* block = static_cast<unsigned char*>(KFbxMalloc(size));
    for (size_t i = 0; i < size; ++i) block[i] = static_cast<unsigned char>(i * 7 + 1);
    for (size_t next : steps) {
        block = static_cast<unsigned char*>(KFbxRealloc(block, next));
        ASSERT_NE(block, nullptr);
        EXPECT_GE(KFbxGetMemoryEntries().blockSize(block), next);
        for (size_t i = 0; i < std::min(size, next); ++i)
            ASSERT_EQ(block[i], static_cast<unsigned char>(i * 7 + 1))
                << "byte " << i << " from " << size << " to " << next << " bytes";
        for (size_t i = size; i < next; ++i) block[i] = static_cast<unsigned char>(i * 7 + 1);
        size = next;
    }
    KFbxFree(block);
}

TEST(KFbxMemoryTest, ZeroedAndResizedBlocksDrawOnTheKeptOnes) {
    KeepingEntries keeping;
    std::thread(&ZeroedAndResizedBlocks).join();
}

TEST(KFbxMemoryTest, AThreadsKeptBlocksGoBackWhenItEnds) {
    KeepingEntries keeping;
    const size_t before = HeapInUse();
    // The thread keeps a block of every kept size, about half a megabyte.
    std::thread([] {
        std::vector<void*> blocks;
        for (size_t size = 24; size <= 4104; size += 16) blocks.push_back(KFbxMalloc(size));
        for (void* block : blocks) KFbxFree(block);
    }).join();
    EXPECT_LT(HeapInUse(), before + 64 * 1024);
}

TEST(KFbxMemoryDeathTest, SecondFreeOfAKeptBlockStopsTheProcess) {
    EXPECT_DEATH(
        {
            KeepingEntries keeping;
            void* block = KFbxMalloc(64);
            KFbxFree(block);
            KFbxFree(block);
        },
        "");
}

}  // namespace
}  // namespace QOR::Fbx
