// Building and finding keyframer node chunks: the small operations through which keyframer
// motions are put into a database (every new chunk is inserted by sibling rank) and through
// which nodes are found by name and kind. Nodes carry their parent by name in memory (a
// PARENT_NAME chunk under NODE_HDR) until the database is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fbx/formats/3ds/ChunkNode.h"
#include "fbx/formats/3ds/Database3ds.h"
#include "fbx/formats/3ds/TextList3ds.h"

namespace QOR::Fbx {

// The KFDATA among the top chunk's children, made when there is none.
ChunkNode* FindOrAddKfData3ds(ChunkNode* top);
ChunkNode* AddChildOfId3ds(uint32_t id, ChunkNode* parent);
// A NODE_ID child holding -1; the node is numbered when the database is written.
ChunkNode* AddNodeIdChunk3ds(ChunkNode* node);
// A NODE_HDR child with the name, the two flag words and parent -1, and under it a
// PARENT_NAME of the parent text when one is given.
ChunkNode* AddNodeHeader3ds(const std::string& name, uint16_t flags1, uint16_t flags2,
                            const std::string& parent, ChunkNode* node);
ChunkNode* AddParentName3ds(ChunkNode* chunk, const std::string& text);
// The text of the first PARENT_NAME in the chunk's subtree, cut to the capacity (characters).
std::string GetParentName3ds(ChunkNode* chunk, size_t capacity);
// Track chunks with copies of the track's keys and values (and morph names); the position and
// colour tracks are added only when they hold keys, the roll track always.
ChunkNode* AddTrack3ds(uint32_t id, const TrackData3ds& track, ChunkNode* node);
ChunkNode* AddPositionTrack3ds(const TrackData3ds& track, ChunkNode* node);
ChunkNode* AddColorTrack3ds(const TrackData3ds& track, ChunkNode* node);
ChunkNode* AddRollTrack3ds(const TrackData3ds& track, ChunkNode* node);
// A camera target (TARGET_NODE_TAG) or spotlight target (L_TARGET_NODE_TAG) node under KFDATA
// with its NODE_ID, NODE_HDR and position track.
ChunkNode* AddTargetNode3ds(const std::string& parent, const TrackData3ds& track,
                            const std::string& name, uint16_t flags1, uint16_t flags2,
                            bool cameraTarget, ChunkNode* keyframer);
// The first node chunk of the tag in KFDATA whose NODE_HDR holds exactly the name.
ChunkNode* FindNodeChunk3ds(Database3ds* database, const std::string& name, uint32_t tag);
size_t CountNodesOfTag3ds(Database3ds* database, uint32_t tag);
// The names of the database's nodes of the tag, in keyframer order.
void ListNodeNames3ds(Database3ds* database, uint32_t tag, TextList3ds& names);
// The database's node of that name and tag (the node list brought up to date), into chunk
// when given; NULL when there is none. A node put anew does not take over the extra data of
// an earlier node of its name: nothing is copied.
ChunkNode* CarryOverXData3ds(Database3ds* database, const char* name, uint32_t tag,
                             ChunkNode** chunk = nullptr);

}  // namespace QOR::Fbx
