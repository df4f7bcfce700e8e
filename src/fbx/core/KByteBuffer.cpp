/*
 * Manages one allocation that holds a header followed by the bytes, sized in whole 32-bit words.
 */
#include "fbx/core/KByteBuffer.h"

#include <cstring>

#include "fbx/core/KMemoryAllocator.h"

namespace QOR::Fbx {

KByteBuffer::~KByteBuffer() { KMemoryAllocator::Free(mBlock); }

uint32_t KByteBuffer::GetSize() const { return mBlock ? mBlock->byteCount : 0; }
uint32_t KByteBuffer::GetCapacity() const { return mBlock ? mBlock->capacity : 0; }

unsigned char* KByteBuffer::GetData() {
    return mBlock ? reinterpret_cast<unsigned char*>(mBlock + 1) : nullptr;
}

bool KByteBuffer::Resize(uint32_t byteCount) {
    const uint32_t oldCount = GetSize();
    const uint32_t oldCapacity = GetCapacity();
    // The sum is made in 64 bits so that counts near the uint32_t maximum do not wrap; 5 bytes
    // give (5 + 3) / 4 = 2 words.
    uint32_t capacity = uint32_t((uint64_t(byteCount) + 3) / 4);
    if (capacity < 1) capacity = 1;
    if (capacity != oldCapacity) {
        void* block = KMemoryAllocator::Realloc(mBlock, sizeof(Header) + size_t(capacity) * 4);
        if (!block) return false;
        mBlock = static_cast<Header*>(block);
    }
    unsigned char* bytes = GetData();
    const size_t end = size_t(capacity) * 4;
    // Growth within the same words needs no clearing, because the bytes past the old count are
    // already zero.
    if (capacity > oldCapacity)
        std::memset(bytes + oldCount, 0, end - oldCount);
    else if (byteCount < oldCount)
        std::memset(bytes + byteCount, 0, end - byteCount);
    mBlock->byteCount = byteCount;
    mBlock->capacity = capacity;
    return true;
}

}  // namespace QOR::Fbx
