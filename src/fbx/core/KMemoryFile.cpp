/*
 * Serves file-style reads, writes and seeks from one memory block that OpenMemory attaches. All
 * operations share a single position, and 0 <= position <= size <= capacity holds throughout,
 * which keeps the unsigned subtractions from wrapping. Writing past the capacity reallocates a
 * growable block, so a pointer obtained earlier may go stale and GetMemoryBuffer must be asked
 * again. The block is not freed here, not even on destruction.
 */
#include "fbx/core/KMemoryFile.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "fbx/core/KFbxMemory.h"

namespace QOR::Fbx {

namespace {

template <typename T> T Swapped(T value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    std::reverse(bytes, bytes + sizeof(T));
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

}  // namespace

KMemoryFile::KMemoryFile() { mOpenKind = eREAD_WRITE; }

KMemoryFile::~KMemoryFile() { mPosition = 0; }

// Only records the path: a block is attached through OpenMemory, so opening by path answers false.
bool KMemoryFile::Open(const char* path, const char*) {
    mPath = path;
    return false;
}

bool KMemoryFile::OpenMode(const char* path, int, bool) {
    mPath = path;
    return false;
}

bool KMemoryFile::OpenMemory(void* buffer, size_t size, bool growable) {
    // A null block is accepted only as an empty growable one, which the first write allocates.
    if (!buffer && !(size == 0 && growable)) return false;
    mBuffer = static_cast<char*>(buffer);
    mCapacity = mSize = uint32_t(std::min<size_t>(size, MAXIMUM_SIZE));
    mGrowable = growable;
    mPosition = 0;
    return true;
}

// Only rewinds: the block stays attached and IsOpen does not change.
bool KMemoryFile::Close() {
    mPosition = 0;
    return true;
}

size_t KMemoryFile::Read(void* buffer, size_t count) {
    if (!buffer || !IsOpen() || !mBuffer) return 0;
    const size_t n = std::min<size_t>(count, mSize - mPosition);
    std::memcpy(buffer, mBuffer + mPosition, n);
    mPosition += uint32_t(n);
    return n;
}

char* KMemoryFile::ReadLine(char* buffer, int count) {
    if (!buffer || count <= 0 || !IsOpen() || !mBuffer || mPosition >= mSize) return nullptr;
    int copied = 0;
    while (copied < count - 1 && mPosition < mSize) {
        const char c = mBuffer[mPosition++];
        // Only a line feed ends the line, so a carriage return stays in the text as an ordinary
        // character.
        buffer[copied++] = c;
        if (c == '\n') break;
    }
    buffer[copied] = '\0';
    return buffer;
}

char* KMemoryFile::ReadString(char* buffer, int size, bool word) {
    if (!buffer || size <= 0 || !IsOpen() || !mBuffer) return nullptr;
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    int stored = 0;
    if (word) {
        while (mPosition < mSize && space(mBuffer[mPosition])) ++mPosition;
        // A word may fill all size characters, so the closing zero needs a buffer of size + 1
        // bytes.
        while (stored < size && mPosition < mSize && !space(mBuffer[mPosition]))
            buffer[stored++] = mBuffer[mPosition++];
    } else {
        while (stored < size - 1 && mPosition < mSize) {
            const char c = mBuffer[mPosition++];
            buffer[stored++] = c;
            if (c == '\n') break;
            if (c == '\r') {
                // The line feed of a pair is taken only if it fits: with size 3, "a\r\n" yields
                // "a\r" and the next call starts at the line feed.
                if (mPosition < mSize && mBuffer[mPosition] == '\n' && stored < size - 1)
                    buffer[stored++] = mBuffer[mPosition++];
                break;
            }
        }
    }
    if (stored == 0) return nullptr;
    buffer[stored] = '\0';
    return buffer;
}

// All or nothing: with fewer than n bytes left the position stays put, and the typed reads then
// return 0 without touching the caller's value.
bool KMemoryFile::Take(void* out, uint32_t n) {
    if (!IsOpen() || !mBuffer || mSize - mPosition < n) return false;
    std::memcpy(out, mBuffer + mPosition, n);
    mPosition += n;
    return true;
}

int32_t KMemoryFile::ReadInt32(int32_t& value, bool swap) {
    int32_t read;
    if (!Take(&read, 4)) return 0;
    return value = swap ? Swapped(read) : read;
}

uint32_t KMemoryFile::ReadUInt32(uint32_t& value, bool swap) {
    uint32_t read;
    if (!Take(&read, 4)) return 0;
    return value = swap ? Swapped(read) : read;
}

int KMemoryFile::ReadInt16(int16_t& value, bool swap) {
    int16_t read;
    if (!Take(&read, 2)) return 0;
    value = swap ? Swapped(read) : read;
    // Zero-extended, so a stored -1 returns 65535.
    return uint16_t(value);
}

int KMemoryFile::ReadUInt16(uint16_t& value, bool swap) {
    uint16_t read;
    if (!Take(&read, 2)) return 0;
    return value = swap ? Swapped(read) : read;
}

char KMemoryFile::ReadChar(char& c) {
    char read;
    if (!Take(&read, 1)) return 0;
    return c = read;
}

unsigned char KMemoryFile::ReadUChar(unsigned char& c) {
    unsigned char read;
    if (!Take(&read, 1)) return 0;
    return c = read;
}

size_t KMemoryFile::Write(const void* buffer, size_t count) {
    if (!buffer || !IsOpen()) return 0;
    size_t room = mCapacity - mPosition;
    // Capacity 100, position 90 and count 50 leave room 10: 41 are missing, the capacity is more,
    // so it becomes 200. With count 500 it becomes 591.
    if (count > room && mGrowable) {
        // Grow by what is missing (plus one) or by the capacity, whichever is more.
        const uint64_t wanted =
            uint64_t(mCapacity) + std::max<uint64_t>(count - room + 1, mCapacity);
        const uint32_t capacity = uint32_t(std::min<uint64_t>(wanted, MAXIMUM_SIZE));
        if (capacity > mCapacity) {
            if (char* grown = static_cast<char*>(KFbxRealloc(mBuffer, capacity))) {
                mBuffer = grown;
                mCapacity = capacity;
                room = mCapacity - mPosition;
            }
        }
    }
    // When the block cannot grow enough, only the part that fits is written and the shorter count
    // returned.
    const size_t n = std::min(count, room);
    if (n) std::memcpy(mBuffer + mPosition, buffer, n);
    mPosition += uint32_t(n);
    if (mPosition > mSize) mSize = mPosition;
    return n;
}

int KMemoryFile::Seek(int origin, int64_t offset) {
    if (!IsOpen()) return -1;
    int64_t target = 0;
    if (origin == 0)
        target = offset;
    else if (origin == 1)
        target = int64_t(mPosition) + offset;
    else if (origin == 2)
        target = int64_t(mSize) - offset;
    // Targets outside the data are clamped rather than refused, and an unknown origin goes to 0.
    mPosition = uint32_t(std::clamp<int64_t>(target, 0, mSize));
    return 0;
}

int64_t KMemoryFile::Tell() { return mBuffer ? mPosition : 0; }

void KMemoryFile::SetPosition(int64_t offset) {
    if (IsOpen() && offset >= 0 && offset <= int64_t(mSize)) mPosition = uint32_t(offset);
}

// An empty growable file counts as open before it has a block, which is why the reads also test
// mBuffer.
bool KMemoryFile::IsOpen() const { return mBuffer != nullptr || (mGrowable && mCapacity == 0); }

// True as soon as the position reaches the end, without a read having to fail first.
bool KMemoryFile::IsEOF() { return !mBuffer || mPosition >= mSize; }

void* KMemoryFile::GetMemoryBuffer(size_t& size) {
    size = mSize;
    return mBuffer;
}

}  // namespace QOR::Fbx
