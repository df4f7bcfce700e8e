// Selection nodes, characters and constraint offsets as FBX 6 and FBX 7 files write them,
// shared by both readers and both writers (each reads and writes the object's property block
// itself).
#pragma once

#include <functional>

namespace QOR::Fbx {

class KFbx;
class KFbxCharacter;
struct KFbxCharacterLink;
class KFbxConstraint;
class KFbxNode;
class KFbxSelectionNode;
class KFbxSelectionSet;

// Whether the file holds the node, so that a character link to it is written.
using KFbxLinkNodeTest = std::function<bool(const KFbxNode*)>;

// "IsTheNodeInSet" and the vertex, edge and polygon index lists.
void KFbxReadSelectionNodeContent(KFbx& fbx, KFbxSelectionNode& node);
// The character flags, its single links ("REFERENCE" ...) and its groups ("SPINE" ...) with
// their "LINK" blocks (offsets, template names, rotation spaces).
void KFbxReadCharacterContent(KFbx& fbx, KFbxCharacter& character);
// A parent-child constraint of "Version" 101: its first ".Offset R" property (and the matching
// ".Offset T") from "Offset".
void KFbxReadConstraintOffsets(KFbx& fbx, KFbxConstraint& constraint);

// "Node" (the selected object's model name, or the selection node's own without one),
// "IsTheNodeInSet" and the index lists that are not empty.
void KFbxWriteSelectionNodeContent(KFbx& fbx, const KFbxSelectionNode& node);
// "NbMembers" and one "Member" per selection node, then per directly selected object.
void KFbxWriteSelectionSetMembers(KFbx& fbx, const KFbxSelectionSet& set);
// The flags, the single links ("REFERENCE" ...) each in a block, and the groups ("BASE" ...)
// with a "LINK" block per element whose link is written.
void KFbxWriteCharacterContent(KFbx& fbx, KFbxCharacter& character,
                               const KFbxLinkNodeTest& written);
// One link's block: the template name, the offsets (refreshed from the link's properties) and
// the rotation space. A link is written when its node is, or when it names a template. With
// a link name, a "LINK" field of that name holds the block, and nothing is written for a link
// that is not written; without, the block is written in the open field, empty for such a
// link. True when the link was written.
bool KFbxWriteCharacterLink(KFbx& fbx, KFbxCharacter& character, int id, const char* linkName,
                            const KFbxLinkNodeTest& written);
// The "LINK" blocks of the group's elements, in the group's order.
void KFbxWriteCharacterGroup(KFbx& fbx, KFbxCharacter& character, int group,
                             const KFbxLinkNodeTest& written);
// "ROTATIONSPACE" with its pre- and post-rotation, axis length, order, enable flags and limits.
void KFbxWriteCharacterLinkLimits(KFbx& fbx, const KFbxCharacterLink& link);

}  // namespace QOR::Fbx
