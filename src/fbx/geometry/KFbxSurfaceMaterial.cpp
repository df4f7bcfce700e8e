/*
 * Sets up the properties of the plain, Lambert and Phong materials from three row tables, one per
 * class. CreateProperties climbs to the base class first and then applies its own table, so a
 * Phong material goes through the KFbxObject, material, Lambert and Phong steps in that order. The
 * shading-model name is written after the tables, because the property it goes into belongs to the
 * base material's table. Creation and cloning are handed to shared templates.
 */
#include "fbx/geometry/KFbxSurfaceMaterial.h"

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/scene/KFbxObjectCreation.h"
#include "fbx/scene/KFbxPropertyRow.h"

namespace QOR::Fbx {

namespace {

using M = KFbxSurfaceMaterial;
// A row holds the member to bind, its property name, its data type and its default value, in that
// order.
const KFbxPropertyRow<M> MATERIAL_PROPERTIES[] = {
    {&M::ShadingModel, M::sShadingModel, &DTString, DefaultString(M::sShadingModelDefault)},
    {&M::MultiLayer, M::sMultiLayer, &DTBool, DefaultBool(false)},
};

using L = KFbxSurfaceLambert;
// The transparency factor starts at 0.0 while the other factors here start at 1.0, so by default
// the transparent colour is weighted by nothing.
const KFbxPropertyRow<L> LAMBERT_PROPERTIES[] = {
    {&L::Emissive, M::sEmissive, &DTColor, DefaultDouble3(0, 0, 0)},
    {&L::EmissiveFactor, M::sEmissiveFactor, &DTNumber, DefaultNumber(1.0)},
    {&L::Ambient, M::sAmbient, &DTColor, DefaultDouble3(0.2, 0.2, 0.2)},
    {&L::AmbientFactor, M::sAmbientFactor, &DTNumber, DefaultNumber(1.0)},
    {&L::Diffuse, M::sDiffuse, &DTColor, DefaultDouble3(0.8, 0.8, 0.8)},
    {&L::DiffuseFactor, M::sDiffuseFactor, &DTNumber, DefaultNumber(1.0)},
    {&L::Bump, M::sBump, &DTVector, DefaultDouble3(0, 0, 0)},
    {&L::NormalMap, M::sNormalMap, &DTVector, DefaultDouble3(0, 0, 0)},
    {&L::BumpFactor, M::sBumpFactor, &DTNumber, DefaultNumber(1.0)},
    {&L::TransparentColor, M::sTransparentColor, &DTColor, DefaultDouble3(0, 0, 0)},
    {&L::TransparencyFactor, M::sTransparencyFactor, &DTNumber, DefaultNumber(0.0)},
    {&L::DisplacementColor, M::sDisplacementColor, &DTColor, DefaultDouble3(0, 0, 0)},
    {&L::DisplacementFactor, M::sDisplacementFactor, &DTNumber, DefaultNumber(1.0)},
};

using P = KFbxSurfacePhong;
const KFbxPropertyRow<P> PHONG_PROPERTIES[] = {
    {&P::Specular, M::sSpecular, &DTColor, DefaultDouble3(0.2, 0.2, 0.2)},
    {&P::SpecularFactor, M::sSpecularFactor, &DTNumber, DefaultNumber(1.0)},
    {&P::Shininess, M::sShininess, &DTNumber, DefaultNumber(20.0)},
    {&P::Reflection, M::sReflection, &DTColor, DefaultDouble3(0, 0, 0)},
    {&P::ReflectionFactor, M::sReflectionFactor, &DTNumber, DefaultNumber(1.0)},
};

// Set takes the address of a value and a type code that says how to read it, so the C string is
// wrapped in a KString to match eFbxKString.
void WriteShadingModel(KFbxProperty& property, const char* model) {
    const KString text(model);
    property.Set(&text, eFbxKString);
}

}  // namespace

KFbxSurfaceMaterial* KFbxSurfaceMaterial::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxSurfaceMaterial>(manager, name);
}

// GetClassId is virtual, so the rule receives the class of the actual object: a Phong material
// cloned through this method passes the Phong id, and the derived classes here need no override.
KFbxObject* KFbxSurfaceMaterial::Clone(KFbxObject* container, int cloneType) const {
    return KFbxCloneByRule(*this, GetClassId(), container, cloneType);
}

KFbxSurfaceMaterial* KFbxSurfaceMaterial::CloneSurfaceMaterial(KFbxObject* container,
                                                               int cloneType) const {
    return KFbxCloneAs<KFbxSurfaceMaterial>(this, container, cloneType);
}

bool KFbxSurfaceMaterial::CreateProperties(bool forceSet) {
    KFbxObject::CreateProperties(forceSet);
    KFbxInitProperties(this, MATERIAL_PROPERTIES, forceSet);
    return true;
}

KFbxSurfaceLambert* KFbxSurfaceLambert::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxSurfaceLambert>(manager, name);
}

bool KFbxSurfaceLambert::CreateProperties(bool forceSet) {
    KFbxSurfaceMaterial::CreateProperties(forceSet);
    KFbxInitProperties(this, LAMBERT_PROPERTIES, forceSet);
    // Without forceSet the name is left as it is, so a model name that is already present survives
    // this call.
    if (forceSet) WriteShadingModel(ShadingModel, "Lambert");
    return true;
}

KFbxSurfacePhong* KFbxSurfacePhong::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxSurfacePhong>(manager, name);
}

bool KFbxSurfacePhong::CreateProperties(bool forceSet) {
    KFbxSurfaceLambert::CreateProperties(forceSet);
    KFbxInitProperties(this, PHONG_PROPERTIES, forceSet);
    // This write does not depend on forceSet and replaces the "Lambert" that the base call may
    // just have written. A caller that wants another name, such as "Blinn", has to set it after
    // this call.
    WriteShadingModel(ShadingModel, "Phong");
    return true;
}

}  // namespace QOR::Fbx
