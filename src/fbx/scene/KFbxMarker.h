// KFbxMarker: the node attribute of a motion-capture marker or an effector. Its type decides
// its type name and which of the dynamic properties exist: an optical marker has
// "Occlusion", an IK effector "IK Reach Translation" and "IK Reach Rotation".
#pragma once

#include "fbx/scene/KFbxNodeAttribute.h"

namespace QOR::Fbx {

class KFbxMarker : public KFbxNodeAttribute {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxMarker];
    KFbxClassId GetClassId() const override { return ClassId; }

    enum EType {
        eSTANDARD = 0,
        eOPTICAL = 1,
        eFK_EFFECTOR = 2,
        eIK_EFFECTOR = 3
    };
    // "Look" items.
    enum ELook {
        eCUBE = 0,
        eHARD_CROSS = 1,
        eLIGHT_CROSS = 2,
        eSPHERE = 3
    };

    static KFbxMarker* Create(KFbxSdkManager* manager, const char* name);
    KFbxMarker(KFbxSdkManager* manager, const char* name) : KFbxNodeAttribute(manager, name) {}

    // Type 1 copies the type; type 2 starts under the empty name and copies everything.
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    KFbxMarker* CloneMarker(KFbxObject* container, int cloneType) const;
    // Names, property values and the type (no dynamic property added or removed).
    KFbxObject& Copy(const KFbxObject& source) override;
    // Without a source, Reset (true): a new marker is red.
    bool ConstructFrom(const KFbxObject* source) override;
    bool CreateProperties(bool forceSet) override;
    KString GetTypeName() const override;
    KStringList GetTypeFlags() const override;
    EAttributeType GetAttributeType() const override { return eMARKER; }

    // Standard type; with resetProperties the look, size, colour, label and pivot defaults.
    // No dynamic property is removed.
    void Reset(bool resetProperties);
    int GetType() const { return mType; }
    // Removes the dynamic properties of the old type and adds those of the new one.
    void SetType(int type);
    // The reach values of an IK effector; 0 for any other type.
    double GetIKReachTranslation() const;
    double GetIKReachRotation() const;
    void SetIKReachTranslation(double value);
    void SetIKReachRotation(double value);

    KFbxProperty Look;
    KFbxProperty Size;
    KFbxProperty ShowLabel;
    KFbxProperty IKPivot;

private:
    double GetReach(const char* name) const;
    void SetReach(const char* name, double value);

    int mType = eSTANDARD;
};

}  // namespace QOR::Fbx
