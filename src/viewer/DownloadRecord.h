// DownloadRecord: the native side of one script-driven download of a window: the name the
// script gave it and the bytes its pump handed over so far. The buffer starts at 1 MiB (or
// the smallest power of two that holds the first piece) and doubles when a piece does not
// fit, so collecting n bytes costs O(log n) copies; it never shrinks while the download
// lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace QOR {

class DownloadRecord {
public:
    static constexpr int64_t FIRST_CAPACITY = 1048576;
    // The buffer never grows beyond this; a piece that would pass it is refused.
    static constexpr int64_t MAX_CAPACITY = int64_t(1) << 31;

    explicit DownloadRecord(const std::string& target) : m_target(target) {}

    // Appends the first `size` bytes of the data (size truncated toward zero). A negative
    // size appends nothing; a size beyond the data's length appends only the data. False,
    // with nothing appended, when the buffer would pass MAX_CAPACITY.
    bool Append(const char* data, size_t dataLength, double size);

    const std::string& GetTarget() const { return m_target; }
    const char* GetData() const { return m_buffer.get(); }
    int64_t GetCapacity() const { return m_capacity; }
    int64_t GetHeld() const { return m_held; }

private:
    std::string m_target;
    std::unique_ptr<char[]> m_buffer;
    int64_t m_capacity = 0;
    int64_t m_held = 0;
};

}  // namespace QOR
