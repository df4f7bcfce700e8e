// FbxToolkit: starts and stops the FBX toolkit for the scene import and export, so that the
// media layer reaches the toolkit only through the scene conversion.
#pragma once

namespace QOR {

namespace Fbx {
class KFbxSdkManager;
}

namespace FbxToolkit {

// A toolkit manager with its input and output settings, after a log line with the toolkit's
// file format version; null when the toolkit cannot make one.
Fbx::KFbxSdkManager* CreateManager();

// Destroys a manager that CreateManager made and clears the pointer; nothing when null.
void DestroyManager(Fbx::KFbxSdkManager*& manager);

}  // namespace FbxToolkit

}  // namespace QOR
