/*
 * Gives four small object classes their creation and cloning through one macro, and two of them
 * behaviour of their own. The swatch scene fills its properties from a table, while the camera
 * manipulator owns a state record that it copies by value and gives back on destruction.
 */
#include "fbx/scene/KFbxEnvironment.h"

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/scene/KFbxObjectCreation.h"
#include "fbx/scene/KFbxPropertyRow.h"

namespace QOR::Fbx {

namespace {

using S = KFbxSwatchScene;
const KFbxPropertyRow<S> SWATCH_PROPERTIES[] = {
    {&S::Scene, "Scene", &DTXRefUrl, DefaultString("")},
    {&S::Settings, "Settings", &DTXRefUrl, DefaultString("")},
    {&S::Description, "description", &DTString, DefaultString("")},
    {&S::AssetType, "asset_type", &DTString, DefaultString("")},
    {&S::AssetRender, "asset_render", &DTString, DefaultString("")},
};

}  // namespace

// Inside a member body ClassId names the id of the class being expanded, so each class clones
// under its own id.
#define QOR_FBX_SMALL_OBJECT_FUNCTIONS(Class)                              \
    Class* Class::Create(KFbxSdkManager* manager, const char* name) {      \
        return KFbxCreateOf<Class>(manager, name);                         \
    }                                                                      \
    KFbxObject* Class::Clone(KFbxObject* container, int cloneType) const { \
        return KFbxCloneByRule(*this, ClassId, container, cloneType);      \
    }                                                                      \
    Class* Class::CloneAs(KFbxObject* container, int cloneType) const {    \
        return KFbxCloneAs<Class>(this, container, cloneType);             \
    }

QOR_FBX_SMALL_OBJECT_FUNCTIONS(KFbxEnvironment)
QOR_FBX_SMALL_OBJECT_FUNCTIONS(KFbxExposureControl)
QOR_FBX_SMALL_OBJECT_FUNCTIONS(KFbxSwatchScene)
QOR_FBX_SMALL_OBJECT_FUNCTIONS(KFbxCameraManipulator)

#undef QOR_FBX_SMALL_OBJECT_FUNCTIONS

bool KFbxSwatchScene::CreateProperties(bool forceSet) {
    KFbxObject::CreateProperties(forceSet);
    KFbxInitProperties(this, SWATCH_PROPERTIES, forceSet);
    return true;
}

KFbxCameraManipulator::~KFbxCameraManipulator() { KFbxDelete(mState); }

KFbxObject& KFbxCameraManipulator::Copy(const KFbxObject& source) {
    // This test makes the static_cast below valid; a source of another class changes nothing.
    if (!IsSameClassAs(&source)) return *this;
    KFbxObject::Copy(source);
    const auto& other = static_cast<const KFbxCameraManipulator&>(source);
    // The values go into the record this object already owns, not the pointer, so each record
    // keeps one owner.
    if (mState && other.mState) *mState = *other.mState;
    return *this;
}

void KFbxCameraManipulator::Destruct(bool recursive, bool dependents) {
    KFbxDelete(mState);
    // The destructor deletes mState again; left set, it would free the same record twice.
    mState = nullptr;
    KFbxObject::Destruct(recursive, dependents);
}

}  // namespace QOR::Fbx
