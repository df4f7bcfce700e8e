/*
 * Keeps the selected camera index as an animatable property and the camera names as a list of
 * separately allocated strings. The list holds bare pointers, so adding, copying, clearing and
 * destroying all keep to one rule: the switcher owns each string and frees it once.
 */
#include "fbx/scene/KFbxCameraSwitcher.h"

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/scene/KFbxObjectCreation.h"

namespace QOR::Fbx {

KFbxCameraSwitcher* KFbxCameraSwitcher::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxCameraSwitcher>(manager, name);
}

KFbxObject* KFbxCameraSwitcher::Clone(KFbxObject* container, int cloneType) const {
    return KFbxCloneByRule(*this, ClassId, container, cloneType,
                           eCloneCopyAfterReference | eCloneNoContainer);
}

KFbxCameraSwitcher* KFbxCameraSwitcher::CloneCameraSwitcher(KFbxObject* container,
                                                            int cloneType) const {
    return KFbxCloneAs<KFbxCameraSwitcher>(this, container, cloneType);
}

KFbxObject& KFbxCameraSwitcher::Copy(const KFbxObject& source) {
    // A source of another class leaves this object unchanged, which also makes the cast below
    // valid.
    if (!IsSameClassAs(&source)) return *this;
    ClearCameraNames();
    KFbxNodeAttribute::Copy(source);
    const auto& other = static_cast<const KFbxCameraSwitcher&>(source);
    // AddCameraName allocates a new string for each name, so the two switchers share none.
    for (int i = 0; i < other.GetCameraNameCount(); ++i) AddCameraName(other.GetCameraName(i));
    return *this;
}

bool KFbxCameraSwitcher::CreateProperties(bool forceSet) {
    KFbxNodeAttribute::CreateProperties(forceSet);
    KFbxProperty::InitInt(CameraIndex, this, "Camera Index", DTInteger, 1, forceSet,
                          PropertyFlag::Animatable | PropertyFlag::Animated);
    return true;
}

void KFbxCameraSwitcher::SetCameraIndex(int index) {
    // Set reads through a pointer, so the variable must have the width that eFbxInteger announces.
    const int32_t value = index;
    CameraIndex.Set(&value, eFbxInteger);
}

const char* KFbxCameraSwitcher::GetCameraName(int index) const {
    // The returned text belongs to the list and is gone after ClearCameraNames.
    if (index < 0 || index >= mCameraNames.GetCount()) return nullptr;
    return mCameraNames[index]->GetBuffer();
}

void KFbxCameraSwitcher::AddCameraName(const char* name) {
    KString* copy = KFbxNew<KString>(name);
    // A negative result means the list did not take the pointer, so the copy is freed here.
    if (copy && mCameraNames.Add(copy) < 0) KFbxDelete(copy);
}

void KFbxCameraSwitcher::ClearCameraNames() {
    for (int i = mCameraNames.GetCount() - 1; i >= 0; --i) KFbxDelete(mCameraNames[i]);
    mCameraNames.Clear();
}

void KFbxCameraSwitcher::Destruct(bool recursive, bool dependents) {
    ClearCameraNames();
    KFbxNodeAttribute::Destruct(recursive, dependents);
}

}  // namespace QOR::Fbx
