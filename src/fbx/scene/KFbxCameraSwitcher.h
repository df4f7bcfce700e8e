// KFbxCameraSwitcher: the node attribute that selects the camera in use ("Camera Index") and
// keeps the names of the cameras it switches between, as FBX files store them.
#pragma once

#include "fbx/core/KBaseArray.h"
#include "fbx/scene/KFbxNodeAttribute.h"

namespace QOR::Fbx {

class KFbxCameraSwitcher : public KFbxNodeAttribute {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxCameraSwitcher];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxCameraSwitcher* Create(KFbxSdkManager* manager, const char* name);
    KFbxCameraSwitcher(KFbxSdkManager* manager, const char* name)
        : KFbxNodeAttribute(manager, name) {}

    // Both types copy this switcher into the clone; the clone is never connected to the
    // container.
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    KFbxCameraSwitcher* CloneCameraSwitcher(KFbxObject* container, int cloneType) const;
    // Names, property values and the camera names.
    KFbxObject& Copy(const KFbxObject& source) override;
    bool CreateProperties(bool forceSet) override;
    KString GetTypeName() const override { return KString("CameraSwitcher"); }
    EAttributeType GetAttributeType() const override { return eCAMERA_SWITCHER; }

    int GetCameraIndex() const { return CameraIndex.GetIntValue(); }
    void SetCameraIndex(int index);
    int GetCameraNameCount() const { return mCameraNames.GetCount(); }
    // NULL for an index outside the list.
    const char* GetCameraName(int index) const;
    // Appends a copy of the text (duplicates kept).
    void AddCameraName(const char* name);
    void ClearCameraNames();

    KFbxProperty CameraIndex;

protected:
    void Destruct(bool recursive, bool dependents) override;

private:
    KBaseArray<KString*> mCameraNames;
};

}  // namespace QOR::Fbx
