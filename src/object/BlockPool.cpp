#include "object/BlockPool.h"

#include <new>

#include "platform/LargeMemory.h"

#if defined(__SANITIZE_ADDRESS__)
#define QOR_OBJECTS_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOR_OBJECTS_FROM_HEAP 1
#endif
#endif

namespace QOR {

namespace {

// Chunks start with their link in the pool's list; blocks follow at a cache line, so that a
// block of whole lines spans no more lines than it must.
constexpr std::size_t CHUNK_HEADER = 64;

}  // namespace

BlockPool::~BlockPool() {
    while (m_chunks) {
        const Chunk chunk = *m_chunks;
        if (chunk.Mapped) {
            Platform::UnmapLargeBlock(m_chunks, chunk.Size);
        } else {
            ::operator delete(static_cast<void*>(m_chunks));
        }
        m_chunks = chunk.Next;
    }
}

void* BlockPool::Allocate(std::size_t size) {
    if (size == 0 || size > MAX_POOLED) return ::operator new(size);
    const std::size_t index = (size - 1) / GRANULE;
    SizeClass& sizeClass = m_classes[index];
    if (FreeBlock* block = sizeClass.Free) {
        sizeClass.Free = block->Next;
        return block;
    }
    const std::size_t blockSize = (index + 1) * GRANULE;
    if (std::size_t(sizeClass.End - sizeClass.Cursor) < blockSize) {
        sizeClass.Cursor = NewChunk(sizeClass, blockSize);
    }
    void* block = sizeClass.Cursor;
    sizeClass.Cursor += blockSize;
    return block;
}

void BlockPool::Free(void* block, std::size_t size) {
    if (!block) return;
    if (size == 0 || size > MAX_POOLED) {
        ::operator delete(block);
        return;
    }
    SizeClass& sizeClass = m_classes[(size - 1) / GRANULE];
    sizeClass.Free = new (block) FreeBlock{sizeClass.Free};
}

char* BlockPool::NewChunk(SizeClass& sizeClass, std::size_t blockSize) {
    // Chunks double up to LARGE_CHUNK, so a class with few objects keeps a small footprint.
    std::size_t size = sizeClass.ChunkSize;
    while (size < CHUNK_HEADER + MIN_BLOCKS * blockSize) size *= 2;
    sizeClass.ChunkSize = size < LARGE_CHUNK ? size * 2 : size;
    char* memory = nullptr;
    const bool mapped =
        size >= LARGE_CHUNK && (memory = static_cast<char*>(Platform::MapLargeBlock(size)));
    if (!mapped) memory = static_cast<char*>(::operator new(size));
    m_chunks = new (memory) Chunk{m_chunks, size, mapped};
    char* first = memory + CHUNK_HEADER;
    sizeClass.End = first + (size - CHUNK_HEADER) / blockSize * blockSize;
    return first;
}

#ifndef QOR_OBJECTS_FROM_HEAP
namespace {

// Never destroyed: objects held by static handles may outlive every other static.
BlockPool& ObjectPool() {
    static BlockPool& pool = *new BlockPool;
    return pool;
}

}  // namespace
#endif

void* BlockPool::AllocateObject(std::size_t size) {
#ifdef QOR_OBJECTS_FROM_HEAP
    return ::operator new(size);
#else
    return ObjectPool().Allocate(size);
#endif
}

void BlockPool::FreeObject(void* block, [[maybe_unused]] std::size_t size) {
#ifdef QOR_OBJECTS_FROM_HEAP
    ::operator delete(block);
#else
    ObjectPool().Free(block, size);
#endif
}

}  // namespace QOR
