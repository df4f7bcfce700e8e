// Large blocks of memory that are filled right after they are allocated (the buffer of a
// saved object file, the lists of a load of a million objects). The system maps such a block
// afresh for each allocation and faults it in page by page as it is first written; where a
// page fault is slow (a virtual machine) that costs more than filling the block. Backing the
// block with large pages takes one fault for each 2 MB instead of one for each 4 KB.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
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

// A block as MapLargeBlock maps it, but whose bytes are left undefined: a block of the same
// mapped size that ReleaseLargeBlock kept, when there is one, whose pages are in place and
// are not faulted in (or cleared by the system) again; a new mapping otherwise. For lists
// made afresh by each save or load of a large graph. Null when the system refuses a mapping.
void* TakeLargeBlock(std::size_t size);
// Releases a block of TakeLargeBlock or MapLargeBlock with the same size: kept for the next
// TakeLargeBlock while the kept blocks come to at most KEPT_LARGE_BLOCKS bytes, unmapped
// otherwise. The first KEPT_IN_PLACE bytes of them keep their pages as they are; the pages
// of the others are marked free to the system, which takes them back (and serves them
// zeroed again) only when it runs short of memory. (Marking costs more than it seems: the
// system must change and flush the block's page mappings, and where a virtual machine
// tracks the pages that are written, the next writes into the block are each caught again.)
void ReleaseLargeBlock(void* block, std::size_t size);
// Room for what a save or a load of a million objects releases (the saved records of about
// 50 MB and the lists of either), so that the next one finds all of it in place; as much
// memory in place as the renderer lets the C library's heap keep freed at its top.
constexpr std::size_t KEPT_LARGE_BLOCKS = std::size_t(128) << 20;
constexpr std::size_t KEPT_IN_PLACE = std::size_t(64) << 20;

// A new[] buffer of at least `size` bytes that is filled right away and deleted with
// delete[] (perhaps by a caller): from LARGE_BLOCK on, it is sized so that the heap maps it
// on its own in whole large pages, which the system places on a large page, and advised as a
// large block, so that it takes one fault for each 2 MB from its first byte to its last.
std::unique_ptr<char[]> NewLargeBuffer(std::size_t size);
// The bytes that NewLargeBuffer allocates for `size`: from LARGE_BLOCK on, rounded up so that
// the block and the heap's header fill whole large pages; `size` itself otherwise.
std::size_t LargeBufferBytes(std::size_t size);
// The advice that NewLargeBuffer gives a new[] block of LargeBufferBytes(size) bytes, before
// its first write.
void AdviseLargeBuffer(void* buffer, std::size_t bytes);

// Gives the system back the whole pages of freed heap memory, also those between blocks in
// use (a big import's temporary records leave hundreds of megabytes of them).
void ReturnFreeMemory();

// At least n values of a trivial type on the heap (new[]), placed and advised as
// NewLargeBuffer places a block, before they are first written, which is left to the caller
// (null when n is 0). A large block that lies across large pages as the heap happens to map
// it has its first and last ones served 4 KB at a time, and such faults can cost more than
// filling the whole block.
template <class T> std::unique_ptr<T[]> NewUnfilledArray(std::size_t n) {
    static_assert(std::is_trivial_v<T>);
    if (n == 0) return nullptr;
    if (n > SIZE_MAX / 4 / sizeof(T)) return std::unique_ptr<T[]>(new T[n]);
    const std::size_t bytes = LargeBufferBytes(n * sizeof(T));
    std::unique_ptr<T[]> values(new T[std::max(n, bytes / sizeof(T))]);
    AdviseLargeBuffer(values.get(), bytes);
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
