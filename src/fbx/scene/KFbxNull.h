// KFbxNull: the node attribute of a node that is only a transform, drawn as a cross ("Look")
// of a given "Size".
#pragma once

#include "fbx/scene/KFbxNodeAttribute.h"

namespace QOR::Fbx {

class KFbxNull : public KFbxNodeAttribute {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxNull];
    KFbxClassId GetClassId() const override { return ClassId; }

    // "Look" items.
    enum ELook {
        eNONE = 0,
        eCROSS = 1
    };

    static KFbxNull* Create(KFbxSdkManager* manager, const char* name);
    KFbxNull(KFbxSdkManager* manager, const char* name) : KFbxNodeAttribute(manager, name) {}

    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    KFbxNull* CloneNull(KFbxObject* container, int cloneType) const;
    // From another null: size and look back to their defaults, then everything copied.
    KFbxObject& Copy(const KFbxObject& source) override;
    // Without a source, size 100 and the cross.
    bool ConstructFrom(const KFbxObject* source) override;
    bool CreateProperties(bool forceSet) override;
    KString GetTypeName() const override { return KString("Null"); }
    KStringList GetTypeFlags() const override;
    EAttributeType GetAttributeType() const override { return eNULL; }

    KFbxProperty Size;
    KFbxProperty Look;

private:
    void SetDefaults();
};

}  // namespace QOR::Fbx
