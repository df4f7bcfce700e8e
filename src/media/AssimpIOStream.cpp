#include "media/AssimpIOStream.h"

#include <cstdint>

namespace QOR {

AssimpIOStream::AssimpIOStream(const std::string& path) : m_reader(path, false) {}

AssimpIOStream::~AssimpIOStream() = default;

size_t AssimpIOStream::Read(void* buffer, size_t size, size_t count) {
    if (!IsValid() || size == 0 || count == 0 || size > size_t(INT32_MAX)) return 0;
    const int32_t items = count > size_t(INT32_MAX) ? INT32_MAX : int32_t(count);
    return size_t(m_reader.ReadRows(static_cast<char*>(buffer), int32_t(size), items));
}

size_t AssimpIOStream::Write(const void*, size_t, size_t) { return 0; }

aiReturn AssimpIOStream::Seek(size_t offset, aiOrigin origin) {
    if (!IsValid()) return aiReturn_FAILURE;
    const int64_t size = m_reader.GetSize();
    const int64_t signedOffset = int64_t(offset);  // CUR and END move backwards too
    int64_t target = 0;
    switch (origin) {
        case aiOrigin_SET:
            if (offset > size_t(size)) return aiReturn_FAILURE;
            target = int64_t(offset);
            break;
        case aiOrigin_CUR:
            target = m_reader.GetPosition() + signedOffset;
            break;
        case aiOrigin_END:
            target = size + signedOffset;
            break;
        default:
            return aiReturn_FAILURE;
    }
    if (target < 0) return aiReturn_FAILURE;
    if (target > size) target = size;
    m_reader.Skip(int32_t(target - m_reader.GetPosition()));
    return aiReturn_SUCCESS;
}

size_t AssimpIOStream::Tell() const { return IsValid() ? size_t(m_reader.GetPosition()) : 0; }

size_t AssimpIOStream::FileSize() const { return IsValid() ? size_t(m_reader.GetSize()) : 0; }

void AssimpIOStream::Flush() {}

}  // namespace QOR
