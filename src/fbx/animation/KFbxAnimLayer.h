// KFbxAnimLayer: a collection of animation curve nodes with the settings that tell how its
// values combine with the layers beneath it: "Weight" (a percentage), "Mute", "Solo",
// "Lock", "Color", "BlendMode" (0 additive, 1 override, 2 override with pass-through),
// "RotationAccumulationMode" (0 by layer, 1 by channel), "ScaleAccumulationMode" (0 multiply,
// 1 additive) and "BlendModeBypass" (bit n: properties of data-type code n always override).
#pragma once

#include "fbx/scene/KFbxCollection.h"

namespace QOR::Fbx {

class KFbxAnimCurveNode;

class KFbxAnimLayer : public KFbxCollection {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxAnimLayer];
    KFbxClassId GetClassId() const override { return ClassId; }

    KFbxAnimLayer(KFbxSdkManager* manager, const char* name) : KFbxCollection(manager, name) {}

    static KFbxAnimLayer* Create(KFbxSdkManager* manager, const char* name);
    static KFbxAnimLayer* CreateInContainer(KFbxObject* container, const char* name);
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    KFbxAnimLayer* CloneLayer(KFbxObject* container, int cloneType) const;

    // When the property is valid and animatable and the layer belongs to a scene: a curve
    // node typed after the property, connected as a source of the layer and of the property,
    // and the property marked animated; NULL otherwise.
    virtual KFbxAnimCurveNode* CreateCurveNode(KFbxProperty& property);
    // What KFbxAnimLayer::CreateCurveNode makes, with the node's channels (and their numbers)
    // as KFbxAnimCurveNode::CreateTypedCurveNode hands them back (made: room for
    // KFbxAnimCurveNode::MAX_CHANNELS).
    KFbxAnimCurveNode* CreateCurveNodeWithChannels(KFbxProperty& property, KFbxProperty* made,
                                                   int* madeCount, double* madeValues = nullptr);
    // False for codes outside 1 to 23; else bit typeCode of "BlendModeBypass".
    bool GetBlendModeBypass(int typeCode) const;
    void SetBlendModeBypass(int typeCode, bool on);

    bool CreateProperties(bool forceSet) override;

    KFbxProperty Weight;
    KFbxProperty Mute;
    KFbxProperty Solo;
    KFbxProperty Lock;
    KFbxProperty Color;
    KFbxProperty BlendMode;
    KFbxProperty RotationAccumulationMode;
    KFbxProperty ScaleAccumulationMode;
    KFbxProperty BlendModeBypass;
};

}  // namespace QOR::Fbx
