// KFbxObject: the base of every object of the FBX toolkit. It gives each object a run-time
// class, an owning SDK manager, a root property under which all of its properties hang
// (its own property page, an instance of its class's root page, so that values it has not
// changed are read from the class defaults), names with an optional name space, a serial
// number, a flag word, a change counter, a selection flag, user pointers and the relations
// (documents, scenes, containers) that connections carry. Objects are made only through the
// manager (or a class allocator) and destroyed only through Destroy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "fbx/core/KBaseArray.h"
#include "fbx/core/KFbxClassTable.h"
#include "fbx/core/KFbxEvent.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxPlug.h"
#include "fbx/core/KFbxProperty.h"
#include "fbx/core/KString.h"
#include "fbx/core/KStringList.h"

namespace QOR::Fbx {

class KFbxDocument;
class KFbxMessage;
class KFbxScene;
class KFbxStream;

// The off-load store of a document's objects: it loads and unloads an object's content.
class KFbxPeripheral {
public:
    virtual ~KFbxPeripheral() = default;
    virtual bool UnloadContentOf(KFbxObject* object) = 0;
    virtual bool LoadContentOf(KFbxObject* object) = 0;
};

// Emitted by an object after every write of one of its properties.
class KFbxObjectPropertyChanged : public KFbxEvent<KFbxObjectPropertyChanged> {
public:
    static constexpr const char* EVENT_NAME = "KFbxObjectPropertyChanged";
    explicit KFbxObjectPropertyChanged(const KFbxProperty& property) : mProperty(property) {}
    KFbxProperty mProperty;
};

class KFbxObject : public KFbxPlug {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxObject];

    // Bits of the flag word. Bits 0 to 19 are stored in files, 20 to 31 are run-time state.
    enum EObjectFlag : uint32_t {
        eSkipWhenWriting = 0x1,
        eContentLoaded = 0x100000,
        eSavedBits = 0xFFFFF
    };
    // What OnPropertyEvent is told or asked.
    enum EPropertyEvent {
        eBeforeWrite = 0,
        eAfterWrite = 1,
        eBeforeRead = 2
    };
    enum ECloneType {
        eReferenceClone = 1,
        eDeepClone = 2
    };

    // The manager's CreateObject for this class.
    static KFbxObject* Create(KFbxSdkManager* manager, const char* name);
    // Created through the container's manager and connected as a source of its root property.
    static KFbxObject* CreateInContainer(KFbxObject* container, const char* name);

    // NULL name reads as "". Derived constructors add their members; the allocator then
    // runs ConstructFrom.
    KFbxObject(KFbxSdkManager* manager, const char* name);

    KFbxClassId GetClassId() const override { return ClassId; }
    KFbxSdkManager* GetSdkManager() const override { return mManager; }
    bool SetRuntimeClassId(const KFbxClassId& classId) override;
    // The run-time class is kept here for every object: asked whenever a connection is
    // filtered by class or an object's kind is checked, the answers take no dispatch through a
    // pointer of this class but the class's own GetClassId.
    KFbxClassId GetRuntimeClassId() const final {
        return mRuntimeClassId.IsValid() ? mRuntimeClassId : GetClassId();
    }
    bool IsRuntimeKindOf(const KFbxClassId& classId) const final {
        return GetRuntimeClassId().Is(classId);
    }
    bool IsKindOf(const KFbxClassId& classId) const final { return GetClassId().Is(classId); }

    // Clone type 1: an object made from this one (its page an instance of this one's);
    // 2: an independent object of the class with this one copied in. NULL here.
    virtual KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const;
    virtual int GetChangeCount(int flag = 0) const;
    virtual void ClearContent() {}
    // The off-load store of the object's document; NULL without a document.
    virtual KFbxPeripheral* GetDocumentData() const;
    virtual bool WriteContent(KFbxStream&) const { return false; }
    virtual bool ReadContent(KFbxStream&) { return false; }
    virtual bool GetSelected() const { return mSelected; }
    virtual void SetSelected(bool selected) { mSelected = selected; }
    // The manager's translation; without a manager, the default text, else the text.
    virtual const char* Localize(const char* text, const char* defaultText = nullptr) const;
    virtual KString GetUrl() const;
    virtual bool SetUrl(const char* url);
    // Names and property values of a different object of the same class; not the name
    // space, flags, serial number, selection or event handlers.
    virtual KFbxObject& Copy(const KFbxObject& source);
    // Run once by the allocator after the constructor: the root page and the properties.
    virtual bool ConstructFrom(const KFbxObject* source);
    // Creates the class's properties (with forceSet, the first time for the class: the
    // values written become the class defaults). False here: the base owns none.
    virtual bool CreateProperties(bool forceSet);
    virtual bool OnConnectionEvent(const ConnectionEvent& event);
    virtual int IncrementChangeCount(int flag);
    // Asked before every read and write and told after every write of a property of the
    // object; false refuses the read or write.
    virtual bool OnPropertyEvent(int kind, const KFbxProperty& property);
    // Whether OnPropertyEvent, told now, would do no more than this class's: count a change
    // after a write (this class's count, IncrementChangeCount not overridden) and tell the
    // handlers. Here: whether the object was made by the create function of a class that
    // overrides none of the three (KFbxPlainEventsOf); a class that does answers for itself
    // (and only for its own objects, not a derived one's).
    virtual bool TakesPlainPropertyEvents() const { return mPlainEventsOfClass; }
    // Whether the object was made by the create function of a class whose connection events
    // are KFbxObject's own (KFbxPlainConnectionEventsOf): a request is then granted without
    // being asked, the notice before a change only counts it, and the notice after a
    // disconnection does nothing. Connect and Disconnect do that in line.
    bool TakesPlainConnectionEvents() const { return mPlainConnectionsOfClass; }
    // What OnConnectionEvent does before a change, for an object that takes plain events.
    void CountPlainConnectionChange() { ++mChangeCount; }
    // The FBX file sub-type name of the run-time class.
    virtual KString GetTypeName() const;
    virtual KStringList GetTypeFlags() const;
    // The document (a KFbxDocument) that holds the object; see the class's rules.
    virtual bool SetDocument(KFbxObject* document);

    // ----- Names -----
    const char* GetName() const { return mName.GetBuffer(); }
    KString GetNameAsString() const { return mName; }
    const char* GetInitialName() const {
        return (mInitialIsName ? mName : mInitialName).GetBuffer();
    }
    void SetName(const char* name);
    void SetInitialName(const char* name);
    void SetNameSpace(const char* nameSpace) { mNameSpace = nameSpace; }
    KString GetNameSpace() const { return mNameSpace; }
    KString GetNameWithoutNameSpacePrefix() const;
    KString GetObjectTypePrefix() const;
    KString GetNameWithPrefix() const;
    // The name-space segments from the right; the caller owns the array and the strings.
    KBaseArray<KString*> GetNameSpaceArray(char separator) const;
    // The text after the first "::", or the whole name.
    static KString StripPrefix(const KString& name);
    static KString StripPrefix(const char* name);

    // ----- Identity and state -----
    int GetUniqueId() const { return mUniqueId; }
    void SetObjectFlags(uint32_t bits, bool on);
    bool GetObjectFlags(uint32_t bits) const { return (mFlags & bits) != 0; }
    uint32_t GetObjectFlagWord() const { return mFlags; }
    void SetObjectFlagWord(uint32_t word) { mFlags = word; }
    bool ContentIsLoaded() const { return (mFlags & eContentLoaded) != 0; }
    // 0 without an off-load store or when it refuses; 1 loaded; 2 already loaded.
    int ContentLoad();
    // 0 without a store, while still loaded elsewhere or when it refuses; 1 unloaded; 2 not
    // loaded.
    int ContentUnload();
    // The index of the pair of that id (added at the end when new); -1 when it cannot grow.
    int SetUserDataPtr(uint32_t id, void* pointer);
    void* GetUserDataPtr(uint32_t id) const;
    int GetUserDataCount() const { return mUserData.GetCount(); }
    // Hands the message to the manager's message emitter; without a manager it is
    // destroyed.
    void EmitMessage(KFbxMessage* message) const;

    // ----- Properties -----
    KFbxProperty RootProperty;
    KFbxProperty GetClassRootProperty() const;
    bool IsSameClassAs(const KFbxObject* other) const;
    KFbxProperty GetFirstProperty() const;
    KFbxProperty GetNextProperty(const KFbxProperty& property) const;
    int GetPropertyCount() const;
    KFbxProperty FindProperty(const char* name, bool exact = true) const;
    KFbxProperty FindPropertyHierarchical(const char* path, bool exact = true) const;
    bool CopyPropertiesFrom(const KFbxObject& other);
    static void CopyPropertyTree(const KFbxProperty& source, const KFbxProperty& destination);
    bool ComparePropertyValues(const KFbxObject* other) const;
    // The object whose page this object's page instances.
    bool IsAReference() const { return GetReferenceTo() != nullptr; }
    KFbxObject* GetReferenceTo() const;
    KFbxProperty GetDstProperty(int index) const;
    // A preset: write() resets every property of the object, then writes values that are the
    // same each time for the key (the address of what it writes). What it writes to other
    // objects is not kept: the caller writes that again when the object takes the result. An
    // object that holds nothing of its own yet but the connections of its root, with no
    // handler, takes instead what the last such run of the key left on an object of its class
    // while the class page reads as it did then: the same values, flags, change count and page
    // edits, and no property events sent to a handler that is not there. Only for classes whose
    // property events do nothing but the base's. Answers whether the object took that result
    // (write() was not called).
    template <typename Write> bool ApplyPreset(const void* key, Write&& write) {
        PresetStart start;
        if (TakePreset(key, start)) return true;
        write();
        KeepPreset(key, start);
        return false;
    }

    // ----- Containers and documents (KFbxDocument, KFbxScene, KFbxImplementation) -----
    KFbxDocument* GetDocument() const;
    KFbxDocument* GetRootDocument() const;
    KFbxScene* GetScene() const;
    static KFbxScene* GetSceneStatic(const KFbxObject* object, int index = 0);
    // A filter answers whether to count an implementation.
    class KFbxImplementationFilter {
    public:
        virtual ~KFbxImplementationFilter() = default;
        virtual bool IsValid(KFbxObject* implementation) const = 0;
    };
    int GetDstImplementationCount(const KFbxImplementationFilter* filter = nullptr) const;
    KFbxObject* GetDstImplementation(int index,
                                     const KFbxImplementationFilter* filter = nullptr) const;
    // The implementation (a KFbxImplementation) that realises the object by default. It is
    // kept by serial number, so one destroyed since (or of another manager) gives NULL.
    // Setting refuses (false) an object that is not an implementation; NULL clears it.
    bool SetDefaultImplementation(KFbxObject* implementation);
    KFbxObject* GetDefaultImplementation() const;
    KFbxAnimLayer* GetSrcAnimLayer(int index) const;

protected:
    ~KFbxObject() override;
    // CreateProperties(true): every property of the class written back to its default. An
    // object whose page holds nothing of its own yet (but the connections of its root), with
    // no handler, whose class page reads as it did at the last such reset of the class, takes
    // that reset's result instead: the same values, flags, change count and page edits, and
    // its property events are not sent to a handler that is not there. Only for classes whose
    // property events do nothing but the base's.
    void ResetProperties();
    void Destruct(bool recursive, bool dependents) override;

private:
    // What a preset's run started from.
    struct PresetStart {
        PropertyPage* mPage = nullptr;
        bool mPlain = false;
        uint64_t mRootEdits = 0;
        uint64_t mEdits = 0;
        int mChanges = 0;
    };
    bool TakePreset(const void* key, PresetStart& start);
    // Told that this object's root became a source of the root of another object: takes that
    // object's document (or the object, when it is a document).
    void JoinDocumentOf(const ConnectionEvent& event);
    // Whether joining the document just connected as the object's only link would do nothing.
    bool JoinsAlone(const KFbxObject& document) const;
    void KeepPreset(const void* key, const PresetStart& start);

    struct UserDataPair {
        uint32_t mId;
        void* mPointer;
    };

    KFbxSdkManager* mManager;
    KFbxClassId mRuntimeClassId;
    // The initial name is kept apart only once the name changes: most objects keep the name
    // they were made with, and their name is then held once.
    KString mInitialName;
    KString mName;
    bool mInitialIsName = true;
    KString mNameSpace;
    int mUniqueId;
    int mDefaultImplementationId = -1;
    uint32_t mFlags = 0;
    int mChangeCount = -1;
    bool mSelected = false;
    int16_t mContentLoadCount = 0;
    // Set by the create function of a class whose property events are KFbxObject's own.
    bool mPlainEventsOfClass = false;
    // Set by the create function of a class whose connection events are KFbxObject's own.
    bool mPlainConnectionsOfClass = false;
    // Set by the create function of a class whose SetDocument is KFbxObject's own.
    bool mPlainDocumentOfClass = false;
    KBaseArray<UserDataPair> mUserData;
    // Room for the object's own page, made with the object rather than in a block of its own
    // (an import makes a page for each of its hundreds of objects); a second page, should the
    // object be built again while the first stands, takes a block. The page's size and
    // alignment are checked against the room where the page's class is known.
    static constexpr size_t PAGE_ROOM_BYTES = 560;
    static constexpr size_t PAGE_ROOM_ALIGNMENT = 8;
    PropertyPage* PageRoom() { return reinterpret_cast<PropertyPage*>(mPageRoom); }
    alignas(PAGE_ROOM_ALIGNMENT) unsigned char mPageRoom[PAGE_ROOM_BYTES];

    template <typename T>
    friend KFbxObject* KFbxCreate(KFbxSdkManager*, const char*, const KFbxObject*, const char*,
                                  const char*);
};

// Whether class T leaves every property event to KFbxObject: neither it nor a class between
// overrides OnPropertyEvent or what that runs (a member pointer names the class that declares
// the member found).
template <typename T> constexpr bool KFbxPlainEventsOf() {
    using Events = bool (KFbxObject::*)(int, const KFbxProperty&);
    using Increment = int (KFbxObject::*)(int);
    using Count = int (KFbxObject::*)(int) const;
    return std::is_same_v<decltype(&T::OnPropertyEvent), Events> &&
           std::is_same_v<decltype(&T::IncrementChangeCount), Increment> &&
           std::is_same_v<decltype(&T::GetChangeCount), Count>;
}

// Whether class T leaves every connection event to KFbxObject: neither it nor a class between
// overrides OnConnectionEvent or the change count that it moves.
template <typename T> constexpr bool KFbxPlainConnectionEventsOf() {
    using Events = bool (KFbxObject::*)(const ConnectionEvent&);
    using Increment = int (KFbxObject::*)(int);
    using Count = int (KFbxObject::*)(int) const;
    return std::is_same_v<decltype(&T::OnConnectionEvent), Events> &&
           std::is_same_v<decltype(&T::IncrementChangeCount), Increment> &&
           std::is_same_v<decltype(&T::GetChangeCount), Count>;
}

// Whether class T joins documents as KFbxObject does: neither it nor a class between overrides
// SetDocument.
template <typename T> constexpr bool KFbxPlainDocumentOf() {
    return std::is_same_v<decltype(&T::SetDocument), bool (KFbxObject::*)(KFbxObject*)>;
}

// The create function of a class T: its object in a block of the toolkit's allocator, its
// constructor with (manager, name), then ConstructFrom (source).
template <typename T>
KFbxObject* KFbxCreate(KFbxSdkManager* manager, const char* name, const KFbxObject* source,
                       const char*, const char*) {
    T* object = KFbxNew<T>(manager, name);
    if (object) {
        object->mPlainEventsOfClass = KFbxPlainEventsOf<T>();
        object->mPlainConnectionsOfClass = KFbxPlainConnectionEventsOf<T>();
        object->mPlainDocumentOfClass = KFbxPlainDocumentOf<T>();
        object->ConstructFrom(source);
    }
    return object;
}

}  // namespace QOR::Fbx
