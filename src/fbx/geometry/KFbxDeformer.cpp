/*
 * Builds deformers and sub-deformers on top of KFbxObject, with both Create functions passing the
 * manager and name to KFbxCreateOf. Each constructor ties the object's own error record to the
 * text table and size of GenericError, which the two classes share.
 */
#include "fbx/geometry/KFbxDeformer.h"

#include "fbx/core/KFbxErrorTables.h"
#include "fbx/geometry/KFbxSubDeformer.h"
#include "fbx/scene/KFbxObjectCreation.h"

namespace QOR::Fbx {

KFbxDeformer::KFbxDeformer(KFbxSdkManager* manager, const char* name)
    : KFbxObject(manager, name),
      mError(KFbxErrorTables::GenericError.mTexts, KFbxErrorTables::GenericError.mSize) {}

KFbxDeformer* KFbxDeformer::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxDeformer>(manager, name);
}

KFbxSubDeformer::KFbxSubDeformer(KFbxSdkManager* manager, const char* name)
    : KFbxObject(manager, name),
      mError(KFbxErrorTables::GenericError.mTexts, KFbxErrorTables::GenericError.mSize) {}

KFbxSubDeformer* KFbxSubDeformer::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxSubDeformer>(manager, name);
}

}  // namespace QOR::Fbx
