/*
 * Adds stereo rig settings to a camera through a property table. Each row ties a member to its
 * property name, type and default, and CreateProperties hands the table to a shared helper before
 * the camera makes its own properties. A new setting therefore needs both a member and a row.
 */
#include "fbx/scene/KFbxCameraStereo.h"

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/scene/KFbxObjectCreation.h"
#include "fbx/scene/KFbxPropertyRow.h"

namespace QOR::Fbx {

namespace {

constexpr uint32_t ANIMATED = 9;
// Listed in the order of EStereoType, so value 2 (eOFF_AXIS) reads "Off-axis"; the null pointer
// ends the list.
const char* const STEREO_TYPES[] = {"None", "Converged", "Off-axis", "Parallel", nullptr};

using S = KFbxCameraStereo;
// The two camera rows have no value, because the camera is found as the object connected to the
// property.
const KFbxPropertyRow<KFbxCameraStereo> PROPERTIES[] = {
    {&S::Stereo, "Stereo", &DTEnum, DefaultEnum(S::eNONE, STEREO_TYPES)},
    {&S::InteraxialSeparation, "InteraxialSeparation", &DTNumber, DefaultNumber(0.0), ANIMATED},
    {&S::ZeroParallax, "ZeroParallax", &DTNumber, DefaultNumber(0.0), ANIMATED},
    {&S::ToeInAdjust, "ToeInAdjust", &DTNumber, DefaultNumber(0.0), ANIMATED},
    {&S::FilmOffsetRightCam, "FilmOffsetRightCam", &DTNumber, DefaultNumber(0.0), ANIMATED},
    {&S::FilmOffsetLeftCam, "FilmOffsetLeftCam", &DTNumber, DefaultNumber(0.0), ANIMATED},
    {&S::RightCamera, "RightCamera", &DTObject, NoValue()},
    {&S::LeftCamera, "LeftCamera", &DTObject, NoValue()},
    {&S::PrecompFileName, "PrecompFileName", &DTString, DefaultString("")},
    {&S::RelativePrecompFileName, "RelativePrecompFileName", &DTString, DefaultString("")},
};

}  // namespace

KFbxCameraStereo* KFbxCameraStereo::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxCameraStereo>(manager, name);
}

KFbxObject* KFbxCameraStereo::Clone(KFbxObject* container, int cloneType) const {
    return KFbxCloneByRule(*this, ClassId, container, cloneType);
}

KFbxCameraStereo* KFbxCameraStereo::CloneCameraStereo(KFbxObject* container, int cloneType) const {
    return KFbxCloneAs<KFbxCameraStereo>(this, container, cloneType);
}

bool KFbxCameraStereo::CreateProperties(bool forceSet) {
    KFbxInitProperties(this, PROPERTIES, forceSet);
    return KFbxCamera::CreateProperties(forceSet);
}

// Starts from an empty list, so the flags of the base camera are not included.
KStringList KFbxCameraStereo::GetTypeFlags() const {
    KStringList flags;
    flags.Add("CameraStereo");
    return flags;
}

}  // namespace QOR::Fbx
