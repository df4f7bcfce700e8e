/*
 * Keeps the file name, the last error and the IO settings that import and export share.
 * UseSettings drops the earlier settings before taking the caller's or creating its own, and
 * mSettingsSupplied records which, so that only own settings are destroyed.
 */
#include "fbx/io/KFbxIO.h"

#include "fbx/core/KFbxErrorTables.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxSdkManager.h"

namespace QOR::Fbx {

KFbxIO* KFbxIO::Create(KFbxSdkManager* manager, const char* name) {
    return manager ? static_cast<KFbxIO*>(manager->CreateObject(ClassId, name)) : nullptr;
}

KFbxIO::KFbxIO(KFbxSdkManager* manager, const char* name)
    : KFbxObject(manager, name), mError(KFbxErrorTables::IO.mTexts, KFbxErrorTables::IO.mSize) {}

void KFbxIO::Destroy(bool recursive, bool dependents) {
    WaitForWorker();
    KFbxObject::Destroy(recursive, dependents);
}

bool KFbxIO::SetFileName(const char* fileName) {
    mFileName = fileName;
    return true;
}

void KFbxIO::TakeError(int code, const char* text) {
    if (text && *text)
        mError.SetCodeAndMessage(code, text);
    else
        mError.SetCode(code);
}

void KFbxIO::ReleaseSettings() {
    KFbxSdkManager* manager = GetSdkManager();
    // The manager is asked first because it may already have destroyed the settings, which would
    // leave this pointer dangling.
    if (!mSettingsSupplied && mIOSettings && manager && manager->IsObjectRegistered(mIOSettings))
        mIOSettings->Destroy();
    // This is the state of a new object, so a second release does nothing.
    mIOSettings = nullptr;
    mSettingsSupplied = true;
}

void KFbxIO::UseSettings(KFbxIOSettings* settings) {
    ReleaseSettings();
    mIOSettings = settings;
    if (!settings) {
        mIOSettings = KFbxIOSettings::Create(GetSdkManager(), "IOSRoot");
        mSettingsSupplied = false;
    }
}

}  // namespace QOR::Fbx
