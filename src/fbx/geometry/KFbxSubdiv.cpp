/*
 * Creates and clones subdivision surfaces and keeps their list of mesh pointers, which
 * InitSubdivLevel must size before either mesh setter can store anything.
 */
#include "fbx/geometry/KFbxSubdiv.h"

#include "fbx/geometry/KFbxMesh.h"
#include "fbx/scene/KFbxObjectCreation.h"

namespace QOR::Fbx {

KFbxSubdiv* KFbxSubdiv::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxSubdiv>(manager, name);
}

KFbxSubdiv* KFbxSubdiv::CloneSubdiv(KFbxObject* container, int cloneType) const {
    return KFbxCloneAs<KFbxSubdiv>(this, container, cloneType);
}

// Shrinking drops entries from the end and growing appends null ones, so the lower levels keep
// their meshes: A, B, C become A, B for a count of 2, and a later count of 4 gives A, B, null,
// null with a null finest mesh.
void KFbxSubdiv::InitSubdivLevel(int levelCount, int scheme, int pattern) {
    if (levelCount < 0) levelCount = 0;
    mLevelCount = levelCount;
    mScheme = scheme;
    mPattern = pattern;
    while (mLevels.GetCount() > levelCount) mLevels.RemoveAt(mLevels.GetCount() - 1);
    if (mLevels.GetCount() < levelCount) mLevels.AddZeroed(levelCount - mLevels.GetCount());
    mBaseMesh = mLevels.GetCount() > 0 ? mLevels[0] : nullptr;
    mFinestMesh = mLevels.GetCount() > 0 ? mLevels[mLevels.GetCount() - 1] : nullptr;
}

bool KFbxSubdiv::SetBaseMesh(KFbxMesh* mesh) {
    if (mLevels.GetCount() == 0) return false;
    mLevels[0] = mesh;
    mBaseMesh = mesh;
    return true;
}

bool KFbxSubdiv::SetFinestMesh(KFbxMesh* mesh) {
    if (mLevels.GetCount() == 0) return false;
    mLevels[mLevels.GetCount() - 1] = mesh;
    mFinestMesh = mesh;
    return true;
}

KFbxMesh* KFbxSubdiv::GetMesh(int level) const {
    return level >= 0 && level < mLevels.GetCount() ? mLevels[level] : nullptr;
}

}  // namespace QOR::Fbx
