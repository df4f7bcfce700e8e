// KFbxSurfacePhong: a material of the Phong model: the Lambert terms and the specular and
// reflection terms.
#pragma once

#include "fbx/geometry/KFbxSurfaceLambert.h"

namespace QOR::Fbx {

class KFbxSurfacePhong : public KFbxSurfaceLambert {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxSurfacePhong];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxSurfacePhong* Create(KFbxSdkManager* manager, const char* name);
    KFbxSurfacePhong(KFbxSdkManager* manager, const char* name)
        : KFbxSurfaceLambert(manager, name) {}

    // The Lambert's, then this class's; "ShadingModel" becomes "Phong" every time.
    bool CreateProperties(bool forceSet) override;

    KFbxProperty GetSpecularColor() const { return Specular; }
    KFbxProperty GetSpecularFactor() const { return SpecularFactor; }
    KFbxProperty GetShininessExponent() const { return Shininess; }
    KFbxProperty GetReflectionColor() const { return Reflection; }
    KFbxProperty GetReflectionFactor() const { return ReflectionFactor; }

    KFbxProperty Specular;
    KFbxProperty SpecularFactor;
    KFbxProperty Shininess;
    KFbxProperty Reflection;
    KFbxProperty ReflectionFactor;
};

}  // namespace QOR::Fbx
