// Small objects that documents carry: an environment, a swatch scene (the scene and the
// settings that preview an asset, with a description and the asset's type and renderer), an
// exposure control, and a camera manipulator with a state record of its own.
#pragma once

#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxObject.h"

namespace QOR::Fbx {

// Type 1 from the original under its name, type 2 a new object under its name into which the
// original is copied; other types nothing. The same for the four classes.
#define QOR_FBX_SMALL_OBJECT_CLASS(Class)                                                          \
public:                                                                                            \
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_##Class];                          \
    KFbxClassId GetClassId() const override { return ClassId; }                                    \
    static Class* Create(KFbxSdkManager* manager, const char* name);                               \
    Class(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}                \
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override; \
    Class* CloneAs(KFbxObject* container, int cloneType) const;

class KFbxEnvironment : public KFbxObject {
    QOR_FBX_SMALL_OBJECT_CLASS(KFbxEnvironment)
};

class KFbxExposureControl : public KFbxObject {
    QOR_FBX_SMALL_OBJECT_CLASS(KFbxExposureControl)
};

class KFbxSwatchScene : public KFbxObject {
    QOR_FBX_SMALL_OBJECT_CLASS(KFbxSwatchScene)
    // "Scene", "Settings" (URLs), "description", "asset_type", "asset_render", all "".
    bool CreateProperties(bool forceSet) override;

    KFbxProperty Scene;
    KFbxProperty Description;
    KFbxProperty AssetType;
    KFbxProperty AssetRender;
    KFbxProperty Settings;
};

// What a camera manipulator remembers between moves.
struct KFbxCameraManipulatorState {
    double mVector2[2] = {0.0, 0.0};
    double mVectors[5][4] = {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
    int32_t mWords[2] = {0, 0};
};

class KFbxCameraManipulator : public KFbxObject {
    QOR_FBX_SMALL_OBJECT_CLASS(KFbxCameraManipulator)
    // From another camera manipulator only: also the values of its state.
    KFbxObject& Copy(const KFbxObject& source) override;
    // NULL once destructed.
    KFbxCameraManipulatorState* GetState() const { return mState; }

protected:
    ~KFbxCameraManipulator() override;
    void Destruct(bool recursive, bool dependents) override;

private:
    KFbxCameraManipulatorState* mState = KFbxNew<KFbxCameraManipulatorState>();
};

#undef QOR_FBX_SMALL_OBJECT_CLASS

}  // namespace QOR::Fbx
