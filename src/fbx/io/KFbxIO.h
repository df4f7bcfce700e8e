// KFbxIO: what the importer and the exporter share: the file name given to Initialize, the last
// error over the IO message table, the message text that the last reader or writer left, and
// the IO settings of the operation (the caller's, or a settings object of its own).
#pragma once

#include "fbx/core/KError.h"
#include "fbx/core/KFbxObject.h"

namespace QOR::Fbx {

class KFbxIOSettings;

class KFbxIO : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxIO];
    KFbxClassId GetClassId() const override { return ClassId; }

    // Codes of the IO message table.
    enum EError {
        eFileCorrupted = 0,
        eFileVersionNotSupportedYet = 1,
        eFileVersionNotSupportedAnymore = 2,
        eFileNotOpened = 3,
        eFileNotCreated = 4,
        eOutOfDiskSpace = 5,
        eUninitializedFilename = 6,
        eUnidentifiedError = 7,
        eIndexOutOfRange = 8,
        ePasswordError = 9,
        eEmbeddedOutOfSpace = 10
    };

    static KFbxIO* Create(KFbxSdkManager* manager, const char* name);
    KFbxIO(KFbxSdkManager* manager, const char* name);

    // Waits for an import or export running on a worker before the object leaves its manager.
    void Destroy(bool recursive = false, bool dependents = false) override;

    // Stores the name; true.
    virtual bool SetFileName(const char* fileName);
    virtual KString GetFileName() const { return mFileName; }

    int GetLastErrorID() const { return mError.GetLastErrorID(); }
    const char* GetLastErrorString() const { return mError.GetLastErrorString(); }
    KError& GetError() { return mError; }
    // The message text of the last read or write.
    const KString& GetMessage() const { return mMessage; }

    KFbxIOSettings* GetIOSettings() const { return mIOSettings; }
    // The caller's settings; settings of the object's own stay with the manager.
    void SetIOSettings(KFbxIOSettings* settings) {
        mIOSettings = settings;
        mSettingsSupplied = true;
    }

protected:
    // Waits for the worker of a non-blocking operation; nothing here.
    virtual void WaitForWorker() {}
    // The caller's settings, or (for NULL) new ones of the object's own named "IOSRoot"; own
    // settings held before are destroyed.
    void UseSettings(KFbxIOSettings* settings);
    // Destroys own settings (unless the manager took them down already).
    void ReleaseSettings();

    // A reader's or writer's error: its code and its text (the table's text when it has
    // none); the IO table stays this object's.
    void TakeError(int code, const char* text);

    KError mError;
    KString mFileName;
    KString mMessage;
    KFbxIOSettings* mIOSettings = nullptr;
    bool mSettingsSupplied = true;
};

}  // namespace QOR::Fbx
