/*
 * Wraps the creation and destruction of the toolkit manager, with its settings attached before the
 * caller receives it.
 */
#include "import/fbx/FbxToolkit.h"

#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxSdkManager.h"
#include "system/System.h"

namespace QOR::FbxToolkit {

Fbx::KFbxSdkManager* CreateManager() {
    Fbx::KFbxSdkManager* manager = Fbx::KFbxSdkManager::Create();
    if (!manager) return nullptr;
    manager->SetIOSettings(Fbx::KFbxIOSettings::Create(manager, "IOSRoot"));
    int major = 0, minor = 0, revision = 0;
    Fbx::KFbxSdkManager::GetFileFormatVersion(major, minor, revision);
    System::LogFunction("FBX toolkit version: %d.%d.%d\n", major, minor, revision);
    return manager;
}

// Taken by reference so that the caller's own pointer becomes null, which makes a second call with
// it return at once.
void DestroyManager(Fbx::KFbxSdkManager*& manager) {
    if (!manager) return;
    manager->Destroy();
    manager = nullptr;
}

}  // namespace QOR::FbxToolkit
