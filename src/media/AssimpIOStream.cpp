/*
 * Serves reads and seeks from one of two sources settled at construction: an open C file, or a
 * ByteReader when OpenLocal declines the path. Read, Seek, Tell and FileSize branch on m_file, and
 * the reader is consulted only when it is null. For the file, m_size is taken once at opening and
 * m_position mirrors the C cursor, so Read and Seek must keep the two in step.
 */
#include "media/AssimpIOStream.h"

#include <algorithm>
#include <cstdint>

#include "platform/FileSystem.h"
#include "system/System.h"

namespace QOR {

AssimpIOStream::AssimpIOStream(const std::string& path) {
    if (!OpenLocal(path)) m_reader = std::make_unique<ByteReader>(path, false);
}

AssimpIOStream::~AssimpIOStream() {
    if (m_file) System::Fclose(m_file);
}

bool AssimpIOStream::OpenLocal(const std::string& path) {
    if (path.empty() || System::IsArchivePath(path) || System::IsFTP(path) || System::IsHTTP(path))
        return false;
    std::string local = path;
    if (!System::StripFileURL(local)) return false;
    // A compressed native scene is inflated as it loads: it goes through the whole-file reader.
    if (System::InflateOnLoad && !local.empty() && (local.back() == 'z' || local.back() == 'Z')) {
        std::string base, extension;
        System::ParseExtension(local, base, extension, true);
        if (extension.find(".qor") != std::string::npos) return false;
    }
    FILE* file = System::Fopen(local.c_str(), "rb");
    if (!file) return false;
    Platform::FileStatus status;
    // Opening can succeed on a directory, so the type is checked on the open handle.
    if (!Platform::QueryStatus(file, status) || !status.isRegularFile || status.size == 0 ||
        status.size > UINT32_MAX) {
        System::Fclose(file);
        return false;
    }
    m_file = file;
    m_size = status.size;
    m_position = 0;
    return true;
}

size_t AssimpIOStream::Read(void* buffer, size_t size, size_t count) {
    // A zero size would divide by zero below; the upper limit keeps the cast to int32_t lossless.
    if (!IsValid() || size == 0 || count == 0 || size > size_t(INT32_MAX)) return 0;
    if (!m_file) {
        const int32_t items = count > size_t(INT32_MAX) ? INT32_MAX : int32_t(count);
        return size_t(m_reader->ReadRows(static_cast<char*>(buffer), int32_t(size), items));
    }
    const uint64_t remaining = m_size - m_position;
    // Dividing avoids overflow in size * count. With 10 bytes left, size 4 and count 3, 3 > 10 /
    // 4, so wanted is 10; the return rounds up, (10 + 3) / 4 = 3 items, the last holding 2 bytes.
    const uint64_t wanted = count > remaining / size ? remaining : uint64_t(size) * count;
    if (wanted == 0) return 0;
    const size_t got = std::fread(buffer, 1, size_t(wanted), m_file);
    m_position += got;
    return (got + size - 1) / size;
}

size_t AssimpIOStream::Write(const void*, size_t, size_t) { return 0; }

aiReturn AssimpIOStream::Seek(size_t offset, aiOrigin origin) {
    if (!IsValid()) return aiReturn_FAILURE;
    const int64_t size = int64_t(FileSize());
    const int64_t position = int64_t(Tell());
    // An offset of -4 arrives as a huge size_t and becomes -4 again here: END on 100 bytes gives
    // 96.
    const int64_t signedOffset = int64_t(offset);  // CUR and END move backwards too
    int64_t target = 0;
    switch (origin) {
        case aiOrigin_SET:
            if (offset > size_t(size)) return aiReturn_FAILURE;
            target = int64_t(offset);
            break;
        case aiOrigin_CUR:
            target = position + signedOffset;
            break;
        case aiOrigin_END:
            target = size + signedOffset;
            break;
        default:
            return aiReturn_FAILURE;
    }
    if (target < 0) return aiReturn_FAILURE;
    if (target > size) target = size;
    if (m_file) {
        // m_position changes only after fseek succeeds, so a failed seek leaves Tell unchanged.
        if (std::fseek(m_file, long(target), SEEK_SET) != 0) return aiReturn_FAILURE;
        m_position = uint64_t(target);
    } else {
        m_reader->Skip(int32_t(target - position));
    }
    return aiReturn_SUCCESS;
}

size_t AssimpIOStream::Tell() const {
    if (m_file) return size_t(m_position);
    return IsValid() ? size_t(m_reader->GetPosition()) : 0;
}

size_t AssimpIOStream::FileSize() const {
    if (m_file) return size_t(m_size);
    return IsValid() ? size_t(m_reader->GetSize()) : 0;
}

void AssimpIOStream::Flush() {}

}  // namespace QOR
