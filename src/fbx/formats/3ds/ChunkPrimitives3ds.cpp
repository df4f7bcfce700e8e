/*
 * Builds each larger read and write out of single bytes, words and dwords at the current file's
 * position, which moves on with every transfer, so calls must follow the order of the fields in
 * the file. Numbers are split and joined by shifts, which makes the host's byte order irrelevant.
 * Failures go to the toolkit's shared error list rather than to the caller, and the longer loops
 * poll that list to stop early. Each composite writer mirrors its reader, so a change to one needs
 * the same change to the other.
 */
#include "fbx/formats/3ds/ChunkPrimitives3ds.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "fbx/formats/3ds/Errors3ds.h"
#include "fbx/formats/3ds/FileRecord3ds.h"

namespace QOR::Fbx {

namespace {

KFbxFile* Stream() {
    FileRecord3ds* file = CurrentFile3ds();
    return file && file->stream && file->stream->IsOpen() ? file->stream.get() : nullptr;
}

// A short read clears the whole buffer, so no caller sees a value made of half its bytes.
bool ReadBytes(void* buffer, size_t count) {
    if (ReadFileBytes3ds(CurrentFile3ds(), buffer, count) == count) return true;
    std::memset(buffer, 0, count);
    PushError3ds(ERR_READING_FILE);
    return false;
}

void WriteBytes(const void* buffer, size_t count) {
    KFbxFile* stream = Stream();
    if (!stream || stream->Write(buffer, count) != count) PushError3ds(ERR_WRITING_FILE);
}

// Joins from the last byte down because the lowest byte comes first in the file: 34 12 gives 0x12,
// then 0x12 << 8 | 0x34 = 0x1234.
template <typename T> T GetLittle() {
    uint8_t bytes[sizeof(T)];
    if (!ReadBytes(bytes, sizeof bytes)) return T(0);
    uint64_t value = 0;
    for (size_t i = sizeof(T); i-- > 0;) value = (value << 8) | bytes[i];
    return T(value);
}

template <typename T> void PutLittle(T value) {
    uint8_t bytes[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = uint8_t(uint64_t(value) >> (8 * i));
    WriteBytes(bytes, sizeof bytes);
}

// The order of this table is the order of the flag bits and also of the reals in the file; bit
// must be 0 to 4.
float* KeyParameter(TrackKey3ds& key, int bit) {
    float* parameters[] = {&key.tension, &key.continuity, &key.bias, &key.ease_to, &key.ease_from};
    return parameters[bit];
}

}  // namespace

// Swapping twice restores the value, so the same hook serves both directions.
uint16_t FileOrderWord3ds(uint16_t value) {
    if constexpr (std::endian::native == std::endian::big) return uint16_t(value >> 8 | value << 8);
    return value;
}

uint32_t FileOrderDword3ds(uint32_t value) {
    if constexpr (std::endian::native == std::endian::big)
        return value >> 24 | (value >> 8 & 0xFF00) | (value << 8 & 0xFF0000) | value << 24;
    return value;
}

float FileOrderReal3ds(float value) {
    return std::bit_cast<float>(FileOrderDword3ds(std::bit_cast<uint32_t>(value)));
}

uint8_t GetByte3ds() { return GetLittle<uint8_t>(); }
uint16_t GetWord3ds() { return GetLittle<uint16_t>(); }
uint32_t GetDword3ds() { return GetLittle<uint32_t>(); }
float GetReal3ds() { return std::bit_cast<float>(GetLittle<uint32_t>()); }

// Going byte by byte keeps what was read before the end of the file; the failing byte becomes 0
// and the rest of the buffer is left untouched.
void GetBlock3ds(size_t count, void* buffer) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = GetByte3ds();
        if (ErrorPending3ds()) return;
    }
}

std::array<float, 3> GetTriple3ds() {
    std::array<float, 3> triple{};
    for (float& value : triple) {
        value = GetReal3ds();
        if (ErrorPending3ds()) break;
    }
    return triple;
}

std::array<float, 2> GetPair3ds() {
    std::array<float, 2> pair{};
    pair[0] = GetReal3ds();
    if (!ErrorPending3ds()) pair[1] = GetReal3ds();
    return pair;
}

FaceEntry3ds GetFaceEntry3ds() {
    FaceEntry3ds face;
    face.v1 = GetWord3ds();
    face.v2 = GetWord3ds();
    face.v3 = GetWord3ds();
    face.flags = GetWord3ds();
    return face;
}

// The count stays 1 when an error is pending before it is reached; a failure in reading the count
// itself gives 0.
uint32_t GetTrackHead3ds(TrackData3ds& track) {
    track.flags = 0;
    track.word1 = track.word2 = 0;
    uint32_t count = 1;
    track.flags = GetWord3ds();
    track.word1 = GetDword3ds();
    track.word2 = GetDword3ds();
    if (!ErrorPending3ds()) count = GetDword3ds();
    return count;
}

// Only parameters whose flag bit is set are in the file; the others keep their defaults. Flags
// 0x05 set bits 0 and 2, so tension and bias follow, and the key takes 4 + 2 + 8 = 14 bytes.
TrackKey3ds GetTrackKey3ds() {
    TrackKey3ds key;
    key.frame = int32_t(GetDword3ds());
    key.flags = GetWord3ds();
    for (int bit = 0; bit < 5; ++bit)
        if (key.flags & (1u << bit)) *KeyParameter(key, bit) = GetReal3ds();
    return key;
}

void GetChunkHead3ds(ChunkNode& node) {
    node.id = GetWord3ds();
    node.length = GetDword3ds();
}

std::string GetTextInto3ds(size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t byte = GetByte3ds();
        if (ErrorPending3ds() || byte == 0) return text;
        text.push_back(char(byte));
    }
    // Reached only when n bytes held no zero: with n = 4, "abcd" records the error and returns
    // "abc".
    PushError3ds(ERR_READING_FILE);
    if (!text.empty()) text.pop_back();
    return text;
}

std::string GetText3ds(size_t limit) { return GetTextInto3ds(limit + 1); }

std::string GetPaddedTextInto3ds(size_t n) {
    std::string text;
    size_t used = 0;
    while (used < n) {
        const uint8_t byte = GetByte3ds();
        ++used;
        if (ErrorPending3ds()) return text;
        if (byte == 0) break;
        text.push_back(char(byte));
    }
    // A zero in the last byte also leaves used equal to n, but then the text has n - 1 characters,
    // which tells it from a field without a terminator.
    if (used == n && text.size() == n) {
        PushError3ds(ERR_READING_FILE);
        text.pop_back();
        return text;
    }
    // Consumes the padding so that the next read starts after the field.
    for (; used < n && !ErrorPending3ds(); ++used) GetByte3ds();
    return text;
}

std::string GetPaddedText3ds(size_t limit) { return GetPaddedTextInto3ds(limit + 1); }

void PutByte3ds(uint8_t value) { PutLittle(value); }
void PutWord3ds(uint16_t value) { PutLittle(value); }
void PutDword3ds(uint32_t value) { PutLittle(value); }
void PutReal3ds(float value) { PutLittle(std::bit_cast<uint32_t>(value)); }

void PutBlock3ds(size_t count, const void* buffer) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    for (size_t i = 0; i < count && !ErrorPending3ds(); ++i) PutByte3ds(bytes[i]);
}

void PutTriple3ds(const std::array<float, 3>& triple) {
    for (float value : triple) PutReal3ds(value);
}

void PutPair3ds(const std::array<float, 2>& pair) {
    PutReal3ds(pair[0]);
    PutReal3ds(pair[1]);
}

void PutFaceEntry3ds(const FaceEntry3ds& face) {
    for (uint16_t value : {face.v1, face.v2, face.v3, face.flags}) PutWord3ds(value);
}

// The count comes from the keys themselves, so exactly that many keys must be written next.
void PutTrackHead3ds(const TrackData3ds& track) {
    PutWord3ds(track.flags);
    PutDword3ds(track.word1);
    PutDword3ds(track.word2);
    PutDword3ds(uint32_t(track.keys.size()));
}

void PutTrackKey3ds(const TrackKey3ds& key) {
    PutDword3ds(uint32_t(key.frame));
    PutWord3ds(key.flags);
    // KeyParameter needs a key it may change, hence the copy.
    TrackKey3ds copy = key;
    for (int bit = 0; bit < 5; ++bit)
        if (key.flags & (1u << bit)) PutReal3ds(*KeyParameter(copy, bit));
}

void PutChunkHead3ds(uint16_t id, uint32_t length) {
    PutWord3ds(id);
    PutDword3ds(length);
}

void PutText3ds(const std::string& text) {
    PutBlock3ds(text.size(), text.data());
    PutByte3ds(0);
}

// Text beyond the width is cut, which also keeps width - size from wrapping below zero. A
// 5-character text in a width of 64 gets 59 zeros.
void PutPaddedText3ds(const std::string& text, size_t width) {
    const size_t size = std::min(text.size(), width);
    PutBlock3ds(size, text.data());
    const std::vector<uint8_t> zeros(width - size, 0);
    PutBlock3ds(zeros.size(), zeros.data());
}

// The length sits after the 2-byte id and counts the chunk's head too: start 100 and end 130 put
// 30 at offset 102.
void PatchChunkLength3ds(int64_t start, int64_t end) {
    SeekFile3ds(start + 2);
    PutDword3ds(uint32_t(end - start));
    SeekFile3ds(end);
}

size_t LengthWithin3ds(const char* text, size_t limit) {
    if (!text) {
        PushError3ds(ERR_INVALID_ARG);
        return 0;
    }
    // Looks at no more than limit + 2 characters, enough to tell a text that is too long: with
    // limit 10, 11 pass and a count of 12 fails.
    const size_t length = strnlen(text, limit + 2);
    if (length > limit + 1) {
        PushError3ds(ERR_STRING_TOO_LONG);
        return 0;
    }
    return length;
}

}  // namespace QOR::Fbx
