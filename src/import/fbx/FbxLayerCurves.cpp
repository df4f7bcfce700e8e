/*
 * Answers questions about a layer's curves from two tables that are filled on first request.
 * Channels of all curve nodes share one vector, and a node's table entry holds its first index and
 * count there, which stay right when the vector moves as it grows. The key span of a node is
 * computed from these same channels unless the node has sources of its own.
 */
#include "import/fbx/FbxLayerCurves.h"

#include <cstring>

#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/core/KFbxConnectedObjects.h"
#include "fbx/core/KFbxConnectionPoint.h"

namespace QOR {

using namespace Fbx;

std::span<const FbxLayerCurves::Channel> FbxLayerCurves::ChannelsOf(KFbxAnimCurveNode* curveNode) {
    // The count starts at 0 and is set after the walk: if the first node adds three channels its
    // entry is (0, 3), and the next node starts at 3.
    const auto [found, added] = m_nodes.TryEmplace(curveNode, uint32_t(m_channels.size()), 0);
    auto& [first, count] = *found;
    if (added) {
        static const char* const AXES[3] = {"X", "Y", "Z"};
        for (KFbxProperty channel = curveNode->GetChannelsProperty().GetChild(); channel.IsValid();
             channel = channel.GetSibling()) {
            Channel& entry = m_channels.emplace_back();
            entry.Property = channel;
            entry.Curve = KFbxAnimCurveNode::GetChannelCurve(channel);
            const char* name = channel.GetNameRaw();
            for (int axis = 0; axis < 3 && name && entry.Axis < 0; ++axis)
                if (std::strcmp(name, AXES[axis]) == 0) entry.Axis = axis;
        }
        count = uint32_t(m_channels.size()) - first;
    }
    return std::span<const Channel>(m_channels.data() + first, count);
}

KFbxAnimCurveNode* FbxLayerCurves::CurveNodeOf(KFbxProperty& property, KFbxAnimLayer* layer) {
    // The table is keyed by property alone, so answers for another layer would be mistaken for
    // this one's. Channels do not depend on the layer and stay.
    if (layer != m_layer) {
        m_curveNodes.Clear();
        m_layer = layer;
    }
    // Null is stored before the search, so a property without a curve node is also remembered and
    // not searched again.
    const auto [found, added] = m_curveNodes.TryEmplace(&property, nullptr);
    if (!added || !property.IsValid()) return *found;
    for (int i = 0;; ++i) {
        KFbxObject* node = KFbxGetConnectedObject(property, KFbxAnimCurveNode::ClassId, i, true);
        if (!node) break;
        if (layer->IsMember(node)) {
            *found = static_cast<KFbxAnimCurveNode*>(node);
            break;
        }
    }
    return *found;
}

bool FbxLayerCurves::GetAnimationInterval(KFbxAnimCurveNode* curveNode, KTime& start, KTime& stop) {
    // A node with sources may have sub-nodes, whose keys count too: the toolkit walks them.
    const KFbxConnectionPoint* point = curveNode->RootProperty.GetConnectionPoint();
    if (point && point->GetSrcCount() != 0) return curveNode->GetAnimationInterval(start, stop);
    bool found = false;
    for (const Channel& channel : ChannelsOf(curveNode)) {
        KTime first(KTime::INFINITE), last(KTime::MINUS_INFINITE);
        if (!channel.Curve || !channel.Curve->GetTimeInterval(first, last)) continue;
        // The caller's values take part: with start at 0 and keys from 1 to 2, start stays 0.
        if (first.Get() < start.Get()) start = first;
        if (last.Get() > stop.Get()) stop = last;
        found = true;
    }
    return found;
}

void FbxLayerCurves::Clear() {
    m_channels.clear();
    // Cleared along with the channels, since its entries are indices into them.
    m_nodes.Clear();
    m_curveNodes.Clear();
    m_layer = nullptr;
}

void FbxLayerCurves::Reserve(size_t curveNodes) {
    if (curveNodes == 0) return;
    m_channels.reserve(3 * curveNodes);
    m_nodes.Reserve(curveNodes);
    m_curveNodes.Reserve(curveNodes);
}

}  // namespace QOR
