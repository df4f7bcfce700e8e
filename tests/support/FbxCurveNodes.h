// FbxCurveNodes: building legacy curve node trees in tests: curves from (seconds, value) keys
// and compounds of X, Y, Z (and W) leaves.
#pragma once

#include <cmath>
#include <initializer_list>
#include <utility>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFCurveNode.h"
#include "fbx/core/KDataType.h"

namespace QOR::Test {

inline Fbx::KTime Sec(double seconds) {
    return Fbx::KTime(int64_t(std::llround(seconds * Fbx::KTime::ONE_SECOND)));
}

// A curve with keys of one interpolation (cubic auto by default) and a default value.
inline Fbx::KFCurve* MakeCurve(std::initializer_list<std::pair<double, float>> keys,
                               uint32_t interpolation = Fbx::KFCurveKeyAttribute::CUBIC,
                               float defaultValue = 0.0f) {
    using Attr = Fbx::KFCurveKeyAttribute;
    Fbx::KFCurve* curve = Fbx::KFCurve::Create();
    curve->SetValue(defaultValue);
    for (const auto& [t, v] : keys) {
        Fbx::KFCurveKeyInfo info;
        info.Set(Sec(t), v, interpolation, interpolation == Attr::CUBIC ? Attr::AUTO : 0, 0, 0, 0,
                 0.33333334f, 0.33333334f, 0, 0);
        curve->KeyAdd(info.mTime, info);
    }
    return curve;
}

inline Fbx::KFCurveNode* MakeLeaf(const char* name, Fbx::KFCurve* curve) {
    Fbx::KFCurveNode* leaf = Fbx::KFCurveNode::Create(name, Fbx::KDataType::Find("Number"));
    leaf->SetCurve(curve);
    return leaf;
}

// A compound of leaves "X", "Y", "Z" (and "W" for four curves) holding the curves given.
inline Fbx::KFCurveNode* MakeCompound(const char* name, const char* dataType, int layerType,
                                      std::initializer_list<Fbx::KFCurve*> curves,
                                      int layerId = 0) {
    static const char* const AXES[4] = {"X", "Y", "Z", "W"};
    Fbx::KFCurveNode* node = Fbx::KFCurveNode::Create(
        name, dataType ? Fbx::KDataType::Find(dataType) : nullptr, 0, layerId);
    int i = 0;
    for (Fbx::KFCurve* curve : curves) {
        Fbx::KFCurveNode* leaf = MakeLeaf(AXES[i++], curve);
        leaf->SetLayerID(layerId);
        node->Add(leaf);
    }
    node->SetLayerType(layerType);
    return node;
}

}  // namespace QOR::Test
