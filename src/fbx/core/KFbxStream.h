// KFbxStream: the byte stream through which an object writes and reads its content
// (KFbxObject::WriteContent and ReadContent): a write and a read of n bytes, each answering the
// number of bytes it moved, so that a short transfer tells the caller that the stream ended or
// failed. Bytes are in the machine's order; the content formats are each class's own.
// KFbxMemoryStream keeps the bytes in memory: writes append, reads walk from the start and
// stop at the end.
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

namespace QOR::Fbx {

class KFbxStream {
public:
    virtual ~KFbxStream() = default;
    // The number of bytes written; fewer than size when the stream cannot take them.
    virtual int Write(const void* data, int size) = 0;
    // The number of bytes read into data; fewer than size at the end of the stream.
    virtual int Read(void* data, int size) = 0;
};

class KFbxMemoryStream : public KFbxStream {
public:
    KFbxMemoryStream() = default;
    // A stream to read the given bytes from (a copy).
    KFbxMemoryStream(const void* data, size_t size)
        : mBytes(static_cast<const unsigned char*>(data),
                 static_cast<const unsigned char*>(data) + size) {}

    int Write(const void* data, int size) override {
        if (size <= 0 || !data) return 0;
        const auto* bytes = static_cast<const unsigned char*>(data);
        mBytes.insert(mBytes.end(), bytes, bytes + size);
        return size;
    }
    int Read(void* data, int size) override {
        if (size <= 0 || !data) return 0;
        const size_t left = mBytes.size() - mPosition;
        const size_t count = size_t(size) < left ? size_t(size) : left;
        if (count) std::memcpy(data, mBytes.data() + mPosition, count);
        mPosition += count;
        return int(count);
    }

    const std::vector<unsigned char>& GetBytes() const { return mBytes; }
    size_t GetPosition() const { return mPosition; }
    size_t GetRemaining() const { return mBytes.size() - mPosition; }
    void Rewind() { mPosition = 0; }

private:
    std::vector<unsigned char> mBytes;
    size_t mPosition = 0;
};

}  // namespace QOR::Fbx
