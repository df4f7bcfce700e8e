// Operations over a node's two pivot sets that writers use around a pivot conversion.
#pragma once

namespace QOR::Fbx {

class KFbxNode;

// Every value of one set into the other (not the state): after converting the animation into
// the destination set, the source set taking the destination's values keeps the motion.
void CopyPivotSet(KFbxNode& node, int from, int to);

}  // namespace QOR::Fbx
