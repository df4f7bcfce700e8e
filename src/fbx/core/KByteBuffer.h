// KByteBuffer: a growable block of bytes from KMemoryAllocator (a byte count, a capacity in
// 32-bit words, the bytes). Bytes beyond the count are kept zero.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QOR::Fbx {

class KByteBuffer {
public:
    KByteBuffer() = default;
    ~KByteBuffer();
    KByteBuffer(const KByteBuffer&) = delete;
    KByteBuffer& operator=(const KByteBuffer&) = delete;

    // Holds byteCount bytes (the content up to there kept); false, and nothing changed, when
    // the block cannot be reallocated.
    bool Resize(uint32_t byteCount);
    uint32_t GetSize() const;
    // In 32-bit words.
    uint32_t GetCapacity() const;
    unsigned char* GetData();

private:
    struct Header {
        uint32_t byteCount;
        uint32_t capacity;
    };
    Header* mBlock = nullptr;
};

}  // namespace QOR::Fbx
