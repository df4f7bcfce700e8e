/*
 * Gathers the pieces of a download in one buffer: each append clamps the piece, checks it against
 * the ceiling, grows the buffer if needed and copies the piece behind the bytes already held.
 */
#include "viewer/DownloadRecord.h"

#include <cmath>
#include <cstring>

namespace QOR {

bool DownloadRecord::Append(const char* data, size_t dataLength, double size) {
    if (!(size >= 0.0)) return true;  // negative or NaN: nothing to append
    const double truncated = std::trunc(size);
    // Compared as doubles before the cast, so an infinite or huge size never reaches int64_t.
    const int64_t n = truncated < static_cast<double>(dataLength)
                          ? static_cast<int64_t>(truncated)
                          : static_cast<int64_t>(dataLength);
    // From here on m_held + n is at most 2^31, so doubling from 2^20 ends there at the latest.
    if (n > MAX_CAPACITY - m_held) return false;

    int64_t capacity = m_capacity;
    if (!m_buffer) {
        capacity = FIRST_CAPACITY;
        while (capacity < n) capacity *= 2;
    }
    while (capacity < m_held + n) capacity *= 2;
    if (!m_buffer) {
        m_buffer.reset(new char[static_cast<size_t>(capacity)]());
    } else if (capacity != m_capacity) {
        std::unique_ptr<char[]> grown(new char[static_cast<size_t>(capacity)]);
        std::memcpy(grown.get(), m_buffer.get(), static_cast<size_t>(m_held));
        m_buffer = std::move(grown);
    }
    m_capacity = capacity;
    std::memcpy(m_buffer.get() + m_held, data, static_cast<size_t>(n));
    m_held += n;
    return true;
}

}  // namespace QOR
