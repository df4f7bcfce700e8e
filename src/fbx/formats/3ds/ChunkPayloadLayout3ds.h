// How a chunk's body divides into its own data and its sub-chunks, and the layout of the own
// data of every id the toolkit decodes. Layouts are small texts read field by field in
// little-endian order:
//   b byte, w word, d dword, f real, s name (at most 63 characters and a zero byte),
//   K keyframer header name (at most 512), X text up to the end of the own data,
//   P 64-byte padded name field, [..] a group repeated as often as the last number read,
//   {..} a group repeated up to the end of the own data, T3 T4 T1 Tm Th a keyframer track
//   whose keys carry a triple, four reals, one real, a morph name or nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace QOR::Fbx {

struct ChunkPayload3ds;

struct OwnData3ds {
    enum Kind {
        WHOLE_BODY,
        FIXED,
        NAME,
        NAME_THEN_FIXED,
        KEYFRAMER_HEADER,
        FACES
    };
    Kind kind = WHOLE_BODY;
    uint32_t size = 0;
};

OwnData3ds OwnDataRule3ds(uint32_t id);
// Chunks whose content is their sub-chunks alone, with no payload.
bool IsContainer3ds(uint32_t id);
bool HasLayout3ds(uint32_t id);
bool IsTrackChunk3ds(uint32_t id);
// Fills the payload from the own data; false when the bytes end early or a text has no
// terminator within its limit (the values read so far stay).
bool DecodePayload3ds(uint32_t id, const uint8_t* bytes, size_t size, ChunkPayload3ds& payload);
void EncodePayload3ds(uint32_t id, const ChunkPayload3ds& payload, std::vector<uint8_t>& out);

}  // namespace QOR::Fbx
