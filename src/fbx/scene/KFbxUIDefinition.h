// User-interface definitions, whose content is held in their properties: KFbxUIDefinition,
// and KFbxUIWidgetDefinition, the class of every widget kind ("KFbxUIWidgetAngle" ...
// "KFbxUIWidgetAlias"), each registered as a run-time class of its own.
#pragma once

#include "fbx/core/KFbxUIObject.h"

namespace QOR::Fbx {

class KFbxUIDefinition : public KFbxUIObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxUIDefinition];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxUIDefinition* Create(KFbxSdkManager* manager, const char* name);
    KFbxUIDefinition(KFbxSdkManager* manager, const char* name) : KFbxUIObject(manager, name) {}

    // Type 1 from this one, type 2 a new one under this name into which it is copied.
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
};

class KFbxUIWidgetDefinition : public KFbxUIObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxUIWidgetDefinition];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxUIWidgetDefinition* Create(KFbxSdkManager* manager, const char* name);
    KFbxUIWidgetDefinition(KFbxSdkManager* manager, const char* name)
        : KFbxUIObject(manager, name) {}

    // As KFbxUIDefinition's, keeping the widget kind (the run-time class).
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
};

}  // namespace QOR::Fbx
