// KFbxSurfaceLambert: a material of the Lambert (diffuse) model: emissive, ambient and
// diffuse colours with their factors, bump and normal map, transparency and displacement.
#pragma once

#include "fbx/geometry/KFbxSurfaceMaterial.h"

namespace QOR::Fbx {

// Extends the base material by thirteen public property members, which CreateProperties ties to
// their FBX names, types and defaults through a row table that the Lambert and Phong classes'
// common source file keeps. The getters hand out these members under the longer FBX-style names,
// so GetEmissiveColor returns Emissive. KFbxSurfacePhong derives from this class and runs its
// CreateProperties first, so a change to the set-up here reaches Phong materials too.
class KFbxSurfaceLambert : public KFbxSurfaceMaterial {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxSurfaceLambert];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxSurfaceLambert* Create(KFbxSdkManager* manager, const char* name);
    KFbxSurfaceLambert(KFbxSdkManager* manager, const char* name)
        : KFbxSurfaceMaterial(manager, name) {}

    // The base's, then this class's, and "ShadingModel" "Lambert" as a default.
    bool CreateProperties(bool forceSet) override;

    KFbxProperty GetEmissiveColor() const { return Emissive; }
    KFbxProperty GetEmissiveFactor() const { return EmissiveFactor; }
    KFbxProperty GetAmbientColor() const { return Ambient; }
    KFbxProperty GetAmbientFactor() const { return AmbientFactor; }
    KFbxProperty GetDiffuseColor() const { return Diffuse; }
    KFbxProperty GetDiffuseFactor() const { return DiffuseFactor; }
    KFbxProperty GetBump() const { return Bump; }
    KFbxProperty GetNormalMap() const { return NormalMap; }
    KFbxProperty GetBumpFactor() const { return BumpFactor; }
    KFbxProperty GetTransparentColor() const { return TransparentColor; }
    KFbxProperty GetTransparencyFactor() const { return TransparencyFactor; }
    KFbxProperty GetDisplacementColor() const { return DisplacementColor; }
    KFbxProperty GetDisplacementFactor() const { return DisplacementFactor; }

    // A property added here also needs a row in LAMBERT_PROPERTIES, since that table is what pairs
    // a member with its name, type and default. CreateProperties does not touch a member without a
    // row.
    KFbxProperty Emissive;
    KFbxProperty EmissiveFactor;
    KFbxProperty Ambient;
    KFbxProperty AmbientFactor;
    KFbxProperty Diffuse;
    KFbxProperty DiffuseFactor;
    KFbxProperty Bump;
    KFbxProperty NormalMap;
    KFbxProperty BumpFactor;
    KFbxProperty TransparentColor;
    KFbxProperty TransparencyFactor;
    KFbxProperty DisplacementColor;
    KFbxProperty DisplacementFactor;
};

}  // namespace QOR::Fbx
