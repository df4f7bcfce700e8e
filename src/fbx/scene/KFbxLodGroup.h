// KFbxLodGroup: the node attribute of a level-of-detail group: the distance range it works in
// and the compounds that hold its thresholds and display levels.
#pragma once

#include "fbx/scene/KFbxNodeAttribute.h"

namespace QOR::Fbx {

class KFbxLodGroup : public KFbxNodeAttribute {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxLodGroup];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxLodGroup* Create(KFbxSdkManager* manager, const char* name);
    KFbxLodGroup(KFbxSdkManager* manager, const char* name) : KFbxNodeAttribute(manager, name) {}

    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    KFbxLodGroup* CloneLodGroup(KFbxObject* container, int cloneType) const;
    bool CreateProperties(bool forceSet) override;
    KString GetTypeName() const override { return KString("LodGroup"); }
    KStringList GetTypeFlags() const override;
    EAttributeType GetAttributeType() const override { return eLODGROUP; }

    KFbxProperty MinMaxDistance;
    KFbxProperty MinDistance;
    KFbxProperty MaxDistance;
    KFbxProperty WorldSpace;
    KFbxProperty Thresholds;
    KFbxProperty DisplayLevels;
};

}  // namespace QOR::Fbx
