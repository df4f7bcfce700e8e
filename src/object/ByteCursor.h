// ByteCursor: a bounds-checked reading position over a block of bytes that it does not own.
// Readers of binary formats take every integer and text through it; a read that would pass
// the end of the block fails and leaves the position where it was, so a reader can report
// the truncation instead of touching memory beyond the block.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace QOR {

class ByteCursor {
public:
    ByteCursor(const char* data, uint32_t size) : m_data(data), m_size(data ? size : 0) {}

    uint32_t GetPosition() const { return m_position; }
    uint32_t GetSize() const { return m_size; }
    uint32_t GetRemaining() const { return m_size - m_position; }

    // A 32-bit little-endian unsigned integer.
    bool ReadU32(uint32_t& value) {
        if (GetRemaining() < 4) return false;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(m_data) + m_position;
        value = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        m_position += 4;
        return true;
    }

    // A zero-terminated text of at most maxLength characters (terminator not counted); the
    // position moves past the terminator.
    bool ReadString(std::string& text, uint32_t maxLength) {
        const uint32_t remaining = GetRemaining();
        if (remaining == 0) return false;
        const void* end = std::memchr(m_data + m_position, 0, remaining);
        if (!end) return false;
        const uint32_t length = uint32_t(static_cast<const char*>(end) - (m_data + m_position));
        if (length > maxLength) return false;
        text.assign(m_data + m_position, length);
        m_position += length + 1;
        return true;
    }

    bool Skip(uint32_t count) {
        if (GetRemaining() < count) return false;
        m_position += count;
        return true;
    }

    // Pointer to the next count bytes without copying them, or null when fewer remain.
    const char* View(uint32_t count) {
        if (GetRemaining() < count) return nullptr;
        const char* p = m_data + m_position;
        m_position += count;
        return p;
    }

private:
    const char* m_data;
    uint32_t m_size;
    uint32_t m_position = 0;
};

}  // namespace QOR
