/*
 * Builds and searches the keyframer part of a 3DS chunk tree. The adding functions create a chunk
 * by id, insert it under its parent by rank and then fill its payload, so a node is made first and
 * its header and tracks are hung below it. The searching functions load a payload, take what they
 * need and drop it again. A null result means that nothing was added or found.
 */
#include "fbx/formats/3ds/KeyframerNodes3ds.h"

#include <algorithm>

#include "fbx/formats/3ds/ChunkIds3ds.h"
#include "fbx/formats/3ds/Database3ds.h"
#include "fbx/formats/3ds/Errors3ds.h"

namespace QOR::Fbx {

namespace {

// Looks at the immediate children only, unlike FindInSubtree3ds, so a chunk nested deeper is not
// mistaken for the node's own.
ChunkNode* DirectChild(ChunkNode* node, uint32_t id) {
    if (!node) return nullptr;
    for (const auto& child : node->children)
        if (child->id == id) return child.get();
    return nullptr;
}

// Keys and values that agree in number for a track of the id.
bool HoldsKeys(uint32_t id, const TrackData3ds& track) {
    // Two position keys need 6 values and two rotation keys 8. Morph tracks are measured by their
    // names, and hide tracks need just keys. Surplus values are accepted.
    if (track.keys.empty()) return false;
    const size_t stride = id == ROT_TRACK_TAG                                                 ? 4
                          : id == POS_TRACK_TAG || id == SCL_TRACK_TAG || id == COL_TRACK_TAG ? 3
                          : id == MORPH_TRACK_TAG || id == HIDE_TRACK_TAG                     ? 0
                                                                                              : 1;
    if (id == MORPH_TRACK_TAG) return track.names.size() >= track.keys.size();
    return track.values.size() >= track.keys.size() * stride;
}

}  // namespace

ChunkNode* FindOrAddKfData3ds(ChunkNode* top) {
    if (!top) {
        PushError3ds(ERR_INVALID_ARG);
        return nullptr;
    }
    // Reusing the existing chunk makes repeated calls return the same keyframer.
    if (ChunkNode* keyframer = DirectChild(top, KFDATA)) return keyframer;
    return InsertChildByRank3ds(top, NewChunkNodeOfId3ds(KFDATA));
}

ChunkNode* AddChildOfId3ds(uint32_t id, ChunkNode* parent) {
    return InsertChildByRank3ds(parent, NewChunkNodeOfId3ds(id));
}

ChunkNode* AddNodeIdChunk3ds(ChunkNode* node) {
    ChunkNode* id = AddChildOfId3ds(NODE_ID, node);
    if (id) NewPayload3ds(id)->AddNumber(0xFFFF);
    return id;
}

ChunkNode* AddNodeHeader3ds(const std::string& name, uint16_t flags1, uint16_t flags2,
                            const std::string& parent, ChunkNode* node) {
    ChunkNode* header = AddChildOfId3ds(NODE_HDR, node);
    if (!header) return nullptr;
    ChunkPayload3ds* payload = NewPayload3ds(header);
    // The name has to be the first entry, because FindNodeChunk3ds compares Text(0) of the header.
    payload->AddText(name);
    payload->AddNumber(flags1);
    payload->AddNumber(flags2);
    payload->AddNumber(0xFFFF);
    AddParentName3ds(header, parent);
    return header;
}

ChunkNode* AddParentName3ds(ChunkNode* chunk, const std::string& text) {
    // A node without a parent gets no chunk; the null result is then no error.
    if (text.empty()) return nullptr;
    ChunkNode* name = AddChildOfId3ds(PARENT_NAME, chunk);
    if (name) NewPayload3ds(name)->AddText(text);
    return name;
}

std::string GetParentName3ds(ChunkNode* chunk, size_t capacity) {
    ChunkNode* name = FindInSubtree3ds(chunk, PARENT_NAME);
    const ChunkPayload3ds* payload = name ? LoadPayload3ds(name) : nullptr;
    // The text is copied, and cut to capacity characters, before the payload it comes from is
    // dropped.
    std::string text = payload ? std::string(payload->Text(0)).substr(0, capacity) : "";
    DropLoadedPayload3ds(name);
    return text;
}

ChunkNode* AddTrack3ds(uint32_t id, const TrackData3ds& track, ChunkNode* node) {
    ChunkNode* chunk = AddChildOfId3ds(id, node);
    if (!chunk) return nullptr;
    ChunkPayload3ds* payload = NewPayload3ds(chunk);
    if (!payload->track) payload->track = std::make_unique<TrackData3ds>();
    *payload->track = track;
    // Cleared after the assignment, which has just copied the caller's words over them.
    payload->track->word1 = payload->track->word2 = 0;
    return chunk;
}

ChunkNode* AddPositionTrack3ds(const TrackData3ds& track, ChunkNode* node) {
    return HoldsKeys(POS_TRACK_TAG, track) ? AddTrack3ds(POS_TRACK_TAG, track, node) : nullptr;
}

ChunkNode* AddColorTrack3ds(const TrackData3ds& track, ChunkNode* node) {
    return HoldsKeys(COL_TRACK_TAG, track) ? AddTrack3ds(COL_TRACK_TAG, track, node) : nullptr;
}

ChunkNode* AddRollTrack3ds(const TrackData3ds& track, ChunkNode* node) {
    // Unlike position and colour, a roll track without usable keys is still written: it is empty
    // and keeps just the flags.
    if (HoldsKeys(ROLL_TRACK_TAG, track)) return AddTrack3ds(ROLL_TRACK_TAG, track, node);
    TrackData3ds empty;
    empty.flags = track.flags;
    return AddTrack3ds(ROLL_TRACK_TAG, empty, node);
}

ChunkNode* AddTargetNode3ds(const std::string& parent, const TrackData3ds& track,
                            const std::string& name, uint16_t flags1, uint16_t flags2,
                            bool cameraTarget, ChunkNode* keyframer) {
    // The node is returned even if the track holds no usable keys; it then has an id and a header
    // but no position.
    ChunkNode* node =
        AddChildOfId3ds(cameraTarget ? TARGET_NODE_TAG : L_TARGET_NODE_TAG, keyframer);
    if (!node) return nullptr;
    AddNodeIdChunk3ds(node);
    AddNodeHeader3ds(name, flags1, flags2, parent, node);
    AddPositionTrack3ds(track, node);
    return node;
}

ChunkNode* FindNodeChunk3ds(Database3ds* database, const std::string& name, uint32_t tag) {
    if (!database) {
        PushError3ds(ERR_INVALID_ARG);
        return nullptr;
    }
    ChunkNode* keyframer = database->top ? FindInSubtree3ds(database->top.get(), KFDATA) : nullptr;
    for (ChunkNode* node = FindInSubtree3ds(keyframer, tag); node;
         node = NextSiblingOfId3ds(node, tag)) {
        ChunkNode* header = DirectChild(node, NODE_HDR);
        const ChunkPayload3ds* payload = header ? LoadPayload3ds(header) : nullptr;
        // The comparison is stored because the payload is dropped before its result is used. Names
        // must match exactly, including case.
        const bool same = payload && name == payload->Text(0);
        DropLoadedPayload3ds(header);
        if (same) return node;
    }
    return nullptr;
}

size_t CountNodesOfTag3ds(Database3ds* database, uint32_t tag) {
    if (!database) return 0;
    // Rebuilds or refreshes the node list before counting; ListNodeNames3ds depends on this when
    // it walks the same list.
    UpdateNodeList3ds(database);
    return size_t(
        std::count_if(database->nodes.begin(), database->nodes.end(),
                      [&](const NamedChunk3ds& e) { return e.chunk && e.chunk->id == tag; }));
}

void ListNodeNames3ds(Database3ds* database, uint32_t tag, TextList3ds& names) {
    if (!database) {
        PushError3ds(ERR_INVALID_ARG);
        return;
    }
    // The count must come before the loop, as it updates database->nodes and sets the size of the
    // list. Names then follow the order of the nodes.
    NewTextList3ds(names, CountNodesOfTag3ds(database, tag));
    size_t at = 0;
    for (const NamedChunk3ds& entry : database->nodes)
        if (entry.chunk && entry.chunk->id == tag && at < names.count)
            names.items[at++] = entry.name;
}

ChunkNode* CarryOverXData3ds(Database3ds* database, const char* name, uint32_t tag,
                             ChunkNode** chunk) {
    ChunkNode* found = database && name ? FindNodeByName3ds(database, name, tag) : nullptr;
    // Written even when nothing is found, so the caller's pointer becomes null and keeps no
    // earlier value.
    if (chunk) *chunk = found;
    return found;
}

}  // namespace QOR::Fbx
