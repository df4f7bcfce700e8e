// The layer elements and "Layer" fields of a geometry block, as FBX 6 and FBX 7 files write
// them (values one by one or as arrays).
#pragma once

namespace QOR::Fbx {

class KFbx;
class KFbxLayerContainer;

// What FBX 6 files do differently: a texture element's alpha defaults to 0 and is kept within
// 0 to 1, its ids are read only for an indexed reference, and an element without ids takes no
// place in its kind's list.
struct KFbxLayerReadRules {
    bool mFbx6 = false;
};

// Every layer-element field of the current block into elements of the container, then the
// "Layer" fields into its layers.
void KFbxReadLayers(KFbx& fbx, KFbxLayerContainer& container, const KFbxLayerReadRules& rules);

}  // namespace QOR::Fbx
