// ByteCursor: a bounds-checked reading position over a block of bytes that it does not own.
// Readers of binary formats take every integer and text through it; a read that would pass
// the end of the block fails and leaves the position where it was, so a reader can report
// the truncation instead of touching memory beyond the block. Besides fixed-size values in
// either byte order it reads the two text shapes of the importers: lines of bounded length
// and zero-terminated strings padded to an even length. The position never leaves the block.
// The cursor remembers where its first read fell short, so a reader can say where its file
// broke off without tracking positions of its own.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace QOR::Platform {

class ByteCursor {
public:
    ByteCursor(const char* data, uint32_t size) : m_data(data), m_size(data ? size : 0) {}

    uint32_t GetPosition() const { return m_position; }
    uint32_t GetSize() const { return m_size; }
    uint32_t GetRemaining() const { return m_size - m_position; }
    bool IsAtEnd() const { return m_position >= m_size; }
    const char* GetData() const { return m_data; }

    // The position of the first read that found too few bytes (NO_FAILURE while none did)
    // and the bytes that read needed.
    static constexpr uint32_t NO_FAILURE = UINT32_MAX;
    bool HasFailed() const { return m_failurePosition != NO_FAILURE; }
    uint32_t GetFailurePosition() const { return m_failurePosition; }
    uint32_t GetFailureNeed() const { return m_failureNeed; }

    bool ReadU8(uint8_t& value) {
        if (IsAtEnd()) return Short(1);
        value = Byte(m_position++);
        return true;
    }

    // A 16-bit unsigned integer, little-endian unless bigEndian.
    bool ReadU16(uint16_t& value, bool bigEndian = false) {
        if (GetRemaining() < 2) return Short(2);
        const uint16_t a = Byte(m_position), b = Byte(m_position + 1);
        value = bigEndian ? uint16_t(a << 8 | b) : uint16_t(b << 8 | a);
        m_position += 2;
        return true;
    }

    // A 32-bit unsigned integer, little-endian unless bigEndian.
    bool ReadU32(uint32_t& value, bool bigEndian = false) {
        if (GetRemaining() < 4) return Short(4);
        const uint32_t b0 = Byte(m_position), b1 = Byte(m_position + 1), b2 = Byte(m_position + 2),
                       b3 = Byte(m_position + 3);
        value =
            bigEndian ? (b0 << 24 | b1 << 16 | b2 << 8 | b3) : (b0 | b1 << 8 | b2 << 16 | b3 << 24);
        m_position += 4;
        return true;
    }

    // An IEEE single in the given byte order.
    bool ReadFloat(float& value, bool bigEndian = false) {
        uint32_t bits = 0;
        if (!ReadU32(bits, bigEndian)) return false;
        std::memcpy(&value, &bits, sizeof value);
        return true;
    }

    // Copies count bytes; false, copying nothing, when fewer remain.
    bool Read(void* destination, uint32_t count) {
        if (GetRemaining() < count) return Short(count);
        if (count > 0) std::memcpy(destination, m_data + m_position, count);
        m_position += count;
        return true;
    }

    // Copies up to count bytes (fewer at the end of the block) and answers how many.
    uint32_t ReadUpTo(void* destination, uint32_t count) {
        const uint32_t n = count < GetRemaining() ? count : GetRemaining();
        if (n > 0) std::memcpy(destination, m_data + m_position, n);
        m_position += n;
        return n;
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

    // A zero-terminated text padded with one more byte when its length with the terminator
    // is odd. At most maxLength characters are taken; a longer text stops there, its rest
    // and terminator left for the next read. A text cut off by the end of the block keeps
    // what the block holds. Answers the bytes consumed (0 at the end of the block).
    uint32_t ReadPaddedString(std::string& text, uint32_t maxLength) {
        text.clear();
        const uint32_t start = m_position;
        const uint32_t available = GetRemaining() < maxLength ? GetRemaining() : maxLength;
        const void* zero = std::memchr(m_data + m_position, 0, available);
        const uint32_t length =
            zero ? uint32_t(static_cast<const char*>(zero) - (m_data + m_position)) : available;
        text.assign(m_data + m_position, length);
        m_position += length;
        if (zero) {
            ++m_position;  // the terminator
            if ((m_position - start) % 2 != 0 && !IsAtEnd()) ++m_position;
        }
        return m_position - start;
    }

    // A text line of at most maxLength characters, without its end: a zero byte, CR or LF
    // ends it, and a CR or LF right after a CR or LF belongs to the same end (so CR LF, LF CR,
    // CR CR and LF LF each end one line). A longer line comes in pieces of maxLength. False,
    // with an empty line, at the end of the block.
    bool ReadLine(std::string& line, uint32_t maxLength) {
        line.clear();
        if (IsAtEnd()) return false;
        const uint32_t limit = GetRemaining() < maxLength ? GetRemaining() : maxLength;
        const char* p = m_data + m_position;
        const uint32_t length = LineLength(p, limit);
        line.assign(p, length);
        m_position += length;
        if (length < limit) {  // a line end, not the limit, stopped the scan
            const char end = m_data[m_position++];
            if (end != 0 && !IsAtEnd() && IsBreak(m_data[m_position])) ++m_position;
        }
        return true;
    }

    // Copies bytes up to and including the next LF, at most count; answers how many.
    uint32_t ReadThroughLineFeed(char* destination, uint32_t count) {
        const uint32_t limit = count < GetRemaining() ? count : GetRemaining();
        const void* lf = std::memchr(m_data + m_position, '\n', limit);
        const uint32_t n =
            lf ? uint32_t(static_cast<const char*>(lf) - (m_data + m_position)) + 1 : limit;
        return ReadUpTo(destination, n);
    }

    bool Skip(uint32_t count) {
        if (GetRemaining() < count) return Short(count);
        m_position += count;
        return true;
    }

    // Moves to offset from the start of the block; false, not moving, past its end.
    bool Seek(uint64_t offset) {
        if (offset > m_size) return false;
        m_position = uint32_t(offset);
        return true;
    }

    // Moves the position by a signed offset, stopping at either end of the block.
    void Move(int64_t offset) {
        const int64_t target = int64_t(m_position) + offset;
        m_position = target < 0 ? 0 : (target > int64_t(m_size) ? m_size : uint32_t(target));
    }

    // Pointer to the next count bytes without copying them, or null when fewer remain.
    const char* View(uint32_t count) {
        if (GetRemaining() < count) {
            Short(count);
            return nullptr;
        }
        const char* p = m_data + m_position;
        m_position += count;
        return p;
    }

private:
    // Notes the first read that found too few bytes; answers false for the read.
    bool Short(uint32_t need) {
        if (m_failurePosition == NO_FAILURE) {
            m_failurePosition = m_position;
            m_failureNeed = need;
        }
        return false;
    }

    uint8_t Byte(uint32_t at) const { return static_cast<uint8_t>(m_data[at]); }

    // The count of bytes before the first zero, CR or LF among the first limit bytes (limit
    // when there is none): each search narrows the span of the next one.
    static uint32_t LineLength(const char* p, uint32_t limit) {
        uint32_t length = limit;
        for (const char end : {'\n', '\r', '\0'}) {
            if (const void* found = std::memchr(p, end, length))
                length = uint32_t(static_cast<const char*>(found) - p);
        }
        return length;
    }

    static bool IsBreak(char c) { return c == '\r' || c == '\n'; }
    static bool IsLineEnd(char c) { return c == 0 || IsBreak(c); }

    const char* m_data;
    uint32_t m_size;
    uint32_t m_position = 0;
    uint32_t m_failurePosition = NO_FAILURE;
    uint32_t m_failureNeed = 0;
};

}  // namespace QOR::Platform
