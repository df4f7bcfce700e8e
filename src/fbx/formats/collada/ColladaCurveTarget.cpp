/*
 * Resolves an animation target to its property, then to the curve of its channel on a layer,
 * creating the curve when the node lacks one.
 */
#include "fbx/formats/collada/ColladaCurveTarget.h"

#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/core/KFbxObject.h"

namespace QOR::Fbx {

KFbxProperty ColladaCurveTarget::FindProperty() const {
    if (!mObject || mPropertyName.IsEmpty()) return KFbxProperty();
    return mObject->FindProperty(mPropertyName.GetBuffer());
}

KFbxAnimCurve* ColladaCurveTarget::GetCurve(KFbxAnimLayer* layer) const {
    KFbxProperty property = FindProperty();
    if (!layer || !property.IsValid()) return nullptr;
    KFbxAnimCurveNode* node = property.GetCurveNode(layer, true);
    if (!node) return nullptr;
    // A single value's -1 maps to channel 0, the slot X or red uses.
    const int channel = mChannel < 0 ? 0 : mChannel;
    if (KFbxAnimCurve* curve = node->GetCurve(channel, 0, nullptr)) return curve;
    return node->CreateCurve(node->GetName(), channel);
}

}  // namespace QOR::Fbx
