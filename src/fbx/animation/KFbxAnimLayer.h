// KFbxAnimLayer: a collection of animation curve nodes with the settings that tell how its
// values combine with the layers beneath it; the layers of an animation stack are its
// sources. This is the interface through which properties reach layers: membership of a
// curve node (the collection's) and the creation of a property's curve node; the class itself
// comes with the animation stacks and layers.
#pragma once

#include "fbx/scene/KFbxCollection.h"

namespace QOR::Fbx {

class KFbxAnimCurveNode;

class KFbxAnimLayer : public KFbxCollection {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxAnimLayer];
    KFbxClassId GetClassId() const override { return ClassId; }

    KFbxAnimLayer(KFbxSdkManager* manager, const char* name) : KFbxCollection(manager, name) {}

    // When the property is valid and animatable and the layer belongs to a scene: a curve
    // node typed after the property, connected as a source of the layer and of the property,
    // and the property marked animated; NULL otherwise.
    virtual KFbxAnimCurveNode* CreateCurveNode(KFbxProperty& property) = 0;
};

}  // namespace QOR::Fbx
