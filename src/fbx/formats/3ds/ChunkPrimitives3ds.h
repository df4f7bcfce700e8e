// Values moved between memory and the toolkit's current file (SetCurrentFileByIndex3ds), in the
// file's little-endian order: each reading primitive gives 0 (or an empty value) and records
// ERR_READING_FILE when the file ends early, each writing primitive records ERR_WRITING_FILE
// when fewer bytes are written. Also the small string helpers of the toolkit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fbx/formats/3ds/ChunkNode.h"

namespace QOR::Fbx {

// Byte-order hooks between the file's order and the host's.
uint16_t FileOrderWord3ds(uint16_t value);
uint32_t FileOrderDword3ds(uint32_t value);
float FileOrderReal3ds(float value);

uint8_t GetByte3ds();
uint16_t GetWord3ds();
uint32_t GetDword3ds();
float GetReal3ds();
void GetBlock3ds(size_t count, void* buffer);
std::array<float, 3> GetTriple3ds();
std::array<float, 2> GetPair3ds();
FaceEntry3ds GetFaceEntry3ds();
// Flags, the two carried words and the key count (1 until it is read) into the track.
uint32_t GetTrackHead3ds(TrackData3ds& track);
TrackKey3ds GetTrackKey3ds();
// The word id and dword length at the current position into the node.
void GetChunkHead3ds(ChunkNode& node);
// Bytes up to and including a zero byte, at most n: n bytes without a zero record
// ERR_READING_FILE and keep the first n - 1 characters.
std::string GetTextInto3ds(size_t n);
std::string GetText3ds(size_t limit);
// A padded field of n bytes: the text up to its zero byte, then the rest of the field.
std::string GetPaddedTextInto3ds(size_t n);
std::string GetPaddedText3ds(size_t limit);

void PutByte3ds(uint8_t value);
void PutWord3ds(uint16_t value);
void PutDword3ds(uint32_t value);
void PutReal3ds(float value);
void PutBlock3ds(size_t count, const void* buffer);
void PutTriple3ds(const std::array<float, 3>& triple);
void PutPair3ds(const std::array<float, 2>& pair);
void PutFaceEntry3ds(const FaceEntry3ds& face);
void PutTrackHead3ds(const TrackData3ds& track);
void PutTrackKey3ds(const TrackKey3ds& key);
void PutChunkHead3ds(uint16_t id, uint32_t length);
void PutText3ds(const std::string& text);
void PutPaddedText3ds(const std::string& text, size_t width);
// Writes end - start as the length of the chunk at start and returns to end.
void PatchChunkLength3ds(int64_t start, int64_t end);

// The string's length when it has at most limit + 1 characters; otherwise ERR_STRING_TOO_LONG
// and 0. A null string records ERR_INVALID_ARG.
size_t LengthWithin3ds(const char* text, size_t limit);

}  // namespace QOR::Fbx
