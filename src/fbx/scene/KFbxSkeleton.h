// KFbxSkeleton: the node attribute of a bone: a root, a limb or a limb node. The type decides
// the type name and type flags, and whether the node attribute's "Color" (the limb node
// colour) is written to files: only limbs and limb nodes keep it.
#pragma once

#include "fbx/core/KFbxColor.h"
#include "fbx/scene/KFbxNodeAttribute.h"

namespace QOR::Fbx {

class KFbxSkeleton : public KFbxNodeAttribute {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxSkeleton];
    KFbxClassId GetClassId() const override { return ClassId; }

    enum ESkeletonType {
        eROOT = 0,
        eLIMB = 1,
        eLIMB_NODE = 2,
        eEFFECTOR = 3
    };

    static KFbxSkeleton* Create(KFbxSdkManager* manager, const char* name);
    KFbxSkeleton(KFbxSdkManager* manager, const char* name) : KFbxNodeAttribute(manager, name) {}

    // Type 1 copies the type and the four markers; type 2 copies everything. Both start
    // under the empty name.
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    KFbxSkeleton* CloneSkeleton(KFbxObject* container, int cloneType) const;
    KFbxObject& Copy(const KFbxObject& source) override;
    // Without a source, Reset (true).
    bool ConstructFrom(const KFbxObject* source) override;
    bool CreateProperties(bool forceSet) override;
    // "Root" for roots and effectors, "Limb", "LimbNode"; "" for any other type.
    KString GetTypeName() const override;
    KStringList GetTypeFlags() const override;
    EAttributeType GetAttributeType() const override { return eSKELETON; }

    // Root type; with resetProperties the colour, size and limb length defaults too. The
    // markers are cleared.
    void Reset(bool resetProperties);
    void SetSkeletonType(int type);
    int GetSkeletonType() const { return mSkeletonType; }
    // Limbs and limb nodes only (false otherwise).
    bool SetLimbNodeColor(const KFbxColor& color);
    // "Color" with alpha 1.
    KFbxColor GetLimbNodeColor() const;

    KFbxProperty Size;
    KFbxProperty LimbLength;

private:
    // "Color" is not written to files unless the skeleton is a limb or a limb node.
    void UpdateColorFlag();

    int mSkeletonType = eROOT;
    bool mMarkerA = false;
    bool mMarkerB = false;
    bool mLimbNodeColorSet = false;
    bool mTypeSet = false;
};

}  // namespace QOR::Fbx
