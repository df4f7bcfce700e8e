/*
 * Moves bytes in and out of a fixed buffer through one position that Read, Write and Seek share.
 * The position stays between 0 and the size, so the subtraction that finds the bytes left cannot
 * wrap below zero.
 */
#include "ui/MemoryStream.h"

#include <algorithm>
#include <cstring>

namespace QOR {

MemoryStream::MemoryStream(uint32_t size) : m_buffer(size) {}

int32_t MemoryStream::Read(void* buffer, uint32_t count, uint32_t* done) {
    if (!buffer) return DR_INVALID_POINTER;
    // At position 90 of 100, a request for 25 is cut to 10; at the end it becomes 0 and still
    // answers DR_OK.
    count = std::min(count, GetSize() - m_position);
    if (count) std::memcpy(buffer, m_buffer.data() + m_position, count);
    m_position += count;
    if (done) *done = count;
    return DR_OK;
}

int32_t MemoryStream::Write(const void* buffer, uint32_t count, uint32_t* done) {
    if (!buffer) return DR_INVALID_POINTER;
    count = std::min(count, GetSize() - m_position);
    if (count) std::memcpy(m_buffer.data() + m_position, buffer, count);
    m_position += count;
    if (done) *done = count;
    return DR_OK;
}

int32_t MemoryStream::Seek(int64_t offset, int32_t origin, uint64_t* position) {
    if (m_buffer.empty() || offset < 0 || offset > int64_t{UINT32_MAX}) return DR_NOT_IMPLEMENTED;
    const int64_t size = GetSize();
    int64_t next = 0;
    switch (origin) {
        case ORIGIN_SET:
            next = offset;
            break;
        case ORIGIN_CURRENT:
            next = int64_t{m_position} + offset;
            break;
        case ORIGIN_END:
            // The offset counts back from the end: size 100 and offset 30 give 70.
            next = size - offset;
            break;
        default:
            return DR_INVALID_FUNCTION;
    }
    m_position = static_cast<uint32_t>(std::clamp<int64_t>(next, 0, size));
    if (position) *position = m_position;
    return DR_OK;
}

}  // namespace QOR
