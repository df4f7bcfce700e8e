// ChunkNode: one chunk of a 3DS file in memory. Reading a file builds the tree from the chunk
// headers alone; a chunk's payload (its own data, decoded by id) is read from the chunk's file
// when an operation first asks for it and may be dropped and read again while that file stays
// open. A chunk made in memory holds the only copy of its payload.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fbx/core/KFbxBlockCache.h"
#include "fbx/formats/3ds/FileRecord3ds.h"

namespace QOR::Fbx {

struct TrackKey3ds {
    int32_t frame = 0;
    uint16_t flags = 0;
    float tension = 0, continuity = 0, bias = 0, ease_to = 0, ease_from = 0;

    bool operator==(const TrackKey3ds&) const = default;
};

// A keyframer track: header, keys and one value per key (a stride of reals, or a morph name).
struct TrackData3ds {
    uint16_t flags = 0;
    uint32_t word1 = 0, word2 = 0;
    std::vector<TrackKey3ds> keys;
    std::vector<float> values;
    std::vector<std::string> names;

    bool operator==(const TrackData3ds&) const = default;
};

struct FaceEntry3ds {
    uint16_t v1 = 0, v2 = 1, v3 = 2, flags = 0;

    bool operator==(const FaceEntry3ds&) const = default;
};

// The decoded own data of a chunk. Numbers (bytes, words, dwords and the bit patterns of reals)
// and texts are kept in file order as the chunk id's layout gives them, so a payload read from a
// file is written back byte for byte; bytes behind the decoded fields, and the whole body of an
// id without a layout, are kept raw.
struct ChunkPayload3ds {
    std::vector<uint32_t> numbers;
    std::vector<std::string> texts;
    std::vector<uint8_t> raw;
    std::unique_ptr<TrackData3ds> track;

    uint32_t Number(size_t index) const { return index < numbers.size() ? numbers[index] : 0; }
    int32_t Signed16(size_t index) const { return int16_t(uint16_t(Number(index))); }
    float Real(size_t index) const { return std::bit_cast<float>(Number(index)); }
    const char* Text(size_t index) const {
        return index < texts.size() ? texts[index].c_str() : "";
    }
    void AddNumber(uint32_t value) { numbers.push_back(value); }
    void AddReal(float value);
    void AddText(std::string text) { texts.push_back(std::move(text)); }
};

struct ChunkNode;

// A chunk's list of sub-chunks takes its block from the toolkit's run-time cache of blocks:
// reading a file makes a list for every chunk that has sub-chunks, and they all go with the
// database, so that the next file's lists reuse them instead of the C library's slow path.
template <typename T>
using ChunkListAllocator3ds = KFbxAllocator<T, &KFbxRuntimeMalloc, &KFbxRuntimeFree>;

using ChunkList3ds =
    std::vector<std::unique_ptr<ChunkNode>, ChunkListAllocator3ds<std::unique_ptr<ChunkNode>>>;

struct ChunkNode final {
    uint32_t id = 0;
    uint32_t length = 0;
    int64_t position = 0;
    uint32_t data_length = 0;  // bytes of own data in the file, in front of the sub-chunks
    uint8_t read_file = NO_FILE_SLOT3DS;
    uint8_t write_file = NO_FILE_SLOT3DS;
    ChunkNode* parent = nullptr;
    ChunkList3ds children;
    std::unique_ptr<ChunkPayload3ds> payload;

    ChunkNode* Child(size_t index) const {
        return index < children.size() ? children[index].get() : nullptr;
    }
    size_t IndexInParent() const;

    // Nodes are made from slabs of the thread that makes them (see ChunkNode.cpp).
    static void* operator new(size_t size);
    static void operator delete(void* node);
};

std::unique_ptr<ChunkNode> NewChunkNodeOfId3ds(uint32_t id);
// Gives the node the empty payload of its id and returns it.
ChunkPayload3ds* NewPayload3ds(ChunkNode* node);
ChunkPayload3ds* LoadPayload3ds(ChunkNode* node);
void FreePayload3ds(ChunkNode* node);
// Lets go of a payload that the node's file can give again; it may serve a later one.
void DropLoadedPayload3ds(ChunkNode* node);
// Lets go of the payloads kept for reuse.
void ReleaseSparePayloads3ds();
// Takes payloads of the tree into the spares while they hold only a few, before it goes.
void SparePayloadsOfTree3ds(ChunkNode* top);
void DuplicatePayload3ds(const ChunkNode* source, ChunkNode* target);
bool HasLoadablePayload3ds(const ChunkNode* node);

// A new node of the id holding the empty payload of its id, which is returned.
ChunkPayload3ds* NewChunkNodeWithPayload3ds(std::unique_ptr<ChunkNode>& node, uint32_t id);
// Writes the node's payload to the current file (nothing without one).
void StorePayload3ds(const ChunkNode* node);
// Frees the node with its subtree and every sibling after it.
void FreeChunkChain3ds(ChunkNode* node);

ChunkNode* FindInSubtree3ds(ChunkNode* start, uint32_t id);
ChunkNode* FindAmongSiblings3ds(ChunkNode* start, uint32_t id);
ChunkNode* NextSiblingOfId3ds(ChunkNode* node, uint32_t id);
ChunkNode* AppendChildNode3ds(ChunkNode* parent, std::unique_ptr<ChunkNode> node);
ChunkNode* InsertChildByRank3ds(ChunkNode* parent, std::unique_ptr<ChunkNode> node);
ChunkNode* ReuseOrAddChild3ds(ChunkNode* parent, uint32_t id);
void ResetChunkNode3ds(ChunkNode* node);
std::unique_ptr<ChunkNode> CopyChunkSubtree3ds(ChunkNode* source);

// Reads the headers of the node's sub-chunks into child nodes, recursively, from the node's
// read file. Lengths are checked: a length below the header size, one shorter than the
// chunk's own data, or one that reaches past the parent's end records ERR_INVALID_CHUNK.
bool ReadChildHeaders3ds(ChunkNode* node, int depth = 0);
// With the current file just behind the node's header, moves it past the node's own data;
// ERR_INVALID_CHUNK when the chunk's length cannot hold it.
void SkipOwnData3ds(ChunkNode* node);
// Writes the node with its payload and sub-chunks to the file of the slot; lengths are patched
// to the bytes written. NULL_CHUNK and PARENT_NAME chunks are not written.
bool WriteChunkSubtree3ds(ChunkNode* node, int slot);

}  // namespace QOR::Fbx
