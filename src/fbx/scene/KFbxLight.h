// KFbxLight: the node attribute of a light source: its kind (point, infinite or spot), colour
// and intensity, the spot's hot spot and cone, decay, near and far attenuation, shadows and
// display switches, all held in properties of fixed names.
#pragma once

#include "fbx/scene/KFbxNodeAttribute.h"

namespace QOR::Fbx {

class KFbxLight : public KFbxNodeAttribute {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxLight];
    KFbxClassId GetClassId() const override { return ClassId; }

    // "LightType" items.
    enum ELightType {
        ePOINT = 0,
        eDIRECTIONAL = 1,
        eSPOT = 2
    };
    // "DecayType" items.
    enum EDecayType {
        eNONE = 0,
        eLINEAR = 1,
        eQUADRATIC = 2,
        eCUBIC = 3
    };

    static KFbxLight* Create(KFbxSdkManager* manager, const char* name);
    KFbxLight(KFbxSdkManager* manager, const char* name) : KFbxNodeAttribute(manager, name) {}

    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    KFbxLight* CloneLight(KFbxObject* container, int cloneType) const;
    // The node attribute's "Color" first, then the light's (the same property: the light's
    // default and flags apply only when the class defaults are built).
    bool CreateProperties(bool forceSet) override;
    KString GetTypeName() const override { return KString("Light"); }
    KStringList GetTypeFlags() const override;
    EAttributeType GetAttributeType() const override { return eLIGHT; }
    // Writes every default of the table again, in table order.
    virtual void ResetProperties();

    KFbxProperty LightType;
    KFbxProperty CastLight;
    KFbxProperty DrawVolumetricLight;
    KFbxProperty DrawGroundProjection;
    KFbxProperty DrawFrontFacingVolumetricLight;
    KFbxProperty Color;
    KFbxProperty Intensity;
    KFbxProperty HotSpot;
    KFbxProperty ConeAngle;
    KFbxProperty Fog;
    KFbxProperty DecayType;
    KFbxProperty DecayStart;
    KFbxProperty FileName;
    KFbxProperty EnableNearAttenuation;
    KFbxProperty NearAttenuationStart;
    KFbxProperty NearAttenuationEnd;
    KFbxProperty EnableFarAttenuation;
    KFbxProperty FarAttenuationStart;
    KFbxProperty FarAttenuationEnd;
    KFbxProperty CastShadows;
    KFbxProperty ShadowColor;
};

}  // namespace QOR::Fbx
