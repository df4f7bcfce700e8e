// KFbxCameraStereo: a camera with the settings of a stereo rig (separation, zero parallax,
// toe-in, film offsets, precomputed file) and references to a left and a right camera, the
// objects connected to "LeftCamera" and "RightCamera".
#pragma once

#include "fbx/scene/KFbxCamera.h"

namespace QOR::Fbx {

class KFbxCameraStereo : public KFbxCamera {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxCameraStereo];
    KFbxClassId GetClassId() const override { return ClassId; }

    // "Stereo" items.
    enum EStereoType {
        eNONE = 0,
        eCONVERGED = 1,
        eOFF_AXIS = 2,
        ePARALLEL = 3
    };

    static KFbxCameraStereo* Create(KFbxSdkManager* manager, const char* name);
    KFbxCameraStereo(KFbxSdkManager* manager, const char* name) : KFbxCamera(manager, name) {}

    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    KFbxCameraStereo* CloneCameraStereo(KFbxObject* container, int cloneType) const;
    // The stereo properties, then the camera's.
    bool CreateProperties(bool forceSet) override;
    KString GetTypeName() const override { return KString("CameraStereo"); }
    KStringList GetTypeFlags() const override;
    EAttributeType GetAttributeType() const override { return eCAMERA_STEREO; }

    // The first object connected to the reference; NULL when none.
    KFbxObject* GetLeftCamera() const { return LeftCamera.GetSrcObjectAny(0); }
    KFbxObject* GetRightCamera() const { return RightCamera.GetSrcObjectAny(0); }

    KFbxProperty Stereo;
    KFbxProperty InteraxialSeparation;
    KFbxProperty ZeroParallax;
    KFbxProperty ToeInAdjust;
    KFbxProperty FilmOffsetRightCam;
    KFbxProperty FilmOffsetLeftCam;
    KFbxProperty RightCamera;
    KFbxProperty LeftCamera;
    KFbxProperty PrecompFileName;
    KFbxProperty RelativePrecompFileName;
};

}  // namespace QOR::Fbx
