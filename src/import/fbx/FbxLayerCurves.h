// FbxLayerCurves: the curves of one animation layer as the scene conversion reads them, each
// found once per take. The key spans of the nodes, the curves whose keys are sampled and the
// direct computation of a node's transformation all ask for the channels of the same curve
// nodes and for the curve node of the same transform properties; walking a curve node's
// channel properties and a property's connections for each question costs more than the
// keys it finds in a small scene.
//
// The answers hold while the toolkit scene is not changed, as it is not while a take is
// converted; Clear forgets them, and asking for another layer's curve node clears them too.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "fbx/core/KFbxProperty.h"
#include "fbx/core/KTime.h"
#include "import/fbx/PointerTable.h"

namespace QOR {

namespace Fbx {
class KFbxAnimCurve;
class KFbxAnimCurveNode;
class KFbxAnimLayer;
}  // namespace Fbx

class FbxLayerCurves {
public:
    // A channel of a curve node: its property, the place of its name among "X", "Y" and "Z"
    // (-1 for another name) and its first curve (null where it has none).
    struct Channel {
        Fbx::KFbxProperty Property;
        int Axis = -1;
        Fbx::KFbxAnimCurve* Curve = nullptr;
    };

    // Every channel of the curve node, in the node's order; valid until the next call.
    std::span<const Channel> ChannelsOf(Fbx::KFbxAnimCurveNode* curveNode);
    // The property's curve node on the layer as the evaluator takes it: the first of the
    // property's sources that the layer holds; null when none does. The property is known by
    // its address, which must stay the same property's (a node's own transform properties).
    Fbx::KFbxAnimCurveNode* CurveNodeOf(Fbx::KFbxProperty& property, Fbx::KFbxAnimLayer* layer);
    // KFbxAnimCurveNode::GetAnimationInterval from the channels found once: widens start and
    // stop to the keys of the node's curves; false when none has keys.
    bool GetAnimationInterval(Fbx::KFbxAnimCurveNode* curveNode, Fbx::KTime& start,
                              Fbx::KTime& stop);
    void Clear();
    // Room for the channels of the layer's curve nodes (mostly three each) and for the
    // properties they drive.
    void Reserve(size_t curveNodes);

private:
    // The channels of every curve node asked for, one node's after another: each node's
    // first place there and count.
    std::vector<Channel> m_channels;
    PointerTable<Fbx::KFbxAnimCurveNode, std::pair<uint32_t, uint32_t>> m_nodes;
    const Fbx::KFbxAnimLayer* m_layer = nullptr;
    PointerTable<Fbx::KFbxProperty, Fbx::KFbxAnimCurveNode*> m_curveNodes;
};

}  // namespace QOR
