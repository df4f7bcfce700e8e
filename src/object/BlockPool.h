// BlockPool: memory for engine objects. A scene holds hundreds of thousands of small
// objects that are created together when it loads and deleted together when it goes; the
// pool serves them from large chunks, one free list per size class (multiples of 16 bytes
// up to MAX_POOLED), so creating or deleting one costs a few instructions and a freed block
// is reused by the next object of its size. MAX_POOLED covers the largest engine objects
// that scenes hold many of (meshes of about 1 KB, shading effects of about 4.5 KB): from
// about 1 KB the global heap serves each request from its sorted free lists, merging
// scattered blocks first, at hundreds of instructions a request. Larger requests go to the
// global heap.
//
// Chunks are kept for the pool's lifetime: memory freed by objects stays with the pool for
// the next objects of the same size class (a scene that replaces another reuses its
// memory). A class's chunks double in size up to LARGE_CHUNK; from there each is a mapping
// of its own backed by large pages, so that a walk over the objects of a large scene (a
// save, the link pass of a load, which visits them out of order) takes one address
// translation for each 2 MB of objects instead of one for each 4 KB. The process-wide pool
// of engine objects (Object's operator new) lives until the process ends and, like the
// in-use table, belongs to the user-interface thread. Builds with AddressSanitizer create
// objects from the global heap instead, so that the sanitizer still sees every object's
// lifetime and bounds.
#pragma once

#include <cstddef>

namespace QOR {

class BlockPool {
public:
    static constexpr std::size_t GRANULE = 16;
    static constexpr std::size_t MAX_POOLED = 4608;

    BlockPool() = default;
    ~BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // A block of at least size bytes, aligned to GRANULE.
    void* Allocate(std::size_t size);
    // Returns a block that Allocate gave for the same size.
    void Free(void* block, std::size_t size);

    // The pool of engine objects.
    static void* AllocateObject(std::size_t size);
    static void FreeObject(void* block, std::size_t size);

private:
    static constexpr std::size_t CLASSES = MAX_POOLED / GRANULE;
    static constexpr std::size_t FIRST_CHUNK = 4096;
    static constexpr std::size_t LARGE_CHUNK = std::size_t(2) << 20;
    // A chunk holds at least this many blocks, however large its class.
    static constexpr std::size_t MIN_BLOCKS = 4;

    struct FreeBlock {
        FreeBlock* Next;
    };
    struct SizeClass {
        FreeBlock* Free = nullptr;
        char* Cursor = nullptr;  // the unused rest of the newest chunk
        char* End = nullptr;
        std::size_t ChunkSize = FIRST_CHUNK;
    };
    struct Chunk {
        Chunk* Next;
        std::size_t Size;
        bool Mapped;  // a large-page mapping, else a heap block
    };

    // Out of line: creating an object then costs the few instructions of a free list or
    // a bump of the cursor, with no registers to save for the rare new chunk.
    [[gnu::noinline]] char* NewChunk(SizeClass& sizeClass, std::size_t blockSize);

    SizeClass m_classes[CLASSES];
    Chunk* m_chunks = nullptr;
};

}  // namespace QOR
