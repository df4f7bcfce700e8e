// KFbxOpticalReference: the node attribute of the reference of an optical marker set. It has
// only the node attribute's "Color".
#pragma once

#include "fbx/scene/KFbxNodeAttribute.h"

namespace QOR::Fbx {

class KFbxOpticalReference : public KFbxNodeAttribute {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxOpticalReference];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxOpticalReference* Create(KFbxSdkManager* manager, const char* name);
    KFbxOpticalReference(KFbxSdkManager* manager, const char* name)
        : KFbxNodeAttribute(manager, name) {}

    // Type 2 starts under the empty name, which the copy replaces.
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    KFbxOpticalReference* CloneOpticalReference(KFbxObject* container, int cloneType) const;
    KString GetTypeName() const override { return KString("Optical"); }
    KStringList GetTypeFlags() const override;
    EAttributeType GetAttributeType() const override { return eOPTICAL_REFERENCE; }
};

}  // namespace QOR::Fbx
