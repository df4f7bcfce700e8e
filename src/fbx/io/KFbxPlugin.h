// KFbxPlugin: a plug-in registered with the SDK manager (KFbxSdkManager::RegisterPlugin). The
// FBX readers tell every plug-in before and after they read a document, the FBX writers before
// and after they write a scene, and the FBX writers store each plug-in's parameters in a
// "PluginParameters" block of the file, under its name and version.
#pragma once

#include "fbx/core/KBaseArray.h"
#include "fbx/core/KFbxSdkManager.h"

namespace QOR::Fbx {

class KFbxDocument;
class KFbxObject;
class KFbxScene;

class KFbxPlugin {
public:
    virtual ~KFbxPlugin() = default;

    virtual const char* GetName() const = 0;
    virtual const char* GetVersion() const = 0;

    virtual void PreExport(KFbxScene*) {}
    // Fills the object whose properties are written as the plug-in's parameters.
    virtual void WriteParameters(KFbxObject*) {}
    // Receives the parameters the plug-in wrote into a file being read.
    virtual void ReadParameters(KFbxObject*) {}
    virtual void PostExport(KFbxScene*) {}
    virtual void PreImport(KFbxDocument*) {}
    virtual void PostImport(KFbxDocument*) {}
};

// call (plug-in) for each plug-in of the manager, in registration order; nothing without one.
template <typename F> void KFbxForEachPlugin(KFbxSdkManager* manager, F&& call) {
    if (!manager) return;
    KBaseArray<KFbxPlugin*> plugins;
    manager->GetObjectArray(plugins);
    for (int i = 0; i < plugins.GetCount(); ++i) call(*plugins[i]);
}

}  // namespace QOR::Fbx
