// Selection nodes, characters and constraint offsets as FBX 6 and FBX 7 files write them,
// shared by both readers (each reads the object's property block itself).
#pragma once

namespace QOR::Fbx {

class KFbx;
class KFbxCharacter;
class KFbxConstraint;
class KFbxSelectionNode;

// "IsTheNodeInSet" and the vertex, edge and polygon index lists.
void KFbxReadSelectionNodeContent(KFbx& fbx, KFbxSelectionNode& node);
// The character flags, its single links ("REFERENCE" ...) and its groups ("SPINE" ...) with
// their "LINK" blocks (offsets, template names, rotation spaces).
void KFbxReadCharacterContent(KFbx& fbx, KFbxCharacter& character);
// A parent-child constraint of "Version" 101: its first ".Offset R" property (and the matching
// ".Offset T") from "Offset".
void KFbxReadConstraintOffsets(KFbx& fbx, KFbxConstraint& constraint);

}  // namespace QOR::Fbx
