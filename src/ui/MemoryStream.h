// MemoryStream: a stream over a buffer of fixed size, handed out by a data object in place
// of its own stream. Reads and writes stop at the end of the buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/DropObject.h"

namespace QOR {

class MemoryStream : public DropObject {
public:
    enum Origin : int32_t {
        ORIGIN_SET = 0,
        ORIGIN_CURRENT = 1,
        ORIGIN_END = 2
    };

    explicit MemoryStream(uint32_t size);

    // Copies up to count bytes at the position and advances it; the count done goes to
    // done when given. DR_INVALID_POINTER for a null buffer.
    int32_t Read(void* buffer, uint32_t count, uint32_t* done);
    int32_t Write(const void* buffer, uint32_t count, uint32_t* done);
    // The position becomes the offset, the position plus the offset, or the size less the
    // offset, clamped to 0 and the size, and goes to position when given.
    // DR_NOT_IMPLEMENTED without a buffer or for an offset beyond 32 bits,
    // DR_INVALID_FUNCTION for another origin.
    int32_t Seek(int64_t offset, int32_t origin, uint64_t* position);
    // Every other stream operation.
    int32_t Unsupported() const { return DR_NOT_IMPLEMENTED; }

    uint32_t GetSize() const { return static_cast<uint32_t>(m_buffer.size()); }
    uint32_t GetPosition() const { return m_position; }

private:
    std::vector<uint8_t> m_buffer;
    uint32_t m_position = 0;
};

}  // namespace QOR
