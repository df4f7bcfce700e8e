// KMemoryFile: the file interface over a memory block. A fixed block never grows (writes
// beyond it are cut, reads and seeks stop at its end); a growable one grows with
// KFbxRealloc, at least doubling, so a block handed to it must come from KFbxMalloc, and its
// owner takes the current block back with GetMemoryBuffer. The memory file never frees its
// block. Close rewinds but keeps the file open. Sizes are at most 2,147,483,647 bytes.
#pragma once

#include "fbx/core/KFile.h"

namespace QOR::Fbx {

class KMemoryFile : public KFile {
public:
    static constexpr uint32_t MAXIMUM_SIZE = 2147483647u;

    KMemoryFile();
    ~KMemoryFile() override;

    // A memory file is not opened by path.
    bool Open(const char* path, const char* mode) override;
    bool OpenMode(const char* path, int kind, bool text) override;
    // Adopts the block (capacity = size); NULL is refused unless size is 0 and the file is
    // growable.
    bool OpenMemory(void* buffer, size_t size, bool growable);
    bool Close() override;
    size_t Read(void* buffer, size_t count) override;
    // Copies up to count - 1 bytes, stopping after a line feed; NULL at the end.
    char* ReadLine(char* buffer, int count);
    // As a disk file reads them: a line ends with a line feed, a carriage return, or both.
    char* ReadString(char* buffer, int size, bool word = false) override;
    // Reads need every byte: with too few left they answer 0 and nothing moves.
    int32_t ReadInt32(int32_t& value, bool swap = false) override;
    uint32_t ReadUInt32(uint32_t& value, bool swap = false) override;
    int ReadInt16(int16_t& value, bool swap = false) override;
    int ReadUInt16(uint16_t& value, bool swap = false) override;
    char ReadChar(char& c) override;
    unsigned char ReadUChar(unsigned char& c) override;
    size_t Write(const void* buffer, size_t count) override;
    // Clamped to 0 and the size.
    int Seek(int origin, int64_t offset) override;
    int64_t Tell() override;
    // Moves when the offset is at most the size.
    void SetPosition(int64_t offset) override;
    // A block is set, or the file is growable and has not written yet.
    bool IsOpen() const override;
    int GetError() override { return 0; }
    void ClearError() override {}
    bool IsEOF() override;
    void* GetMemoryBuffer(size_t& size) override;

    uint32_t GetCapacity() const { return mCapacity; }
    uint32_t GetSize() const { return mSize; }

private:
    // Copies n bytes out when at least n remain.
    bool Take(void* out, uint32_t n);

    char* mBuffer = nullptr;
    uint32_t mCapacity = 0;
    uint32_t mSize = 0;
    uint32_t mPosition = 0;
    bool mGrowable = false;
};

}  // namespace QOR::Fbx
