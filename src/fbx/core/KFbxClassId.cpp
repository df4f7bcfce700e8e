/*
 * Keeps the records behind class handles and answers questions about them, mostly by walking the
 * parent chain from a class towards its root. The handle methods write through the pointer even
 * when const, so copies of a handle share one record. The second half saves a class's default
 * values between objects: sealing notes the state of the class root page, retiring keeps the page
 * if that state still holds, and taking hands it back for reuse. Beside this, the events of one
 * rebuild are stored and found again only while page, type and edit count match.
 */
#include "fbx/core/KFbxClassId.h"

#include <cstddef>
#include <type_traits>

#include "fbx/core/KFbxClassDefaults.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxObject.h"
#include "fbx/core/KFbxProperty.h"
#include "fbx/core/KFbxQuery.h"
#include "fbx/core/PropertyPage.h"

namespace QOR::Fbx {

struct KFbxClassIdInfo {
    // First, so that a handle reads it through the record's address.
    KFbxClassLine mLine;
    KString mName;
    // Points at the parent's record without owning it, so parent records must outlive the walks
    // made from their subclasses.
    KFbxClassIdInfo* mParent = nullptr;
    KFbxObjectAllocator mAllocator = nullptr;
    KString mFbxFileTypeName;
    KString mFbxFileSubTypeName;
    KString mObjectTypePrefix;
    // The page of the class's default values, while objects of the class live.
    KFbxProperty mClassRootProperty;
    // The sealed class root page, its edit count and next id when sealed.
    const PropertyPage* mSealedPage = nullptr;
    // Compared at retirement: a page whose count has moved on since sealing is not kept.
    uint64_t mSealedEdits = 0;
    // Outlives mSealedPage, which retirement clears, because the ids of a kept page restart from
    // it when the page is taken up.
    int mSealedNextId = 0;
    // The class root page kept aside while the class has no objects.
    PropertyPage* mKeptDefaults = nullptr;
    // The events told to the last object that took the kept page up and left it as it was,
    // the object's type, the page, and the edit count with which it read then; forgotten when
    // that page goes.
    std::vector<KFbxNotedEvent> mRebuildEvents;
    const std::type_info* mRebuildType = nullptr;
    const PropertyPage* mRebuildPage = nullptr;
    uint64_t mRebuildEdits = 0;
    // Among those events, the writes made.
    int mRebuildWrites = 0;
    int mInstanceCount = 0;
    bool mAbstract = false;
    // The query of the class's views, made at the first view.
    KFbxQueryClassId* mSharedQuery = nullptr;
};

// The cast from a record's address to its first member is defined only for standard-layout types,
// so a virtual function here, or a member that is not standard-layout, stops the build.
static_assert(std::is_standard_layout_v<KFbxClassIdInfo> && offsetof(KFbxClassIdInfo, mLine) == 0,
              "a class handle reads the line at the record's address");

KFbxClassId::KFbxClassId(const char* name, const KFbxClassId& parent, KFbxObjectAllocator allocator,
                         const char* fbxFileTypeName, const char* fbxFileSubTypeName)
    : mInfo(KFbxNew<KFbxClassIdInfo>()) {
    if (!mInfo) return;
    mInfo->mName = name;
    mInfo->mParent = parent.mInfo;
    KFbxClassLine& line = mInfo->mLine;
    if (parent.mInfo) {
        line.mDepth = parent.mInfo->mLine.mDepth + 1;
        // Copies the parent's whole array; slots past the parent's depth are still null. A class
        // at depth 2 thus gets slots 0 and 1 here and adds itself in slot 2 below. A class at
        // depth 16 has no slot of its own, and tests against it go through IsDeeper.
        for (int depth = 0; depth < KFbxClassLine::KNOWN_DEPTH; ++depth)
            line.mLine[depth] = parent.mInfo->mLine.mLine[depth];
    }
    if (line.mDepth < KFbxClassLine::KNOWN_DEPTH) line.mLine[line.mDepth] = mInfo;
    mInfo->mAllocator = allocator;
    mInfo->mFbxFileTypeName = fbxFileTypeName ? fbxFileTypeName : "";
    mInfo->mFbxFileSubTypeName = fbxFileSubTypeName ? fbxFileSubTypeName : "";
}

void KFbxClassId::Destroy() {
    if (!mInfo) return;
    // A class root page that outlived its objects goes with its class.
    if (PropertyPage* page = mInfo->mClassRootProperty.GetPage()) page->RemoveProperty(0);
    // Must run while the handle still holds the record, since the kept page is found through it.
    KFbxDropKeptClassDefaults(*this);
    if (mInfo->mSharedQuery) mInfo->mSharedQuery->Unref();
    KFbxDelete(mInfo);
    mInfo = nullptr;
}

const char* KFbxClassId::GetName() const { return mInfo ? mInfo->mName.GetBuffer() : ""; }

KFbxClassId KFbxClassId::GetParent() const {
    KFbxClassId parent;
    if (mInfo) parent.mInfo = mInfo->mParent;
    return parent;
}

bool KFbxClassId::IsDeeper(const KFbxClassId& other) const {
    for (const KFbxClassIdInfo* info = mInfo; info; info = info->mParent)
        if (info == other.mInfo) return true;
    return false;
}

KFbxObject* KFbxClassId::Create(KFbxSdkManager* manager, const char* name,
                                const KFbxObject* source) const {
    // The walk ends at the first class with an allocator or the abstract mark. If C has no
    // allocator, its parent B is abstract without one, and A above has one, the walk passes C and
    // returns NULL at B, never reaching A.
    for (const KFbxClassIdInfo* info = mInfo; info; info = info->mParent) {
        if (info->mAllocator)
            return info->mAllocator(manager, name, source, info->mFbxFileTypeName.GetBuffer(),
                                    info->mFbxFileSubTypeName.GetBuffer());
        if (info->mAbstract) return nullptr;
    }
    return nullptr;
}

const char* KFbxClassId::GetFbxFileTypeName(bool inherited) const {
    if (!mInfo) return "";
    if (!inherited) return mInfo->mFbxFileTypeName.GetBuffer();
    for (const KFbxClassIdInfo* info = mInfo; info; info = info->mParent)
        if (!info->mFbxFileTypeName.IsEmpty()) return info->mFbxFileTypeName.GetBuffer();
    return "";
}

const char* KFbxClassId::GetFbxFileSubTypeName() const {
    return mInfo ? mInfo->mFbxFileSubTypeName.GetBuffer() : "";
}

const char* KFbxClassId::GetObjectTypePrefix() const {
    for (const KFbxClassIdInfo* info = mInfo; info; info = info->mParent)
        if (!info->mObjectTypePrefix.IsEmpty()) return info->mObjectTypePrefix.GetBuffer();
    return "";
}

KFbxObjectAllocator KFbxClassId::GetAllocator() const {
    return mInfo ? mInfo->mAllocator : nullptr;
}

KFbxProperty* KFbxClassId::GetClassRootProperty() const {
    return mInfo ? &mInfo->mClassRootProperty : nullptr;
}

KFbxQueryClassId* KFbxClassId::GetSharedQuery() const {
    if (!mInfo) return nullptr;
    // Made once and then reused; when NewQuery gives NULL nothing is stored, so the next call
    // tries again.
    if (!mInfo->mSharedQuery) mInfo->mSharedQuery = KFbxQueryClassId::NewQuery(*this);
    return mInfo->mSharedQuery;
}

int KFbxClassId::GetInstanceCount() const { return mInfo ? mInfo->mInstanceCount : 0; }

int KFbxClassId::IncInstanceCount() const { return mInfo ? ++mInfo->mInstanceCount : 0; }

int KFbxClassId::DecInstanceCount() const { return mInfo ? --mInfo->mInstanceCount : 0; }

bool KFbxClassId::SetAllocator(KFbxObjectAllocator allocator) const {
    if (!mInfo) return false;
    mInfo->mAllocator = allocator;
    return true;
}

bool KFbxClassId::SetFbxFileTypeName(const char* name) const {
    if (!mInfo) return false;
    mInfo->mFbxFileTypeName = name ? name : "";
    return true;
}

bool KFbxClassId::SetFbxFileSubTypeName(const char* name) const {
    if (!mInfo) return false;
    mInfo->mFbxFileSubTypeName = name ? name : "";
    return true;
}

bool KFbxClassId::SetAbstract(bool abstract) const {
    if (!mInfo) return false;
    mInfo->mAbstract = abstract;
    return true;
}

bool KFbxClassId::IsAbstract() const { return mInfo && mInfo->mAbstract; }

bool KFbxClassId::SetObjectTypePrefix(const char* prefix) const {
    if (!mInfo) return false;
    mInfo->mObjectTypePrefix = prefix ? prefix : "";
    return true;
}

// ----- Class root pages between objects -----

thread_local KFbxEventNotes* gFbxEventNotes = nullptr;

void KFbxSealClassDefaults(const KFbxClassId& classId) {
    // The const_cast is well defined because the constructor allocates the record as a non-const
    // object.
    KFbxClassIdInfo* info = const_cast<KFbxClassIdInfo*>(classId.GetInfo());
    PropertyPage* page = info ? info->mClassRootProperty.GetPage() : nullptr;
    if (!page) return;
    info->mSealedPage = page;
    info->mSealedEdits = page->GetEditCount();
    info->mSealedNextId = page->GetNextId();
}

void KFbxRetireClassDefaults(const KFbxClassId& classId) {
    KFbxClassIdInfo* info = const_cast<KFbxClassIdInfo*>(classId.GetInfo());
    PropertyPage* page = info ? info->mClassRootProperty.GetPage() : nullptr;
    if (!page) return;
    // Detached before the checks, so the class has no root page afterwards whichever way they go.
    info->mClassRootProperty = KFbxProperty();
    // Reuse is right only for the page as it was sealed: the same page, no instances of it, no
    // connected properties and the same edit count. Sealed at 12 edits and read now at 13, the
    // page is removed, and changed defaults do not reach later objects.
    const bool unchanged = page == info->mSealedPage && page->GetInstanceCount() == 0 &&
                           page->GetEditCount() == info->mSealedEdits &&
                           !page->HasConnectedProperties();
    info->mSealedPage = nullptr;
    if (!unchanged || info->mKeptDefaults) {
        // The noted page is compared by address alone, so it is forgotten before removal, lest a
        // new page at that address match old events.
        if (page == info->mRebuildPage) info->mRebuildPage = nullptr;
        page->RemoveProperty(0);
        return;
    }
    info->mKeptDefaults = page;
}

PropertyPage* KFbxTakeKeptClassDefaults(const KFbxClassId& classId) {
    KFbxClassIdInfo* info = const_cast<KFbxClassIdInfo*>(classId.GetInfo());
    PropertyPage* page = info ? info->mKeptDefaults : nullptr;
    if (!page) return nullptr;
    // From here the page belongs to the caller, or is removed below when its ids cannot restart.
    info->mKeptDefaults = nullptr;
    if (!page->RestartIds(info->mSealedNextId)) {
        if (page == info->mRebuildPage) info->mRebuildPage = nullptr;
        page->RemoveProperty(0);
        return nullptr;
    }
    return page;
}

void KFbxDropKeptClassDefaults(const KFbxClassId& classId) {
    if (PropertyPage* page = KFbxTakeKeptClassDefaults(classId)) page->RemoveProperty(0);
}

const std::vector<KFbxNotedEvent>* KFbxFindRebuildEvents(const KFbxClassId& classId,
                                                         const std::type_info& type,
                                                         uint64_t classEdits, int* writes) {
    const KFbxClassIdInfo* info = classId.GetInfo();
    // The null test on mRebuildPage comes first for a reason: a class without a root page would
    // otherwise match null with null and dereference an unset mRebuildType. The pointer returned
    // leads into the record and holds only until the events are replaced or the class destroyed.
    if (!info || !info->mRebuildPage || info->mRebuildPage != info->mClassRootProperty.GetPage() ||
        *info->mRebuildType != type || classEdits != info->mRebuildEdits)
        return nullptr;
    if (writes) *writes = info->mRebuildWrites;
    return &info->mRebuildEvents;
}

void KFbxKeepRebuildEvents(const KFbxClassId& classId, const std::type_info& type,
                           uint64_t classEdits, std::vector<KFbxNotedEvent>&& events) {
    KFbxClassIdInfo* info = const_cast<KFbxClassIdInfo*>(classId.GetInfo());
    if (!info) return;
    info->mRebuildEvents = std::move(events);
    info->mRebuildWrites = 0;
    for (const KFbxNotedEvent& event : info->mRebuildEvents)
        if (event.mKind == KFbxObject::eAfterWrite) ++info->mRebuildWrites;
    info->mRebuildType = &type;
    // May be null when the class has no root page; the search then finds nothing.
    info->mRebuildPage = info->mClassRootProperty.GetPage();
    info->mRebuildEdits = classEdits;
}

}  // namespace QOR::Fbx
