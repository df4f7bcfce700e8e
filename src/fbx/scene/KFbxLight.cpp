/*
 * Gives a light attribute its properties, its clones and its type flags, all driven by one table.
 * Each row ties a property member to the name, data type and default it has in the scene.
 * CreateProperties walks the table to bind the members when an object is built, and
 * ResetProperties walks it again to write the defaults back, so a light setting is added or
 * changed in one place. Creation and cloning go through the shared object-creation helpers.
 */
#include "fbx/scene/KFbxLight.h"

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/scene/KFbxObjectCreation.h"
#include "fbx/scene/KFbxPropertyRow.h"

namespace QOR::Fbx {

namespace {

constexpr uint32_t ANIMATED = 9;
// The position of an item is its enum value, so this order must follow ELightType ("Spot Light" is
// item 2, eSPOT), and the list below must follow EDecayType in the same way. The closing nullptr
// ends the list.
const char* const LIGHT_TYPES[] = {"Point Light", "Infinite Light", "Spot Light", nullptr};
const char* const DECAY_TYPES[] = {"None", "Linear", "Quadratic", "Cubic", nullptr};

using L = KFbxLight;
// The quoted names are the keys the properties are found by and need not equal the member names:
// ConeAngle is "Cone angle", with a space and a small a. Rows without a last argument take the row
// type's default flags.
const KFbxPropertyRow<KFbxLight> PROPERTIES[] = {
    {&L::LightType, "LightType", &DTEnum, DefaultEnum(L::ePOINT, LIGHT_TYPES)},
    {&L::CastLight, "CastLightOnObject", &DTBool, DefaultBool(true)},
    {&L::DrawVolumetricLight, "DrawVolumetricLight", &DTBool, DefaultBool(true)},
    {&L::DrawGroundProjection, "DrawGroundProjection", &DTBool, DefaultBool(true)},
    {&L::DrawFrontFacingVolumetricLight, "DrawFrontFacingVolumetricLight", &DTBool,
     DefaultBool(false)},
    {&L::Color, "Color", &DTColor, DefaultDouble3(1.0, 1.0, 1.0), ANIMATED},
    {&L::Intensity, "Intensity", &DTNumber, DefaultNumber(100.0), ANIMATED},
    {&L::HotSpot, "HotSpot", &DTNumber, DefaultNumber(0.0), ANIMATED},
    {&L::ConeAngle, "Cone angle", &DTNumber, DefaultNumber(45.0), ANIMATED},
    {&L::Fog, "Fog", &DTNumber, DefaultNumber(50.0), ANIMATED},
    {&L::DecayType, "DecayType", &DTEnum, DefaultEnum(L::eNONE, DECAY_TYPES)},
    {&L::DecayStart, "DecayStart", &DTNumber, DefaultNumber(0.0), ANIMATED},
    {&L::FileName, "FileName", &DTString, DefaultString("")},
    {&L::EnableNearAttenuation, "EnableNearAttenuation", &DTBool, DefaultBool(false)},
    {&L::NearAttenuationStart, "NearAttenuationStart", &DTNumber, DefaultNumber(0.0), ANIMATED},
    {&L::NearAttenuationEnd, "NearAttenuationEnd", &DTNumber, DefaultNumber(0.0), ANIMATED},
    {&L::EnableFarAttenuation, "EnableFarAttenuation", &DTBool, DefaultBool(false)},
    {&L::FarAttenuationStart, "FarAttenuationStart", &DTNumber, DefaultNumber(0.0), ANIMATED},
    {&L::FarAttenuationEnd, "FarAttenuationEnd", &DTNumber, DefaultNumber(0.0), ANIMATED},
    {&L::CastShadows, "CastShadows", &DTBool, DefaultBool(false)},
    {&L::ShadowColor, "ShadowColor", &DTColor, DefaultDouble3(0.0, 0.0, 0.0), ANIMATED},
};

}  // namespace

KFbxLight* KFbxLight::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxLight>(manager, name);
}

KFbxObject* KFbxLight::Clone(KFbxObject* container, int cloneType) const {
    return KFbxCloneByRule(*this, ClassId, container, cloneType);
}

KFbxLight* KFbxLight::CloneLight(KFbxObject* container, int cloneType) const {
    return KFbxCloneAs<KFbxLight>(this, container, cloneType);
}

// The base class goes first so that its own properties exist before the light's rows are bound.
// The result is true whatever the steps did.
bool KFbxLight::CreateProperties(bool forceSet) {
    KFbxNodeAttribute::CreateProperties(forceSet);
    KFbxInitProperties(this, PROPERTIES, forceSet);
    return true;
}

KStringList KFbxLight::GetTypeFlags() const {
    KStringList flags;
    flags.Add("Light");
    return flags;
}

void KFbxLight::ResetProperties() { KFbxWritePropertyDefaults(this, PROPERTIES); }

}  // namespace QOR::Fbx
