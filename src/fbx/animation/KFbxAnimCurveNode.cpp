#include "fbx/animation/KFbxAnimCurveNode.h"

#include <vector>

#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/core/KFbxValueCode.h"

namespace QOR::Fbx {

KFbxProperty KFbxAnimCurveNode::GetChannel(int channel) const {
    if (channel < 0) return KFbxProperty();
    KFbxProperty child = FindProperty("d").GetChild();
    for (int i = 0; i < channel && child.IsValid(); ++i) child = child.GetSibling();
    return child;
}

double KFbxAnimCurveNode::GetChannelValue(int channel, double defaultValue) const {
    const KFbxProperty property = GetChannel(channel);
    double value = defaultValue;
    if (!property.IsValid() || !property.Get(&value, eFbxNumber)) return defaultValue;
    return value;
}

void KFbxAnimCurveNode::SetChannelValue(int channel, double value) {
    KFbxProperty property = GetChannel(channel);
    if (property.IsValid()) property.Set(&value, eFbxNumber);
}

bool KFbxAnimCurveNode::ConnectToChannel(KFbxAnimCurve* curve, int channel, bool asFirst) {
    KFbxProperty property = GetChannel(channel);
    if (!property.IsValid() || !curve) return false;
    if (!asFirst) return property.ConnectSrcObject(curve);
    std::vector<KFbxObject*> earlier;
    while (property.GetSrcObjectCountAny() > 0) {
        KFbxObject* source = property.GetSrcObjectAny(0);
        if (!property.DisconnectSrcObject(source)) break;
        earlier.push_back(source);
    }
    const bool connected = property.ConnectSrcObject(curve);
    for (KFbxObject* source : earlier) property.ConnectSrcObject(source);
    return connected;
}

bool KFbxAnimCurveNode::DisconnectFromChannel(KFbxAnimCurve* curve, int channel) {
    if (channel < 0 || channel >= GetChannelsCount() || !curve) return false;
    return GetChannel(channel).DisconnectSrcObject(curve);
}

}  // namespace QOR::Fbx
