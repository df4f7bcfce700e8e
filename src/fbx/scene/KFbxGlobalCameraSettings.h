// KFbxGlobalCameraSettings: a scene's seven producer cameras (perspective, top, bottom, front,
// back, right and left, each the attribute of a node of its own that the settings own and
// that is not part of the scene), the default camera name, the default viewing mode and the
// camera switcher (not a toolkit object: a handle over a record that the scene owns).
// Assignment copies the name, the mode and the producer cameras' values.
#pragma once

#include "fbx/core/KError.h"
#include "fbx/core/KString.h"

namespace QOR::Fbx {

class KFbxCamera;
class KFbxCameraSwitcher;
class KFbxScene;

class KFbxGlobalCameraSettings {
public:
    enum EError {
        eNULL_PARAMETER = 0,
        eUNKNOWN_CAMERA_NAME = 1
    };
    enum EProducer {
        ePERSPECTIVE = 0,
        eTOP,
        eBOTTOM,
        eFRONT,
        eBACK,
        eRIGHT,
        eLEFT,
        ePRODUCER_COUNT
    };

    // While one lives, the settings of scenes made on its thread make no producer cameras: for
    // a scene that is read, converted and let go, whose producers nothing reads.
    // MakeProducerCameras gives such a scene its producers later.
    class WithoutProducers {
    public:
        WithoutProducers();
        ~WithoutProducers();
        WithoutProducers(const WithoutProducers&) = delete;
        WithoutProducers& operator=(const WithoutProducers&) = delete;

    private:
        bool mOuter;
    };

    // Makes the producer cameras through the scene's manager, with their defaults (none while
    // a WithoutProducers lives on the thread).
    explicit KFbxGlobalCameraSettings(KFbxScene* scene);
    // Destroys the producer cameras' nodes and the switcher's node.
    ~KFbxGlobalCameraSettings();
    KFbxGlobalCameraSettings(const KFbxGlobalCameraSettings&) = delete;
    KFbxGlobalCameraSettings& operator=(const KFbxGlobalCameraSettings& other);

    // A producer name, "Camera Switcher" or the name of a node of the scene; false (error 0
    // for NULL, 1 for an unknown name) otherwise, the name kept.
    bool SetDefaultCamera(const char* name);
    const char* GetDefaultCamera() const { return mDefaultCamera.GetBuffer(); }
    void SetDefaultViewingMode(int mode) { mDefaultViewingMode = mode; }
    int GetDefaultViewingMode() const { return mDefaultViewingMode; }
    KFbxCamera* GetCameraProducer(int producer) const;
    KFbxCamera* GetCameraProducerPerspective() const { return mProducers[ePERSPECTIVE]; }
    KFbxCamera* GetCameraProducerTop() const { return mProducers[eTOP]; }
    KFbxCamera* GetCameraProducerBottom() const { return mProducers[eBOTTOM]; }
    KFbxCamera* GetCameraProducerFront() const { return mProducers[eFRONT]; }
    KFbxCamera* GetCameraProducerBack() const { return mProducers[eBACK]; }
    KFbxCamera* GetCameraProducerRight() const { return mProducers[eRIGHT]; }
    KFbxCamera* GetCameraProducerLeft() const { return mProducers[eLEFT]; }
    KFbxCameraSwitcher* GetCameraSwitcher() const { return mCameraSwitcher; }
    // Destroys the node of the switcher held until now.
    void SetCameraSwitcher(KFbxCameraSwitcher* switcher);
    // The producer camera of that node name copies the camera; false for anything else.
    bool CopyProducerCamera(const KString& name, const KFbxCamera* camera);
    // Name, mode and every producer camera's defaults.
    void RestoreDefaultSettings();
    // Makes the producer cameras, with their defaults, when the settings have none (made
    // without them, or released); the default camera name and viewing mode stay.
    void MakeProducerCameras();
    // Destroys the producer cameras with their nodes, for a scene whose producers nothing reads
    // again (an import that converts the scene and lets it go): the producer accessors then
    // answer NULL and a restore of the defaults passes over them.
    void ReleaseProducerCameras();
    const KError& GetError() const { return mError; }

private:
    void CreateProducerCameras();
    void RestoreProducers();

    KFbxScene* mScene;
    KString mDefaultCamera;
    int mDefaultViewingMode = 0;
    KFbxCamera* mProducers[ePRODUCER_COUNT] = {};
    KFbxCameraSwitcher* mCameraSwitcher = nullptr;
    KError mError;
};

}  // namespace QOR::Fbx
