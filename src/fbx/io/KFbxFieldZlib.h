// The zlib side of the FBX field file's arrays: a codec that deflates array elements into a
// consumer and inflates a stored stream into one (the zlib format, header and Adler-32
// trailer included), and the two consumers the field file uses: the file's stream on writing
// and a fixed buffer on reading. Output passes through a 65,536-byte area, so no compressed or
// inflated array is ever built whole in a second buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QOR::Fbx {

class KChainedFile;

// Receives the bytes a codec produces.
class KFbxFieldZlibConsumer {
public:
    virtual ~KFbxFieldZlibConsumer() = default;
    // The number of bytes taken; fewer than offered ends the codec's work with a failure.
    virtual int Consume(const void* bytes, int count) = 0;
    // Room into which a codec may put its output directly, saving a copy (Produced then
    // counts what it put there); NULL, the default, when the bytes are to be handed over.
    virtual uint8_t* DirectRoom(size_t& size) {
        size = 0;
        return nullptr;
    }
    virtual void Produced(size_t) {}
};

// Writes what it receives to a stream.
class KFbxFieldZlibFileConsumer : public KFbxFieldZlibConsumer {
public:
    explicit KFbxFieldZlibFileConsumer(KChainedFile* stream) : mStream(stream) {}
    int Consume(const void* bytes, int count) override;

private:
    KChainedFile* mStream;
};

// Copies what it receives into a buffer of fixed capacity, as long as there is room.
class KFbxFieldZlibBufferConsumer : public KFbxFieldZlibConsumer {
public:
    KFbxFieldZlibBufferConsumer(void* buffer, size_t capacity)
        : mBuffer(static_cast<uint8_t*>(buffer)), mCapacity(capacity) {}
    // At most capacity - fill bytes; 0 for NULL or a negative count.
    int Consume(const void* bytes, int count) override;
    uint8_t* DirectRoom(size_t& size) override {
        size = mCapacity - mFill;
        return mBuffer ? mBuffer + mFill : nullptr;
    }
    void Produced(size_t count) override { mFill += count; }
    size_t GetFill() const { return mFill; }

private:
    uint8_t* mBuffer;
    size_t mCapacity;
    size_t mFill = 0;
};

class KFbxFieldZlibCodec {
public:
    static constexpr int DEFAULT_LEVEL = 3;
    static constexpr int OUTPUT_SIZE = 65536;
    // Arrays of fewer bytes are always stored plain.
    static constexpr int64_t COMPRESSION_THRESHOLD = 1024;

    KFbxFieldZlibCodec() = default;
    ~KFbxFieldZlibCodec();
    KFbxFieldZlibCodec(const KFbxFieldZlibCodec&) = delete;
    KFbxFieldZlibCodec& operator=(const KFbxFieldZlibCodec&) = delete;

    // 0 to 9; any other level is ignored.
    void SetLevel(int level);
    int GetLevel() const { return mLevel; }

    static bool ShouldCompress(int64_t entryCount, int valuesPerEntry, int elementSize);

    // Deflates entryCount entries of valuesPerEntry elements, stride bytes apart (0: packed),
    // in the byte order of a big-endian file when swap is set. The number of bytes the
    // consumer took, or -1 on failure (a consumer that took less, or a stream that could not
    // start).
    int64_t Compress(KFbxFieldZlibConsumer& consumer, const void* data, int64_t entryCount,
                     int valuesPerEntry, int64_t stride, int elementSize, bool swap = false);
    // Inflates one stream of length bytes. The number of compressed bytes consumed when the
    // stream ended; 0 or less when it did not end, its data was bad or the consumer refused.
    int64_t Inflate(KFbxFieldZlibConsumer& consumer, const void* compressed, uint64_t length);

    // Whether the last Compress failed to start its stream (as opposed to a refused write).
    bool StartFailed() const { return mStartFailed; }

private:
    struct State;
    bool MakeState();

    State* mState = nullptr;
    int mLevel = DEFAULT_LEVEL;
    bool mStartFailed = false;
};

}  // namespace QOR::Fbx
