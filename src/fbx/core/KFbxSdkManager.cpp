#include "fbx/core/KFbxSdkManager.h"

#include <bit>
#include <cstdint>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFbxAnimCurveKey.h"
#include "fbx/core/KFbxClassDefaults.h"
#include "fbx/core/KFbxClassTable.h"
#include "fbx/core/KFbxConnectedObjects.h"
#include "fbx/core/KFbxErrorTables.h"
#include "fbx/core/KFbxLocalization.h"
#include "fbx/core/KFbxLocalizationTable.h"
#include "fbx/core/KFbxMessageEmitter.h"
#include "fbx/core/KFbxNameRegistries.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxObject.h"
#include "fbx/core/KFbxTimeBase.h"
#include "fbx/core/KFbxUserNotification.h"
#include "fbx/io/KFbxIOPluginRegistry.h"
#include "fbx/io/SplitFbxVersion.h"
#include "fbx/scene/KFbxBindingOperator.h"
#include "fbx/scene/KFbxLibrary.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxXRefManager.h"

namespace QOR::Fbx {

namespace {

int gManagerCount = 0;
constexpr const char* ROOT_LIBRARY = "Fbx Libraries";
constexpr const char* SYSTEM_LIBRARY = "Fbx System Libraries";
// Three blanks, as files name it.
constexpr const char* USER_LIBRARY = "Fbx User   Libraries";
int gRegistrationCount = 0;

// The classes of the process by name (byte order); the list owns the records. It outlives
// the process's static objects, so that records of a manager never destroyed (a class only
// the list names, such as the curve implementation behind KFbxAnimCurve) stay reachable.
std::map<KString, KFbxClassId>& ClassList() {
    static auto* list = new std::map<KString, KFbxClassId>;
    return *list;
}

// The channels of the log's message classes.
struct LogChannel {
    const char* mClass;
    const char* mChannel;
};
constexpr LogChannel LOG_CHANNELS[] = {
    {"KFbxLogMsg", "LOG"},
    {"KFbxLogMsg:Debug", "DEBUG"},
    {"KFbxLogMsg:Info", "INFO"},
    {"KFbxLogMsg:Warning", "WARNING"},
    {"KFbxLogMsg:Fatal", "FATAL"},
    {"KFbxLogMsg:Error", "ERROR"},
    {"KFbxLogMsg:Progress", "PROGRESS"},
    {"KFbxLogMsg:BeginOp", "BEGIN-OP"},
    {"KFbxLogMsg:EndOp", "END-OP"},
    {"KFbxLogMsg:Journal", "JOURNAL"},
};

bool IsKind(const KFbxObject* object, EFbxClass row) {
    return object->IsKindOf(KFbxClassIdOf(row));
}

}  // namespace

// The positions of the objects of a list, one slot per occurrence, in one open-addressed
// table: adding and removing allocate nothing while the table has room (every object made or
// destroyed passes through several lists). A removal, and the question for an object no
// longer held, probe up to a free slot: the table is kept at most half taken, removed slots
// included, so that those probes stay short.
class PositionIndex {
public:
    void Insert(KFbxObject* object, size_t position) {
        if ((mUsed + 1) * 2 > mSlots.size()) Grow();
        size_t i = Home(object);
        while (mSlots[i].mObject && mSlots[i].mObject != Removed()) i = (i + 1) & Mask();
        if (!mSlots[i].mObject) ++mUsed;
        mSlots[i] = Slot{object, position};
        ++mCount;
    }
    // Takes out the occurrence of the object at the smallest position; false when none.
    bool RemoveFirst(KFbxObject* object, size_t& position) {
        Slot* first = nullptr;
        for (size_t i = mSlots.empty() ? 0 : Home(object); !mSlots.empty() && mSlots[i].mObject;
             i = (i + 1) & Mask())
            if (mSlots[i].mObject == object && (!first || mSlots[i].mPosition < first->mPosition))
                first = &mSlots[i];
        if (!first) return false;
        position = first->mPosition;
        first->mObject = Removed();
        --mCount;
        return true;
    }
    bool Contains(const KFbxObject* object) const {
        if (mSlots.empty()) return false;
        for (size_t i = Home(object); mSlots[i].mObject; i = (i + 1) & Mask())
            if (mSlots[i].mObject == object) return true;
        return false;
    }
    void Clear() {
        mSlots.clear();
        mUsed = mCount = 0;
    }
    // The index of these objects at their positions (NULL entries skipped), in a table sized
    // for them at once: a list that drops its holes rebuilds without growing step by step.
    void Rebuild(const std::vector<KFbxObject*>& items) {
        size_t size = 16;
        while (size < (items.size() + 1) * 4) size *= 2;
        mSlots.assign(size, Slot{nullptr, 0});
        mUsed = mCount = 0;
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i]) Insert(items[i], i);
    }

private:
    struct Slot {
        KFbxObject* mObject;  // NULL: never used; Removed(): free again, probes go on
        size_t mPosition;
    };
    // Objects are aligned: no object sits at address 1.
    static KFbxObject* Removed() { return reinterpret_cast<KFbxObject*>(uintptr_t(1)); }
    size_t Mask() const { return mSlots.size() - 1; }
    size_t Home(const KFbxObject* object) const {
        return size_t((uintptr_t(object) >> 4) * 0x9E3779B97F4A7C15u >> 20) & Mask();
    }
    // Four times the room of the occurrences held, removed slots dropped.
    void Grow() {
        size_t size = 16;
        while (size < (mCount + 1) * 4) size *= 2;
        std::vector<Slot> old(size, Slot{nullptr, 0});
        old.swap(mSlots);
        mUsed = mCount = 0;
        for (const Slot& slot : old)
            if (slot.mObject && slot.mObject != Removed()) Insert(slot.mObject, slot.mPosition);
    }

    std::vector<Slot> mSlots;  // a power of two in size
    size_t mUsed = 0;          // slots ever taken since the last growth, removed ones included
    size_t mCount = 0;
};

// An ordered list of objects in which removal costs nothing: a removed entry leaves a hole
// (holes at the end go at once) until the holes outnumber the entries, and an index finds the
// first occurrence of an object. Duplicates are kept.
class ObjectList {
public:
    // kinds: what Remove answers for this entry (the object's class lists, in the object list).
    void Add(KFbxObject* object, unsigned kinds = 0) {
        mIndex.Insert(object, mItems.size());
        mItems.push_back(object);
        mKinds.push_back(uint8_t(kinds));
        ++mLive;
    }
    // Removes the first entry of the object; kinds, when given, receives what Add kept with it.
    bool Remove(KFbxObject* object, unsigned* kinds = nullptr) {
        size_t position = 0;
        if (!mIndex.RemoveFirst(object, position)) return false;
        if (kinds) *kinds = mKinds[position];
        mItems[position] = nullptr;
        --mLive;
        while (!mItems.empty() && !mItems.back()) {
            mItems.pop_back();
            mKinds.pop_back();
        }
        if (mHead > mItems.size()) mHead = mItems.size();
        if (mItems.size() - size_t(mLive) > 64 && mItems.size() > 2 * size_t(mLive)) Compact();
        return true;
    }
    int Count() const { return mLive; }
    KFbxObject* First() {
        while (mHead < mItems.size() && !mItems[mHead]) ++mHead;
        return mHead < mItems.size() ? mItems[mHead] : nullptr;
    }
    KFbxObject* At(int index) {
        if (size_t(mLive) != mItems.size()) Compact();
        return mItems[size_t(index)];
    }
    bool Contains(const KFbxObject* object) const { return mIndex.Contains(object); }
    std::vector<KFbxObject*> Snapshot() const {
        std::vector<KFbxObject*> live;
        for (KFbxObject* object : mItems)
            if (object) live.push_back(object);
        return live;
    }
    void Clear() {
        mItems.clear();
        mKinds.clear();
        mIndex.Clear();
        mLive = 0;
        mHead = 0;
    }

private:
    void Compact() {
        size_t kept = 0;
        for (size_t i = 0; i < mItems.size(); ++i) {
            if (!mItems[i]) continue;
            mKinds[kept] = mKinds[i];
            mItems[kept++] = mItems[i];
        }
        mItems.resize(kept);
        mKinds.resize(kept);
        mIndex.Rebuild(mItems);
        mHead = 0;
    }

    std::vector<KFbxObject*> mItems;
    std::vector<uint8_t> mKinds;  // beside mItems, entry for entry
    PositionIndex mIndex;
    int mLive = 0;
    size_t mHead = 0;
};

struct KFbxSdkManagerPrivate {
    // Registered classes by (FBX file type name, sub-type name).
    std::map<std::pair<KString, KString>, KFbxClassId> mTypeNameIndex;
    ObjectList mObjects;
    ObjectList mNodes;
    ObjectList mTextures;
    ObjectList mClusters;
    ObjectList mScenes;
    ObjectList mDocuments;
    ObjectList mMaterials;
    std::vector<KFbxObject*> mReferences;
    std::vector<KFbxObject*> mProtected;
    KFbxXRefManager mXRefManager;
    KFbxLibrary* mRootLibrary = nullptr;
    KFbxLibrary* mSystemLibrary = nullptr;
    KFbxLibrary* mUserLibrary = nullptr;
    KFbxIOPluginRegistry* mIOPluginRegistry = nullptr;
    std::vector<KFbxPlugin*> mPlugins;
};

namespace {

// The class lists an object belongs to besides the object list, in their order.
struct KindList {
    EFbxClass mRow;
    ObjectList KFbxSdkManagerPrivate::*mList;
};
constexpr KindList KIND_LISTS[] = {
    {eFbxClass_KFbxNode, &KFbxSdkManagerPrivate::mNodes},
    {eFbxClass_KFbxTexture, &KFbxSdkManagerPrivate::mTextures},
    {eFbxClass_KFbxCluster, &KFbxSdkManagerPrivate::mClusters},
    {eFbxClass_KFbxDocument, &KFbxSdkManagerPrivate::mDocuments},
    {eFbxClass_KFbxScene, &KFbxSdkManagerPrivate::mScenes},
    {eFbxClass_KFbxSurfaceMaterial, &KFbxSdkManagerPrivate::mMaterials},
};
// A mask of the lists fits the byte an object list keeps beside each entry.
static_assert(std::size(KIND_LISTS) <= 8);

// Bit k set when the object is of the class of KIND_LISTS[k]: each answered by the class's
// line of ancestors, without a walk up its classes.
unsigned KindMask(const KFbxObject* object) {
    const KFbxClassId classId = object->GetClassId();
    unsigned mask = 0;
    for (size_t k = 0; k < std::size(KIND_LISTS); ++k)
        if (classId.Is(KFbxClassIdOf(KIND_LISTS[k].mRow))) mask |= 1u << k;
    return mask;
}

// The class list of each bit of a mask, in the lists' order: most objects join none.
template <typename Visit> void ForEachKindList(unsigned kinds, Visit&& visit) {
    for (; kinds; kinds &= kinds - 1) visit(KIND_LISTS[std::countr_zero(kinds)].mList);
}

}  // namespace

// ----- Creation and destruction -----

KFbxSdkManager* KFbxSdkManager::Create() {
    void* block = KFbxMalloc(sizeof(KFbxSdkManager));
    return block ? new (block) KFbxSdkManager() : nullptr;
}

void KFbxSdkManager::Destroy() {
    this->~KFbxSdkManager();
    KFbxFree(this);
}

KFbxSdkManager::KFbxSdkManager()
    : mError(KFbxErrorTables::SdkManager.mTexts, KFbxErrorTables::SdkManager.mSize) {
    if (gManagerCount == 0) {
        OnManagerCreated();
        CreateNamePool();
        KFCurve::InitializeGlobals();
    }
    ++gManagerCount;
    mPrivate = KFbxNew<KFbxSdkManagerPrivate>();
    if (gRegistrationCount == 0) {
        RegisterAllClasses();
        RegisterDataTypes();
    }
    ++gRegistrationCount;
    if (mPrivate) {
        mPrivate->mIOPluginRegistry = KFbxNew<KFbxIOPluginRegistry>();
        mPrivate->mRootLibrary = KFbxLibrary::Create(this, ROOT_LIBRARY);
        if (mPrivate->mRootLibrary) {
            mPrivate->mSystemLibrary = KFbxLibrary::Create(mPrivate->mRootLibrary, SYSTEM_LIBRARY);
            mPrivate->mUserLibrary = KFbxLibrary::Create(mPrivate->mRootLibrary, USER_LIBRARY);
        }
        // Whatever exists now (the library folders) outlives DestroyObjects.
        mPrivate->mProtected = mPrivate->mObjects.Snapshot();
    }
}

KFbxSdkManager::~KFbxSdkManager() {
    if (mPrivate) {
        for (KFbxLibrary** library :
             {&mPrivate->mUserLibrary, &mPrivate->mSystemLibrary, &mPrivate->mRootLibrary}) {
            if (*library) (*library)->Destroy(false, false);
            *library = nullptr;
        }
        mPrivate->mProtected.clear();
    }
    DestroyObjects(nullptr, true);
    if (--gRegistrationCount == 0) {
        // Class pages kept aside hold definitions of the data types: they go first.
        for (auto& [name, classId] : ClassList()) KFbxDropKeptClassDefaults(classId);
        UnregisterDataTypes();
        UnregisterAllClasses();
    }
    if (mPrivate) KFbxDelete(mPrivate->mIOPluginRegistry);
    KFbxDelete(mPrivate);
    mPrivate = nullptr;
    KFbxDelete(mMessageEmitter);
    mMessageEmitter = nullptr;
    if (--gManagerCount == 0) {
        DestroyNamePool();
        KFCurve::ReleaseGlobals();
        OnManagerDestroyed();
    }
}

int KFbxSdkManager::GetManagerCount() { return gManagerCount; }

void KFbxSdkManager::GetFileFormatVersion(int& major, int& minor, int& revision) {
    SplitFbxVersion(FILE_FORMAT_VERSION, major, minor, revision);
}

// ----- Objects -----

KFbxObject* KFbxSdkManager::CreateObject(const KFbxClassId& classId, const char* name) {
    KFbxObject* object = classId.Create(this, name, nullptr);
    if (object) {
        object->SetRuntimeClassId(classId);
        RegisterObject(object);
    }
    return object;
}

KFbxObject* KFbxSdkManager::CreateObjectFrom(const KFbxClassId& classId, const char* name,
                                             const KFbxObject* source) {
    KFbxObject* object = classId.Create(this, name, source);
    if (object) {
        object->SetRuntimeClassId(source ? source->GetRuntimeClassId() : classId);
        RegisterObject(object);
    }
    return object;
}

void KFbxSdkManager::RegisterObject(KFbxPlug* plug) {
    if (!plug || !mPrivate || !plug->IsKindOf(KFbxObject::ClassId)) return;
    KFbxObject* object = static_cast<KFbxObject*>(plug);
    const unsigned kinds = KindMask(object);
    mPrivate->mObjects.Add(object, kinds);
    ForEachKindList(kinds, [&](auto list) { (mPrivate->*list).Add(object); });
}

void KFbxSdkManager::UnregisterObject(KFbxPlug* plug) {
    if (!plug || !mPrivate || !plug->IsKindOf(KFbxObject::ClassId)) return;
    KFbxObject* object = static_cast<KFbxObject*>(plug);
    // The class lists it joined, kept with its entry: its classes are not walked again.
    unsigned kinds = 0;
    if (!mPrivate->mObjects.Remove(object, &kinds)) kinds = KindMask(object);
    ForEachKindList(kinds, [&](auto list) { (mPrivate->*list).Remove(object); });
}

void KFbxSdkManager::KeepReference(KFbxObject* object) {
    if (!object || !mPrivate) return;
    mPrivate->mReferences.push_back(object);
    mPrivate->mProtected.push_back(object);
}

int KFbxSdkManager::GetObjectCount() const { return mPrivate ? mPrivate->mObjects.Count() : 0; }

KFbxObject* KFbxSdkManager::GetObject(int index) const {
    return mPrivate ? mPrivate->mObjects.At(index) : nullptr;
}

bool KFbxSdkManager::IsObjectRegistered(const KFbxObject* object) const {
    return object && mPrivate && mPrivate->mObjects.Contains(object);
}

KFbxObject* KFbxSdkManager::FindObjectByUniqueId(int uniqueId) const {
    if (!mPrivate) return nullptr;
    for (KFbxObject* object : mPrivate->mObjects.Snapshot())
        if (object->GetUniqueId() == uniqueId) return object;
    return nullptr;
}

void KFbxSdkManager::DestroyObjects(const KBaseArray<KFbxClassId>* keep, bool destroyNotification) {
    if (mPrivate) {
        // Destroying the first entry until none is left: each destruction unregisters it.
        auto drain = [](ObjectList& list, bool recursive) {
            while (KFbxObject* first = list.First()) {
                const int before = list.Count();
                first->Destroy(recursive, false);
                if (list.Count() >= before) list.Remove(first);
            }
        };
        drain(mPrivate->mScenes, true);
        drain(mPrivate->mNodes, true);
        const std::vector<KFbxObject*> spared = mPrivate->mProtected;
        for (KFbxObject* object : spared) UnregisterObject(object);
        drain(mPrivate->mDocuments, true);
        if (!keep) {
            drain(mPrivate->mObjects, false);
        } else {
            std::vector<KFbxObject*> gathered;
            for (int i = 0; i < keep->GetCount(); ++i) {
                for (KFbxObject* object : mPrivate->mObjects.Snapshot())
                    if (object->GetRuntimeClassId() == (*keep)[i]) gathered.push_back(object);
                for (KFbxObject* object : gathered) UnregisterObject(object);
            }
            drain(mPrivate->mObjects, false);
            for (KFbxObject* object : gathered) RegisterObject(object);
        }
        for (KFbxObject* object : spared) RegisterObject(object);
    }
    if (destroyNotification) SetUserNotification(nullptr);
}

bool KFbxSdkManager::IsDependentSource(const KFbxObject* owner, const KFbxObject* source,
                                       bool recursive, bool) {
    if (!owner || !source) return false;
    if (IsKind(owner, eFbxClass_KFbxNode)) {
        if (IsKind(source, eFbxClass_KFbxNode)) return recursive;
        if (IsKind(source, eFbxClass_KFbxNodeAttribute))
            return KFbxCountConnectedObjects(source->RootProperty,
                                             KFbxClassIdOf(eFbxClass_KFbxNode), false) <= 1;
        return IsKind(source, eFbxClass_KFbxConstraint) || IsKind(source, eFbxClass_KFbxDeformer);
    }
    if (IsKind(owner, eFbxClass_KFbxNodeAttribute)) {
        if (!IsKind(owner, eFbxClass_KFbxGeometry)) return false;
        return IsKind(source, eFbxClass_KFbxDeformer) ||
               IsKind(source, eFbxClass_KFbxGeometryWeightedMap);
    }
    if (IsKind(owner, eFbxClass_KFbxDeformer))
        return IsKind(owner, eFbxClass_KFbxSkin) && IsKind(source, eFbxClass_KFbxCluster);
    return IsKind(owner, eFbxClass_KFbxScene);
}

// ----- Classes -----

KFbxClassId KFbxSdkManager::RegisterClass(const char* name, const KFbxClassId& parent,
                                          KFbxObjectAllocator allocator,
                                          const char* fbxFileTypeName,
                                          const char* fbxFileSubTypeName) {
    auto& list = ClassList();
    const auto existing = list.find(KString(name));
    KFbxClassId classId;
    if (existing != list.end()) {
        // A second record of the name would never be reached from the list (nor freed).
        classId = existing->second;
    } else {
        classId = KFbxClassId(name, parent, allocator, fbxFileTypeName, fbxFileSubTypeName);
        if (!classId.IsValid()) return classId;
        list.emplace(KString(name), classId);
    }
    if (fbxFileTypeName && mPrivate)
        mPrivate->mTypeNameIndex.emplace(
            std::make_pair(KString(fbxFileTypeName), KString(fbxFileSubTypeName)), classId);
    return classId;
}

KFbxClassId KFbxDataType::FindClassByName(const char* name) {
    if (!name) return KFbxClassId();
    const auto& list = ClassList();
    const auto at = list.find(KString(name));
    return at == list.end() ? KFbxClassId() : at->second;
}

KFbxClassId KFbxSdkManager::FindNextClass(const char* name) {
    const auto& list = ClassList();
    if (!name) return list.empty() ? KFbxClassId() : list.begin()->second;
    auto at = list.find(KString(name));
    if (at == list.end() || ++at == list.end()) return KFbxClassId();
    return at->second;
}

int KFbxSdkManager::GetClassCount() { return int(ClassList().size()); }

KFbxClassId KFbxSdkManager::FindClassByFbxTypeName(const char* fbxFileTypeName,
                                                   const char* fbxFileSubTypeName) const {
    if (!mPrivate) return KFbxClassId();
    const auto at = mPrivate->mTypeNameIndex.find(
        std::make_pair(KString(fbxFileTypeName), KString(fbxFileSubTypeName)));
    return at == mPrivate->mTypeNameIndex.end() ? KFbxClassId() : at->second;
}

void KFbxSdkManager::RegisterRows(int first, int last) {
    for (int index = first; index <= last; ++index) {
        const EFbxClass row = EFbxClass(index);
        if (!KFbxIsClassBuilt(row)) continue;
        const KFbxClassRow& data = KFbxGetClassRow(row);
        const KFbxClassId parent =
            data.mParent == eFbxClass_None ? KFbxClassId() : KFbxClassIdOf(data.mParent);
        KFbxClassIdOf(row) =
            RegisterClass(data.mName, parent, KFbxGetClassAllocator(data.mAllocatorOf),
                          data.mFbxFileTypeName, data.mFbxFileSubTypeName);
        if (data.mObjectTypePrefix) KFbxClassIdOf(row).SetObjectTypePrefix(data.mObjectTypePrefix);
        if (data.mAllocatorOf == eFbxClass_None) KFbxClassIdOf(row).SetAbstract(true);
    }
}

void KFbxSdkManager::RegisterGeneratorClasses() {
    RegisterRows(eFbxClass_KFbxPreviewGenerator, eFbxClass_KFbxObjectThumbnailGenerator);
}

void KFbxSdkManager::RegisterUIClasses() {
    RegisterRows(eFbxClass_KFbxUIObject, eFbxClass_KFbxUIWidgetAlias);
}

bool RegisterProcessorClasses(KFbxSdkManager* manager) {
    if (manager)
        manager->RegisterRows(eFbxClass_KFbxProcessor, eFbxClass_KFbxProcessorShaderDependency);
    return true;
}

bool RegisterImageClasses(KFbxSdkManager* manager) {
    if (manager) manager->RegisterRows(eFbxClass_KFbxImage, eFbxClass_KFbxImageProcess);
    return true;
}

bool KFbxSdkManager::RegisterAllClasses() {
    RegisterRows(eFbxClass_KFbxObject, eFbxClass_KFbxAnimEvalClassic);
    // Every animation curve is a KFbxAnimCurveKFCurve made through KFbxAnimCurve's class.
    KFbxClassId& curve = KFbxClassIdOf(eFbxClass_KFbxAnimCurve);
    const KFbxClassId& implementation = KFbxClassIdOf(eFbxClass_KFbxAnimCurveKFCurve);
    if (curve.IsValid() && implementation.IsValid()) {
        curve.SetAllocator(implementation.GetAllocator());
        curve.SetAbstract(false);
        KFbxClassIdOf(eFbxClass_KFbxAnimCurveKFCurve) = curve;
    }
    KFbxAnimCurveKey::Hooks keyHooks;
    keyHooks.mNewDefault = &KFbxAnimCurveKFCurveKey::NewDefault;
    keyHooks.mNewCopy = &KFbxAnimCurveKFCurveKey::NewCopy;
    keyHooks.mDestroy = &KFbxAnimCurveKFCurveKey::Destroy;
    KFbxAnimCurveKey::SetHooks(keyHooks);
    for (const LogChannel& channel : LOG_CHANNELS)
        RegisterLogChannel(channel.mClass, channel.mChannel);
    RegisterRows(eFbxClass_KFbxImporter, eFbxClass_KFbxSubdiv);
    RegisterGeneratorClasses();
    RegisterUIClasses();
    RegisterRows(eFbxClass_KFbxImplementation, eFbxClass_KFbxCameraManipulator);
    KFbxBindingOperator::RegisterFunctions();
    RegisterProcessorClasses(this);
    RegisterImageClasses(this);
    return true;
}

void KFbxSdkManager::UnregisterAllClasses() {
    KFbxAnimCurveKey::SetHooks(KFbxAnimCurveKey::Hooks());
    KFbxBindingOperator::UnregisterFunctions();
    auto& list = ClassList();
    while (!list.empty()) {
        KFbxClassId classId = list.begin()->second;
        list.erase(list.begin());
        classId.Destroy();
    }
    // No stale handle survives: every static class id is empty until the next registration.
    for (KFbxClassId& classId : gFbxClassIds) classId = KFbxClassId();
    for (const LogChannel& channel : LOG_CHANNELS) UnregisterLogChannel(channel.mClass);
}

// ----- Services -----

KFbxMessageEmitter* KFbxSdkManager::GetMessageEmitter() {
    if (!mMessageEmitter) mMessageEmitter = KFbxNew<KFbxMessageEmitter>();
    return mMessageEmitter;
}

const char* KFbxSdkManager::Localize(const char* text, const char* defaultText) const {
    for (int i = 0; i < mLocalizations.GetCount(); ++i) {
        const KFbxLocalizationTable* table = mLocalizations[i]->GetTable();
        if (table && table->Contains(text)) return table->Lookup(text, defaultText);
    }
    return defaultText ? defaultText : text;
}

void KFbxSdkManager::AddLocalization(KFbxLocalization* localization) {
    if (localization) mLocalizations.Add(localization);
}

void KFbxSdkManager::RemoveLocalization(KFbxLocalization* localization) {
    for (int i = 0; i < mLocalizations.GetCount(); ++i) {
        if (mLocalizations[i] != localization) continue;
        mLocalizations.RemoveAt(i);
        return;
    }
}

KFbxXRefManager* KFbxSdkManager::GetXRefManager() const {
    return mPrivate ? &mPrivate->mXRefManager : nullptr;
}

KFbxLibrary* KFbxSdkManager::GetRootLibrary() const {
    return mPrivate ? mPrivate->mRootLibrary : nullptr;
}

KFbxLibrary* KFbxSdkManager::GetSystemLibrary() const {
    return mPrivate ? mPrivate->mSystemLibrary : nullptr;
}

KFbxLibrary* KFbxSdkManager::GetUserLibrary() const {
    return mPrivate ? mPrivate->mUserLibrary : nullptr;
}

void KFbxSdkManager::SetUserNotification(KFbxUserNotification* notification) {
    if (mUserNotification && mUserNotification != notification) {
        mUserNotification->Shutdown();
        KFbxDelete(mUserNotification);
    }
    mUserNotification = notification;
}

int KFbxSdkManager::FillReaderOptions(KFbxIOSettings* settings) {
    KFbxIOPluginRegistry* registry = GetIOPluginRegistry();
    return registry && settings ? registry->FillReaderIOSettings(*settings) : 0;
}

int KFbxSdkManager::FillWriterOptions(KFbxIOSettings* settings) {
    KFbxIOPluginRegistry* registry = GetIOPluginRegistry();
    return registry && settings ? registry->FillWriterIOSettings(*settings) : 0;
}

KFbxIOPluginRegistry* KFbxSdkManager::GetIOPluginRegistry() const {
    return mPrivate ? mPrivate->mIOPluginRegistry : nullptr;
}

void KFbxSdkManager::RegisterPlugin(KFbxPlugin* plugin) {
    if (!plugin || !mPrivate) return;
    for (KFbxPlugin* known : mPrivate->mPlugins)
        if (known == plugin) return;
    mPrivate->mPlugins.push_back(plugin);
}

void KFbxSdkManager::UnregisterPlugin(KFbxPlugin* plugin) {
    if (!mPrivate) return;
    auto& plugins = mPrivate->mPlugins;
    for (auto at = plugins.begin(); at != plugins.end(); ++at) {
        if (*at != plugin) continue;
        plugins.erase(at);
        return;
    }
}

void KFbxSdkManager::GetObjectArray(KBaseArray<KFbxPlugin*>& plugins) const {
    plugins.Clear();
    if (!mPrivate) return;
    for (KFbxPlugin* plugin : mPrivate->mPlugins) plugins.Add(plugin);
}

bool KFbxSdkManager::BroadcastPropertyChanged(const KFbxEventBase&) { return true; }

// ----- The manager's lists of scenes, nodes and documents -----

// A NULL manager has no objects; the index is not checked.
#define QOR_FBX_MANAGER_LIST(Type, CountFunction, EntryFunction, member)             \
    int KFbxSdkManager::CountFunction(const KFbxSdkManager* manager) {               \
        return manager && manager->mPrivate ? manager->mPrivate->member.Count() : 0; \
    }                                                                                \
    Type* KFbxSdkManager::EntryFunction(const KFbxSdkManager* manager, int index) {  \
        return manager && manager->mPrivate                                          \
                   ? static_cast<Type*>(manager->mPrivate->member.At(index))         \
                   : nullptr;                                                        \
    }
QOR_FBX_MANAGER_LIST(KFbxScene, GetSceneCount, GetScene, mScenes)
QOR_FBX_MANAGER_LIST(KFbxNode, GetNodeCount, GetNode, mNodes)
QOR_FBX_MANAGER_LIST(KFbxDocument, GetDocumentCount, GetDocument, mDocuments)
#undef QOR_FBX_MANAGER_LIST

}  // namespace QOR::Fbx
