#include "fbx/formats/3ds/ChunkNode.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "fbx/formats/3ds/ChunkIds3ds.h"
#include "fbx/formats/3ds/ChunkPayloadLayout3ds.h"
#include "fbx/formats/3ds/Errors3ds.h"

#if defined(__SANITIZE_ADDRESS__)
#define QOR_CHUNK_NODE_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOR_CHUNK_NODE_POISON 1
#endif
#endif
#ifdef QOR_CHUNK_NODE_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace QOR::Fbx {

namespace {

constexpr uint32_t HEADER_SIZE = 6;
// Deeper nesting than any writer makes; it bounds the recursion on hostile input.
constexpr int MAX_DEPTH = 64;

bool ReadAt(FileRecord3ds* file, int64_t position, void* buffer, size_t count) {
    return SeekFileTo3ds(file, position) && ReadFileBytes3ds(file, buffer, count) == count;
}

// The count bytes at the position, as ReadAt reads them: in place in a file held in memory,
// else read into the buffer; false when they cannot all be read.
bool BytesAt(FileRecord3ds* file, int64_t position, size_t count, std::vector<uint8_t>& buffer,
             const uint8_t*& bytes) {
    if (file && file->is_held && count > 0 && position >= 0 &&
        uint64_t(position) + count <= file->held.size()) {
        file->position = position + int64_t(count);
        bytes = file->held.data() + position;
        return true;
    }
    buffer.resize(count);
    bytes = buffer.data();
    return ReadAt(file, position, buffer.data(), count);
}

// Reading a file makes its tree a node at a time, some hundreds of small blocks that all go
// together when the database goes: nodes are cut from slabs instead, a heap block per
// NODES_PER_SLAB nodes. A slab counts its holders, each node cut from it and the thread that
// cuts from it until it is full; it returns to the heap with its last holder, whichever thread
// lets that go.
constexpr size_t NODES_PER_SLAB = 64;

struct NodeSlab;

struct NodeBlock {
    NodeSlab* slab;
    alignas(ChunkNode) unsigned char storage[sizeof(ChunkNode)];
};

struct NodeSlab {
    std::atomic<size_t> holders{1};
    size_t cut = 0;
    NodeBlock blocks[NODES_PER_SLAB];
};

// Under the address checker, a node's room is out of bounds while no node lives in it, so a
// use of a released node is still caught although its slab stays.
void MarkRoom(void* room, bool live) {
#ifdef QOR_CHUNK_NODE_POISON
    if (live)
        ASAN_UNPOISON_MEMORY_REGION(room, sizeof(ChunkNode));
    else
        ASAN_POISON_MEMORY_REGION(room, sizeof(ChunkNode));
#else
    (void)room;
    (void)live;
#endif
}

void LetGoOfSlab(NodeSlab* slab) {
    if (slab->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete slab;
}

// The slab a thread cuts nodes from; the thread's hold goes when it ends.
struct CurrentSlab {
    NodeSlab* slab = nullptr;
    ~CurrentSlab() {
        if (slab) LetGoOfSlab(slab);
        slab = nullptr;
    }
};

thread_local CurrentSlab t_slab;

// Payloads read from a file are let go as soon as a record has taken their values, and a read
// loads some hundreds of them one after another. The last few let go (or left in a database
// when it is released) are kept, emptied but with the room their lists had, for the next ones,
// by the next read too; a payload with large lists is not kept, so the spares stay small. An
// object's payloads go together when it has been read, a material's some twenty of them: the
// spares hold that many, so that the next material's are not made again.
constexpr size_t SPARE_PAYLOADS = 32;
// A tree about to go is searched for payloads only while the spares hold fewer than this: by
// then its objects have let theirs go, and a walk over all of its nodes for the few left
// would cost more than they save.
constexpr size_t SPARES_SOUGHT_IN_TREE = 8;
constexpr size_t SPARE_ROOM = 1024;  // numbers, keys or bytes in a kept payload's largest list

thread_local std::vector<std::unique_ptr<ChunkPayload3ds>> t_spares;

void KeepAsSpare(std::unique_ptr<ChunkPayload3ds> payload) {
    if (!payload || t_spares.size() >= SPARE_PAYLOADS) return;
    TrackData3ds* track = payload->track.get();
    if (payload->numbers.capacity() > SPARE_ROOM || payload->raw.capacity() > SPARE_ROOM ||
        payload->texts.capacity() > SPARE_ROOM / 16 ||
        (track &&
         (track->keys.capacity() > SPARE_ROOM / 8 || track->values.capacity() > SPARE_ROOM ||
          track->names.capacity() > SPARE_ROOM / 16)))
        return;
    payload->numbers.clear();
    payload->texts.clear();
    payload->raw.clear();
    if (track) {
        track->flags = 0;
        track->word1 = track->word2 = 0;
        track->keys.clear();
        track->values.clear();
        track->names.clear();
    }
    t_spares.push_back(std::move(payload));
}

// The little-endian word (count 2) or dword (count 4) at bytes.
uint32_t LittleEndian(const uint8_t* bytes, int count) {
    const uint32_t word = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8;
    return count == 2 ? word : word | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// Bytes of own data in front of the sub-chunks, or -1 when the chunk's body cannot hold them.
int64_t OwnDataSize3ds(const ChunkNode& node, FileRecord3ds* file, OwnData3ds rule) {
    const int64_t body = int64_t(node.length) - HEADER_SIZE;
    const int64_t start = node.position + HEADER_SIZE;
    auto stringEnd = [&](int64_t offset, int64_t limit) -> int64_t {
        const int64_t window = std::min(limit, body - offset);
        if (window <= 0) return -1;
        std::vector<uint8_t> buffer;
        const uint8_t* bytes = nullptr;
        if (!BytesAt(file, start + offset, size_t(window), buffer, bytes)) return -1;
        const uint8_t* zero = std::find(bytes, bytes + window, uint8_t(0));
        if (zero == bytes + window) return -1;
        return offset + (zero - bytes) + 1;
    };
    int64_t size = 0;
    switch (rule.kind) {
        case OwnData3ds::WHOLE_BODY:
            return body;
        case OwnData3ds::FIXED:
            size = rule.size;
            break;
        case OwnData3ds::NAME:
            size = stringEnd(0, 64);
            break;
        case OwnData3ds::NAME_THEN_FIXED:
            size = stringEnd(0, 64);
            if (size >= 0) size += rule.size;
            break;
        case OwnData3ds::KEYFRAMER_HEADER:
            size = stringEnd(2, 513);
            if (size >= 0) size += 4;
            break;
        case OwnData3ds::FACES: {
            uint8_t count[2];
            if (body < 2 || !ReadAt(file, start, count, 2)) return -1;
            size = 2 + 8 * int64_t(LittleEndian(count, 2));
            break;
        }
    }
    return size >= 0 && size <= body ? size : -1;
}

int64_t OwnDataSize3ds(const ChunkNode& node, FileRecord3ds* file) {
    return OwnDataSize3ds(node, file, OwnDataRule3ds(node.id));
}

bool ReadHeader(FileRecord3ds* file, int64_t position, ChunkNode& node) {
    uint8_t buffer[HEADER_SIZE];
    const uint8_t* header = buffer;
    // A file held in memory gives its header in place, leaving the read position behind it as
    // reading it would.
    if (file && file->is_held && position >= 0 &&
        uint64_t(position) + HEADER_SIZE <= file->held.size()) {
        header = file->held.data() + position;
        file->position = position + HEADER_SIZE;
    } else if (!ReadAt(file, position, buffer, HEADER_SIZE)) {
        return false;
    }
    node.id = LittleEndian(header, 2);
    node.length = LittleEndian(header + 2, 4);
    node.position = position;
    return true;
}

// The number of well-formed sub-chunk headers between the positions of a file held in memory
// (0 for a file read from a stream), read in place without moving the file.
size_t CountHeldHeaders(const FileRecord3ds* file, int64_t position, int64_t end) {
    if (!file || !file->is_held || position < 0 || end > int64_t(file->held.size())) return 0;
    size_t count = 0;
    while (end - position >= int64_t(HEADER_SIZE)) {
        const int64_t length = LittleEndian(file->held.data() + position + 2, 4);
        if (length < HEADER_SIZE || length > end - position) break;
        position += length;
        ++count;
    }
    return count;
}

bool IsXDataValue(uint32_t id) { return id >= XDATA_APPNAME && id <= XDATA_RFU1; }

bool ReadXDataChildren3ds(ChunkNode* node, int depth) {
    FileRecord3ds* file = FileAtSlot3ds(node->read_file);
    node->data_length = 0;
    const int64_t end = node->position + node->length;
    int64_t position = node->position + HEADER_SIZE;
    while (position < end) {
        auto child = NewChunkNodeOfId3ds(0);
        child->read_file = node->read_file;
        if (end - position < int64_t(HEADER_SIZE) || !ReadHeader(file, position, *child) ||
            child->length < HEADER_SIZE) {
            PushError3ds(ERR_INVALID_CHUNK);
            return false;
        }
        if (!IsXDataValue(child->id)) return true;  // the rest of the entry is dropped
        if (position + child->length > end) {
            position += HEADER_SIZE;
            continue;
        }
        position += child->length;
        ChunkNode* appended = AppendChildNode3ds(node, std::move(child));
        if (!ReadChildHeaders3ds(appended, depth + 1)) return false;
    }
    return true;
}

void EncodeTo(std::vector<uint8_t>& out, const ChunkNode& node) {
    if (node.payload) EncodePayload3ds(node.id, *node.payload, out);
}

bool WriteBytes(FileRecord3ds* file, const void* bytes, size_t count) {
    if (count == 0) return true;
    if (file->stream->Write(bytes, count) == count) return true;
    PushError3ds(ERR_WRITING_FILE);
    return false;
}

void PutLittleEndian(uint8_t* out, uint32_t value, int count) {
    for (int i = 0; i < count; ++i) out[i] = uint8_t(value >> (8 * i));
}

}  // namespace

void ChunkPayload3ds::AddReal(float value) { numbers.push_back(std::bit_cast<uint32_t>(value)); }

void* ChunkNode::operator new(size_t size) {
    static_assert(std::is_standard_layout_v<NodeBlock>);
    (void)size;  // always sizeof(ChunkNode): the type is final
    NodeSlab*& slab = t_slab.slab;
    if (!slab || slab->cut == NODES_PER_SLAB) {
        NodeSlab* fresh = new NodeSlab;
        for (NodeBlock& block : fresh->blocks) MarkRoom(block.storage, false);
        if (slab) LetGoOfSlab(slab);
        slab = fresh;
    }
    NodeBlock& block = slab->blocks[slab->cut++];
    block.slab = slab;
    slab->holders.fetch_add(1, std::memory_order_relaxed);
    MarkRoom(block.storage, true);
    return block.storage;
}

void ChunkNode::operator delete(void* node) {
    if (!node) return;
    auto* block = reinterpret_cast<NodeBlock*>(static_cast<unsigned char*>(node) -
                                               offsetof(NodeBlock, storage));
    MarkRoom(node, false);
    LetGoOfSlab(block->slab);
}

size_t ChunkNode::IndexInParent() const {
    if (!parent) return 0;
    for (size_t i = 0; i < parent->children.size(); ++i)
        if (parent->children[i].get() == this) return i;
    return 0;
}

std::unique_ptr<ChunkNode> NewChunkNodeOfId3ds(uint32_t id) {
    auto node = std::make_unique<ChunkNode>();
    node->id = id;
    return node;
}

ChunkPayload3ds* NewPayload3ds(ChunkNode* node) {
    if (!node) {
        PushError3ds(ERR_INVALID_ARG);
        return nullptr;
    }
    if (t_spares.empty()) {
        node->payload = std::make_unique<ChunkPayload3ds>();
    } else {
        node->payload = std::move(t_spares.back());
        t_spares.pop_back();
    }
    if (!IsTrackChunk3ds(node->id))
        node->payload->track.reset();
    else if (!node->payload->track)
        node->payload->track = std::make_unique<TrackData3ds>();
    return node->payload.get();
}

bool HasLoadablePayload3ds(const ChunkNode* node) {
    return node && IsValidFileIndex3ds(node->read_file);
}

ChunkPayload3ds* LoadPayload3ds(ChunkNode* node) {
    if (!node) {
        PushError3ds(ERR_INVALID_ARG);
        return nullptr;
    }
    if (node->payload) return node->payload.get();
    // The node's file, found once for the checks and the read below.
    FileRecord3ds* file = FileAtSlot3ds(node->read_file);
    if (!file || !file->stream || !file->stream->IsOpen()) return nullptr;
    const bool wholeBody = node->id == XDATA_ENTRY;
    if (IsContainer3ds(node->id) && !wholeBody) return nullptr;
    const uint32_t size = wholeBody && node->length > HEADER_SIZE ? node->length - HEADER_SIZE
                          : wholeBody                             ? 0
                                                                  : node->data_length;
    if (size == 0 && !HasLayout3ds(node->id)) return nullptr;
    // The bytes must lie within the file before any room is made for them.
    if (node->position + HEADER_SIZE + int64_t(size) > FileSize3ds(file)) {
        PushError3ds(ERR_READING_FILE);
        return nullptr;
    }
    std::vector<uint8_t> buffer;
    const uint8_t* bytes = nullptr;
    if (!BytesAt(file, node->position + HEADER_SIZE, size, buffer, bytes)) {
        PushError3ds(ERR_READING_FILE);
        return nullptr;
    }
    NewPayload3ds(node);
    if (wholeBody && bytes == buffer.data())
        node->payload->raw = std::move(buffer);
    else if (wholeBody)
        node->payload->raw.assign(bytes, bytes + size);
    else if (!DecodePayload3ds(node->id, bytes, size, *node->payload))
        PushError3ds(ERR_READING_FILE);
    return node->payload.get();
}

void FreePayload3ds(ChunkNode* node) {
    if (node) node->payload.reset();
}

void DropLoadedPayload3ds(ChunkNode* node) {
    // A node without a payload, most of those a subtree lets go of, needs no look at its file.
    if (node && node->payload && HasLoadablePayload3ds(node)) KeepAsSpare(std::move(node->payload));
}

void SparePayloadsOfTree3ds(ChunkNode* top) {
    std::vector<ChunkNode*> pending;
    if (top) pending.push_back(top);
    while (!pending.empty() && t_spares.size() < SPARES_SOUGHT_IN_TREE) {
        ChunkNode* node = pending.back();
        pending.pop_back();
        KeepAsSpare(std::move(node->payload));
        for (const std::unique_ptr<ChunkNode>& child : node->children)
            if (child) pending.push_back(child.get());
    }
}

void ReleaseSparePayloads3ds() {
    t_spares.clear();
    t_spares.shrink_to_fit();
}

void DuplicatePayload3ds(const ChunkNode* source, ChunkNode* target) {
    if (!source || !target || !source->payload || target->payload) return;
    const ChunkPayload3ds& from = *source->payload;
    target->payload = std::make_unique<ChunkPayload3ds>();
    target->payload->numbers = from.numbers;
    target->payload->texts = from.texts;
    target->payload->raw = from.raw;
    if (from.track) target->payload->track = std::make_unique<TrackData3ds>(*from.track);
}

ChunkPayload3ds* NewChunkNodeWithPayload3ds(std::unique_ptr<ChunkNode>& node, uint32_t id) {
    node = NewChunkNodeOfId3ds(id);
    return NewPayload3ds(node.get());
}

void StorePayload3ds(const ChunkNode* node) {
    if (!node || !node->payload) return;
    std::vector<uint8_t> bytes;
    EncodeTo(bytes, *node);
    FileRecord3ds* file = CurrentFile3ds();
    if (!file || !file->stream)
        PushError3ds(ERR_WRITING_FILE);
    else
        WriteBytes(file, bytes.data(), bytes.size());
}

void FreeChunkChain3ds(ChunkNode* node) {
    if (!node) return;
    if (!node->parent) {
        node->children.clear();
        node->payload.reset();
        return;
    }
    auto& siblings = node->parent->children;
    siblings.erase(siblings.begin() + std::ptrdiff_t(node->IndexInParent()), siblings.end());
}

void SkipOwnData3ds(ChunkNode* node) {
    if (!node) {
        PushError3ds(ERR_INVALID_ARG);
        return;
    }
    const int64_t own = OwnDataSize3ds(*node, FileAtSlot3ds(node->read_file));
    if (own < 0) {
        PushError3ds(ERR_INVALID_CHUNK);
        return;
    }
    SeekFile3ds(node->position + HEADER_SIZE + own);
}

ChunkNode* FindInSubtree3ds(ChunkNode* start, uint32_t id) {
    if (!start) return nullptr;
    if (start->id == id) return start;
    for (const auto& child : start->children)
        if (ChunkNode* found = FindInSubtree3ds(child.get(), id)) return found;
    return nullptr;
}

ChunkNode* FindAmongSiblings3ds(ChunkNode* start, uint32_t id) {
    if (!start) return nullptr;
    if (start->id == id) return start;
    return NextSiblingOfId3ds(start, id);
}

ChunkNode* NextSiblingOfId3ds(ChunkNode* node, uint32_t id) {
    if (!node || !node->parent) return nullptr;
    const auto& siblings = node->parent->children;
    for (size_t i = node->IndexInParent() + 1; i < siblings.size(); ++i)
        if (siblings[i]->id == id) return siblings[i].get();
    return nullptr;
}

ChunkNode* AppendChildNode3ds(ChunkNode* parent, std::unique_ptr<ChunkNode> node) {
    if (!parent || !node) {
        PushError3ds(ERR_INVALID_ARG);
        return nullptr;
    }
    node->parent = parent;
    parent->children.push_back(std::move(node));
    return parent->children.back().get();
}

ChunkNode* InsertChildByRank3ds(ChunkNode* parent, std::unique_ptr<ChunkNode> node) {
    if (!parent || !node) {
        PushError3ds(ERR_INVALID_ARG);
        return nullptr;
    }
    const int rank = SiblingRank3ds(node->id);
    auto& siblings = parent->children;
    const auto at = std::find_if(siblings.begin(), siblings.end(), [&](const auto& sibling) {
        return SiblingRank3ds(sibling->id) < rank;
    });
    node->parent = parent;
    return siblings.insert(at, std::move(node))->get();
}

ChunkNode* ReuseOrAddChild3ds(ChunkNode* parent, uint32_t id) {
    if (!parent) {
        PushError3ds(ERR_INVALID_ARG);
        return nullptr;
    }
    for (const auto& child : parent->children) {
        if (child->id != id) continue;
        ResetChunkNode3ds(child.get());
        child->id = id;
        return child.get();
    }
    return InsertChildByRank3ds(parent, NewChunkNodeOfId3ds(id));
}

void ResetChunkNode3ds(ChunkNode* node) {
    if (!node) return;
    node->children.clear();
    node->payload.reset();
    node->id = 0;
    node->length = 0;
    node->position = 0;
    node->data_length = 0;
    node->read_file = NO_FILE_SLOT3DS;
    node->write_file = NO_FILE_SLOT3DS;
}

std::unique_ptr<ChunkNode> CopyChunkSubtree3ds(ChunkNode* source) {
    if (!source) {
        PushError3ds(ERR_INVALID_ARG);
        return nullptr;
    }
    auto copy = NewChunkNodeOfId3ds(source->id);
    copy->length = source->length;
    copy->position = source->position;
    copy->data_length = source->data_length;
    copy->read_file = source->read_file;
    copy->write_file = source->write_file;
    if (source->payload) {
        if (HasLoadablePayload3ds(source))
            copy->payload = std::move(source->payload);
        else
            DuplicatePayload3ds(source, copy.get());
    }
    for (const auto& child : source->children)
        AppendChildNode3ds(copy.get(), CopyChunkSubtree3ds(child.get()));
    return copy;
}

namespace {

// ReadChildHeaders3ds below the top: the file is the node's read file, which its sub-chunks
// share, so it is looked up once for the tree.
bool ReadChildHeadersOf(ChunkNode* node, FileRecord3ds* file, int depth) {
    if (depth > MAX_DEPTH) {
        PushError3ds(ERR_INVALID_CHUNK);
        return false;
    }
    if (node->id == XDATA_ENTRY) return ReadXDataChildren3ds(node, depth);
    const OwnData3ds rule = OwnDataRule3ds(node->id);
    const int64_t own = OwnDataSize3ds(*node, file, rule);
    if (own < 0) {
        PushError3ds(ERR_INVALID_CHUNK);
        return false;
    }
    node->data_length = uint32_t(own);
    if (rule.kind == OwnData3ds::WHOLE_BODY) return true;
    const int64_t end = node->position + node->length;
    int64_t position = node->position + HEADER_SIZE + own;
    // The list of sub-chunks is sized once rather than grown a chunk at a time.
    node->children.reserve(node->children.size() + CountHeldHeaders(file, position, end));
    while (position < end) {
        std::unique_ptr<ChunkNode> child(new ChunkNode);
        child->read_file = node->read_file;
        if (end - position < int64_t(HEADER_SIZE) || !ReadHeader(file, position, *child) ||
            child->length < HEADER_SIZE || child->length > end - position) {
            PushError3ds(ERR_INVALID_CHUNK);
            PushError3ds(ERR_READING_DATABASE);
            return false;
        }
        position += child->length;
        // Appended as AppendChildNode3ds does, without its checks of what is known here.
        child->parent = node;
        ChunkNode* appended = node->children.emplace_back(std::move(child)).get();
        if (!ReadChildHeadersOf(appended, file, depth + 1)) {
            PushError3ds(ERR_READING_DATABASE);
            return false;
        }
    }
    return true;
}

}  // namespace

bool ReadChildHeaders3ds(ChunkNode* node, int depth) {
    if (!node) {
        PushError3ds(ERR_INVALID_ARG);
        return false;
    }
    return ReadChildHeadersOf(node, FileAtSlot3ds(node->read_file), depth);
}

bool WriteChunkSubtree3ds(ChunkNode* node, int slot) {
    if (!node) {
        PushError3ds(ERR_INVALID_ARG);
        return false;
    }
    if (node->id == NULL_CHUNK || node->id == PARENT_NAME) return true;
    FileRecord3ds* file = FileAtSlot3ds(slot);
    if (!file || !file->stream || !file->stream->IsOpen()) {
        PushError3ds(ERR_WRITING_FILE);
        return false;
    }
    node->write_file = uint8_t(slot);
    const int64_t start = file->stream->Tell();
    LoadPayload3ds(node);
    if (ErrorPending3ds()) return false;
    std::vector<uint8_t> bytes(HEADER_SIZE);
    PutLittleEndian(bytes.data(), node->id, 2);
    PutLittleEndian(bytes.data() + 2, node->length, 4);
    EncodeTo(bytes, *node);
    if (file->stream->Seek(0, start) != 0 || !WriteBytes(file, bytes.data(), bytes.size()))
        return false;
    // An extension entry's raw body holds its sub-chunks already.
    const bool bodyHoldsChildren = node->id == XDATA_ENTRY && node->payload;
    if (!bodyHoldsChildren)
        for (const auto& child : node->children)
            if (!WriteChunkSubtree3ds(child.get(), slot)) return false;
    const int64_t end = file->stream->Tell();
    if (end - start != int64_t(node->length)) {
        uint8_t length[4];
        PutLittleEndian(length, uint32_t(end - start), 4);
        if (file->stream->Seek(0, start + 2) != 0 || !WriteBytes(file, length, 4) ||
            file->stream->Seek(0, end) != 0) {
            PushError3ds(ERR_WRITING_FILE);
            return false;
        }
        node->length = uint32_t(end - start);
    }
    DropLoadedPayload3ds(node);
    return !ErrorPending3ds();
}

}  // namespace QOR::Fbx
