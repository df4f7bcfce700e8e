// Large blocks of memory that are filled right after they are allocated (the buffer of a
// saved object file, the lists of a load of a million objects). The system maps such a block
// afresh for each allocation and faults it in page by page as it is first written; where a
// page fault is slow (a virtual machine) that costs more than filling the block. Backing the
// block with large pages takes one fault for each 2 MB instead of one for each 4 KB.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

namespace QOR::Platform {

// Blocks from this size on are worth the advice: smaller ones usually come from the heap's
// reused memory, which is faulted in already.
constexpr std::size_t LARGE_BLOCK = std::size_t(4) << 20;

// Asks the system to back the whole large pages inside [memory, memory + size) with large
// pages; nothing for a block below LARGE_BLOCK or where the system has no such advice.
void AdviseLargePages(void* memory, std::size_t size);

// A block of at least `size` zeroed bytes in a mapping of its own that starts on a large page
// and spans whole large pages, advised as such: unlike a heap block, which lies across large
// pages as it happens to, it takes one fault for each 2 MB however small it is. For blocks
// that are filled right away and released whole; null when the system refuses the mapping.
// Released with UnmapLargeBlock and the same size.
void* MapLargeBlock(std::size_t size);
void UnmapLargeBlock(void* block, std::size_t size);

// A new[] buffer of at least `size` bytes that is filled right away and deleted with
// delete[] (perhaps by a caller): from LARGE_BLOCK on, it is sized so that the heap maps it
// on its own in whole large pages, which the system places on a large page, and advised as a
// large block, so that it takes one fault for each 2 MB from its first byte to its last.
std::unique_ptr<char[]> NewLargeBuffer(std::size_t size);

// Gives the system back the whole pages of freed heap memory, also those between blocks in
// use (a big import's temporary records leave hundreds of megabytes of them).
void ReturnFreeMemory();

// n values of a trivial type on the heap (new[]), advised as a large block before they are
// first written, which is left to the caller (null when n is 0).
template <class T> std::unique_ptr<T[]> NewUnfilledArray(std::size_t n) {
    static_assert(std::is_trivial_v<T>);
    if (n == 0) return nullptr;
    std::unique_ptr<T[]> values(new T[n]);
    AdviseLargePages(values.get(), n * sizeof(T));
    return values;
}

// n zeroed values of a trivial type, as NewUnfilledArray.
template <class T> std::unique_ptr<T[]> NewZeroedArray(std::size_t n) {
    std::unique_ptr<T[]> values = NewUnfilledArray<T>(n);
    std::fill_n(values.get(), n, T());
    return values;
}

// An allocator for containers that may grow large: the heap's allocation, with the advice
// for a large block.
template <class T> struct LargeBlockAllocator {
    using value_type = T;
    LargeBlockAllocator() = default;
    template <class U> LargeBlockAllocator(const LargeBlockAllocator<U>&) {}
    T* allocate(std::size_t n) {
        T* memory = std::allocator<T>().allocate(n);
        if (n * sizeof(T) >= LARGE_BLOCK) AdviseLargePages(memory, n * sizeof(T));
        return memory;
    }
    void deallocate(T* memory, std::size_t n) { std::allocator<T>().deallocate(memory, n); }
    template <class U> bool operator==(const LargeBlockAllocator<U>&) const { return true; }
};

}  // namespace QOR::Platform
