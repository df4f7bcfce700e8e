// KFbxSdkManager: the root of the FBX toolkit. Every toolkit object is created through it and
// registered in its lists, and it destroys everything it registered when it goes. The first
// manager of the process sets up what the toolkit shares (the name pool, the time base, the
// class table and the data types) and the last one takes it down again, so managers may come
// and go any number of times. A manager holds the message emitter through which the toolkit
// reports (its log), the localisation tables it translates through, the user notification
// and the IO settings in use.
//
// Managers, their lists and the process-wide registries have no locks: creation, destruction
// and registration run on one thread at a time.
#pragma once

#include "fbx/core/KBaseArray.h"
#include "fbx/core/KError.h"
#include "fbx/core/KFbxClassId.h"
#include "fbx/core/KFbxDataType.h"

namespace QOR::Fbx {

class KFbxDocument;
class KFbxEventBase;
class KFbxIOPluginRegistry;
class KFbxIOSettings;
class KFbxLibrary;
class KFbxLocalization;
class KFbxMessageEmitter;
class KFbxNode;
class KFbxObject;
class KFbxPlug;
class KFbxPlugin;
class KFbxScene;
class KFbxUserNotification;
class KFbxXRefManager;
struct KFbxSdkManagerPrivate;

class KFbxSdkManager {
public:
    // The file format version that the toolkit writes.
    static constexpr int FILE_FORMAT_VERSION = 7100;

    // A new manager; NULL when it cannot be allocated.
    static KFbxSdkManager* Create();
    // Destroys the manager and every object it registered; nothing for NULL.
    virtual void Destroy();
    // The settings last stored; the manager does not own them.
    virtual KFbxIOSettings* GetIOSettings() const { return mIOSettings; }
    virtual void SetIOSettings(KFbxIOSettings* settings) { mIOSettings = settings; }
    // Destroys the registered objects: scenes, nodes and documents first, then the rest,
    // sparing the protected objects and those whose run-time class is in keep; with the flag,
    // the user notification too.
    virtual void DestroyObjects(const KBaseArray<KFbxClassId>* keep, bool destroyNotification);

    static void GetFileFormatVersion(int& major, int& minor, int& revision);

    // ----- Objects -----
    // An object of the class (made by the nearest class up with an allocator), given the
    // class as its run-time class and registered; NULL for an empty or abstract class.
    KFbxObject* CreateObject(const KFbxClassId& classId, const char* name);
    // The same, constructed from source (its page an instance of source's), with source's
    // run-time class.
    KFbxObject* CreateObjectFrom(const KFbxClassId& classId, const char* name,
                                 const KFbxObject* source);
    // List membership; objects that are not KFbxObject are ignored. No duplicate check.
    void RegisterObject(KFbxPlug* plug);
    // Removes the first occurrence from each list; an absent object is no error.
    void UnregisterObject(KFbxPlug* plug);
    // Kept alive until the manager goes: DestroyObjects spares it.
    void KeepReference(KFbxObject* object);
    int GetObjectCount() const;
    KFbxObject* GetObject(int index) const;
    // Whether the object is registered with this manager, that is alive. The pointer is only
    // compared, never followed, so a stale one is safe to ask about.
    bool IsObjectRegistered(const KFbxObject* object) const;
    // The registered object of that serial number (KFbxObject::GetUniqueId); NULL when none.
    KFbxObject* FindObjectByUniqueId(int uniqueId) const;
    // The counts and entries of the manager's scene, node and document lists; a NULL
    // manager has none. The index is not checked.
    static int GetSceneCount(const KFbxSdkManager* manager);
    static KFbxScene* GetScene(const KFbxSdkManager* manager, int index);
    static int GetNodeCount(const KFbxSdkManager* manager);
    static KFbxNode* GetNode(const KFbxSdkManager* manager, int index);
    static int GetDocumentCount(const KFbxSdkManager* manager);
    static KFbxDocument* GetDocument(const KFbxSdkManager* manager, int index);
    // Whether destroying owner also destroys its source object source.
    static bool IsDependentSource(const KFbxObject* owner, const KFbxObject* source, bool recursive,
                                  bool dependents);

    // ----- Classes -----
    // A new class record in the process-wide class list (an entry of the same name stays
    // and the new record is not entered) and, with a type name, in this manager's type-name
    // index (an entry of the same pair stays).
    KFbxClassId RegisterClass(const char* name, const KFbxClassId& parent,
                              KFbxObjectAllocator allocator, const char* fbxFileTypeName = nullptr,
                              const char* fbxFileSubTypeName = nullptr);
    // The class that follows name in name order (the first for NULL); empty at the end or
    // for an unknown name.
    static KFbxClassId FindNextClass(const char* name);
    KFbxClassId FindClassByFbxTypeName(const char* fbxFileTypeName,
                                       const char* fbxFileSubTypeName) const;
    static int GetClassCount();

    // ----- Data types (the first manager registers the standard ones) -----
    static KFbxDataType CreateDataType(const char* name, int code);
    static bool RegisterDataTypes();
    static void UnregisterDataTypes();
    static int GetDataTypeCount();
    static KFbxDataType GetDataType(int position);
    static KFbxDataType GetDataTypeAt(int position) { return GetDataType(position); }

    // ----- Services -----
    // Made on first use; NULL when that fails (tried again on the next call).
    KFbxMessageEmitter* GetMessageEmitter();
    // The first registered localisation that has the text translates it; otherwise the
    // default, else the text.
    const char* Localize(const char* text, const char* defaultText = nullptr) const;
    // Registered by the libraries that own them; the manager frees only its list.
    void AddLocalization(KFbxLocalization* localization);
    // Removes the first entry of the localisation; nothing when it is not listed.
    void RemoveLocalization(KFbxLocalization* localization);
    int GetLocalizationCount() const { return mLocalizations.GetCount(); }
    KFbxUserNotification* GetUserNotification() const { return mUserNotification; }
    // The manager takes the notification over (destroyed with the objects).
    void SetUserNotification(KFbxUserNotification* notification);
    // Builds the common import (or export) option tree in the settings.
    void AddStandardOptions(KFbxIOSettings* settings, bool import);
    // Each registered reader (writer) adds its options; the number of readers (writers).
    int FillReaderOptions(KFbxIOSettings* settings);
    int FillWriterOptions(KFbxIOSettings* settings);
    // The registry of reader and writer formats, made with the manager; NULL only when it could
    // not be allocated.
    KFbxIOPluginRegistry* GetIOPluginRegistry() const;
    // The plug-ins that hear of every import and export and write their parameters into FBX
    // files, in registration order. The manager does not own them; a plug-in is registered
    // once however often it is given.
    void RegisterPlugin(KFbxPlugin* plugin);
    void UnregisterPlugin(KFbxPlugin* plugin);
    // The registered plug-ins, in order, in place of what the array held.
    void GetObjectArray(KBaseArray<KFbxPlugin*>& plugins) const;
    bool BroadcastPropertyChanged(const KFbxEventBase& event);
    const KError& GetError() const { return mError; }
    // The manager's external reference manager (its projects); made with the manager.
    KFbxXRefManager* GetXRefManager() const;
    // The library folders: "Fbx Libraries" and below it "Fbx System Libraries" and
    // "Fbx User   Libraries", made with the manager and kept until it goes.
    KFbxLibrary* GetRootLibrary() const;
    KFbxLibrary* GetSystemLibrary() const;
    KFbxLibrary* GetUserLibrary() const;

    // Process-wide state, for the first and last manager.
    static int GetManagerCount();

protected:
    KFbxSdkManager();
    virtual ~KFbxSdkManager();
    KFbxSdkManager(const KFbxSdkManager&) = delete;
    KFbxSdkManager& operator=(const KFbxSdkManager&) = delete;

private:
    bool RegisterAllClasses();
    void RegisterGeneratorClasses();
    void RegisterUIClasses();
    void RegisterRows(int first, int last);
    static void UnregisterAllClasses();

    KBaseArray<KFbxLocalization*> mLocalizations;
    KFbxSdkManagerPrivate* mPrivate = nullptr;
    KFbxUserNotification* mUserNotification = nullptr;
    KFbxIOSettings* mIOSettings = nullptr;
    KFbxMessageEmitter* mMessageEmitter = nullptr;
    KError mError;

    friend bool RegisterImageClasses(KFbxSdkManager* manager);
    friend bool RegisterProcessorClasses(KFbxSdkManager* manager);
};

// The image classes (KFbxImage, KFbxRawImage, KFbxTiledImage, KFbxImageProcess) and the
// processor classes, registered parent before child; true.
bool RegisterImageClasses(KFbxSdkManager* manager);
bool RegisterProcessorClasses(KFbxSdkManager* manager);

}  // namespace QOR::Fbx
