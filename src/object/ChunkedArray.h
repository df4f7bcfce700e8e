// ChunkedArray: an array that grows by appending chunks of doubling size and never moves an
// element, so the address of an element and its 32-bit index both stay valid until Clear. It
// stores the nodes of the hash tables and a stream's link records, which the tables and
// the loaded objects point to while more are added: a table of a few entries costs one small
// chunk, one of a million entries about twenty, instead of one allocation per entry.
//
// Element i lives in chunk c = bit_width(i + FIRST) - bit_width(FIRST), where chunk c holds
// FIRST << c elements. Clear keeps the chunks for the next use; elements are default
// constructed when their chunk is made and destroyed with it (so a trivial type's chunk is
// not written until its elements are used, and a large one is backed by large pages: from
// MAPPED_CHUNK bytes on it is a mapping of its own, which a list of a million entries faults
// in by the 2 MB instead of by the 4 KB, and which is kept for reuse when the array goes
// (Platform::ReleaseLargeBlock), so that the list of the next save or load is not faulted in
// again).
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/LargeMemory.h"

namespace QOR {

template <class T> class ChunkedArray {
public:
    ChunkedArray() = default;
    ChunkedArray(const ChunkedArray&) = delete;
    ChunkedArray& operator=(const ChunkedArray&) = delete;
    ~ChunkedArray() {
        for (size_t c = 0; c < m_chunks.size(); ++c) Release(m_chunks[c], c);
    }

    uint32_t GetSize() const { return m_size; }

    T& operator[](uint32_t i) { return At(i); }
    const T& operator[](uint32_t i) const { return const_cast<ChunkedArray*>(this)->At(i); }

    // A new element at the end (a reused one after Clear keeps its old contents until the
    // caller overwrites them); its index is GetSize() - 1.
    T& Append() {
        if (m_next == m_limit) return AppendInNextChunk();
        ++m_size;
        return *m_next++;
    }

    // The elements from i on that lie one after the other in memory (up to the end of i's
    // chunk or of the array): their count, and the first in `first`; 0 for i past the end.
    uint32_t GetRun(uint32_t i, const T*& first) const {
        if (i >= m_size) return 0;
        const size_t chunk = ChunkOf(i);
        const size_t offset = Offset(i, chunk);
        first = m_chunks[chunk].Elements + offset;
        return uint32_t(std::min<uint64_t>((uint64_t(FIRST) << chunk) - offset, m_size - i));
    }

    // The index of an element to use: the head of a list of freed elements, chained through
    // the elements (next(element) answers the following one, NONE ending it), or a new
    // element at the end.
    static constexpr uint32_t NONE = UINT32_MAX;
    template <class Next> uint32_t Reuse(uint32_t& freed, Next&& next) {
        if (freed == NONE) {
            Append();
            return m_size - 1;
        }
        const uint32_t index = freed;
        freed = next((*this)[index]);
        return index;
    }

    // Forgets every element; the chunks stay for reuse.
    void Clear() {
        m_size = 0;
        m_next = m_limit = nullptr;
    }

    // The elements that the chunks made so far hold (what Clear keeps for reuse).
    uint64_t GetCapacity() const {
        return m_chunks.empty() ? 0 : (FIRST << m_chunks.size()) - FIRST;
    }
    // Trades elements and chunks with another array.
    void Swap(ChunkedArray& other) noexcept {
        m_chunks.swap(other.m_chunks);
        m_origins.swap(other.m_origins);
        std::swap(m_size, other.m_size);
        std::swap(m_next, other.m_next);
        std::swap(m_limit, other.m_limit);
    }

private:
    static constexpr uint32_t FIRST_BITS = 4;
    static constexpr uint64_t FIRST = uint64_t(1) << FIRST_BITS;

    static size_t ChunkOf(uint32_t i) {
        return size_t(std::bit_width(uint64_t(i) + FIRST)) - (FIRST_BITS + 1);
    }
    static size_t Offset(uint32_t i, size_t chunk) {
        return size_t(uint64_t(i) + FIRST - (FIRST << chunk));
    }
    // Append when the current chunk is full (or none is current): element m_size opens a
    // chunk, made when it is new, whose rest is kept for the appends that follow.
    [[gnu::noinline]] T& AppendInNextChunk() {
        const uint32_t i = m_size;
        const size_t chunk = ChunkOf(i);
        if (chunk == m_chunks.size()) {
            m_chunks.push_back(Make(chunk));
            // Where element 0 would lie were the chunk's elements preceded by all earlier
            // ones, as an address: element i of the chunk is at it plus i elements.
            m_origins.push_back(reinterpret_cast<uintptr_t>(m_chunks.back().Elements) -
                                uintptr_t((FIRST << chunk) - FIRST) * sizeof(T));
        }
        T* const elements = m_chunks[chunk].Elements;
        m_next = elements + Offset(i, chunk);
        m_limit = elements + (size_t(FIRST) << chunk);
        ++m_size;
        return *m_next++;
    }
    T& At(uint32_t i) {
        return *reinterpret_cast<T*>(m_origins[ChunkOf(i)] + uintptr_t(i) * sizeof(T));
    }

    struct Chunk {
        T* Elements;
        bool Mapped;
    };

    // Chunks of a trivial type are not written when they are made.
    static constexpr bool TRIVIAL =
        std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>;
    static constexpr size_t MAPPED_CHUNK = size_t(1) << 20;
    static size_t ChunkBytes(size_t chunk) { return (size_t(FIRST) << chunk) * sizeof(T); }

    static Chunk Make(size_t chunk) {
        const size_t count = size_t(FIRST) << chunk;
        if (TRIVIAL && ChunkBytes(chunk) >= MAPPED_CHUNK) {
            if (void* block = Platform::TakeLargeBlock(ChunkBytes(chunk))) {
                T* elements = static_cast<T*>(block);
                std::uninitialized_default_construct_n(elements, count);
                return {elements, true};
            }
        }
        T* elements = new T[count];
        // Not written yet, so the advice comes before the first write of a large one.
        if constexpr (TRIVIAL) Platform::AdviseLargePages(elements, ChunkBytes(chunk));
        return {elements, false};
    }
    static void Release(const Chunk& chunk, size_t index) {
        if (chunk.Mapped) {
            Platform::ReleaseLargeBlock(chunk.Elements, ChunkBytes(index));
        } else {
            delete[] chunk.Elements;
        }
    }

    std::vector<Chunk> m_chunks;
    // For each chunk, its Elements less the elements of the chunks before it (an address
    // computed in unsigned arithmetic, never dereferenced itself), so that finding element i
    // takes no offset within its chunk.
    std::vector<uintptr_t> m_origins;
    uint32_t m_size = 0;
    // Where the next append goes and the end of its chunk (both null until an append finds
    // the chunk).
    T* m_next = nullptr;
    T* m_limit = nullptr;
};

}  // namespace QOR
