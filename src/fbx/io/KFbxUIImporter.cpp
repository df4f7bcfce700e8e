/*
 * Builds a user-interface importer through the shared object-creation template, from a manager and
 * a name.
 */
#include "fbx/io/KFbxUIImporter.h"

#include "fbx/scene/KFbxObjectCreation.h"

namespace QOR::Fbx {

KFbxUIImporter* KFbxUIImporter::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxUIImporter>(manager, name);
}

}  // namespace QOR::Fbx
