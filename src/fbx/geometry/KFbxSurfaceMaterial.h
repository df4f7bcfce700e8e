// KFbxSurfaceMaterial: how a surface reflects light, the base of the material classes: a
// shading-model name and whether the material has several layers. Materials are connected to
// the nodes that use them and referenced by the material elements of geometry layers;
// textures are connected to their properties. KFbxSurfaceLambert and KFbxSurfacePhong add
// the terms of their models; readers make a Phong material for "Phong" and "Blinn", a Lambert
// one for "Lambert" and a plain one otherwise.
#pragma once

#include "fbx/core/KFbxObject.h"

namespace QOR::Fbx {

class KFbxSurfaceMaterial : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxSurfaceMaterial];
    KFbxClassId GetClassId() const override { return ClassId; }

    // The property names of the material classes, and the default shading model.
    static constexpr const char* sShadingModel = "ShadingModel";
    static constexpr const char* sMultiLayer = "MultiLayer";
    static constexpr const char* sEmissive = "EmissiveColor";
    static constexpr const char* sEmissiveFactor = "EmissiveFactor";
    static constexpr const char* sAmbient = "AmbientColor";
    static constexpr const char* sAmbientFactor = "AmbientFactor";
    static constexpr const char* sDiffuse = "DiffuseColor";
    static constexpr const char* sDiffuseFactor = "DiffuseFactor";
    static constexpr const char* sSpecular = "SpecularColor";
    static constexpr const char* sSpecularFactor = "SpecularFactor";
    static constexpr const char* sShininess = "ShininessExponent";
    static constexpr const char* sBump = "Bump";
    static constexpr const char* sNormalMap = "NormalMap";
    static constexpr const char* sBumpFactor = "BumpFactor";
    static constexpr const char* sTransparentColor = "TransparentColor";
    static constexpr const char* sTransparencyFactor = "TransparencyFactor";
    static constexpr const char* sReflection = "ReflectionColor";
    static constexpr const char* sReflectionFactor = "ReflectionFactor";
    static constexpr const char* sDisplacementColor = "DisplacementColor";
    static constexpr const char* sDisplacementFactor = "DisplacementFactor";
    static constexpr const char* sShadingModelDefault = "Unknown";

    static KFbxSurfaceMaterial* Create(KFbxSdkManager* manager, const char* name);
    KFbxSurfaceMaterial(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}

    // Type 1 makes a material of the class from this one, type 2 one into which this one is
    // copied.
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    KFbxSurfaceMaterial* CloneSurfaceMaterial(KFbxObject* container, int cloneType) const;
    bool CreateProperties(bool forceSet) override;
    KString GetTypeName() const override { return KString(""); }

    KFbxProperty GetShadingModel() const { return ShadingModel; }
    KFbxProperty GetMultiLayer() const { return MultiLayer; }

    KFbxProperty ShadingModel;
    KFbxProperty MultiLayer;
};

}  // namespace QOR::Fbx
