/*
 * Gives each document information object its properties and copies or clones its contents.
 * CreateProperties fills the public handles in one of two ways: by building them from property ids
 * remembered for the class, or by finding or creating each property by name and then remembering
 * the ids. The HANDLES table ties the two together, since it fixes which id belongs to which
 * handle. The texts and the thumbnail are plain members outside the properties, so Copy moves them
 * separately.
 */
#include "fbx/scene/KFbxDocumentInfo.h"

#include <iterator>

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxDateTime.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/scene/KFbxObjectCreation.h"
#include "fbx/scene/KFbxPropertyRow.h"

namespace QOR::Fbx {

namespace {

// A string or date-time child of a compound: found or created, written when new or forced.
void InitChild(KFbxProperty& handle, const KFbxProperty& compound, const char* name,
               const KFbxDataType& type, bool forceSet) {
    bool found = false;
    handle = KFbxProperty::CreateChild(compound, type, name, "", true, &found);
    // A child that was already there keeps its value unless forced, so running this again does not
    // wipe what was set or read.
    if (!handle.IsValid() || (found && !forceSet)) return;
    // The value is passed by address with a type code, so the variable's type and the code have to
    // agree; hence a branch for each kind.
    if (type.GetType() == eFbxDateTime) {
        const KFbxDateTime zero;
        handle.Set(&zero, eFbxDateTime, false);
    } else {
        const KString empty;
        handle.Set(&empty, eFbxKString, false);
    }
}

}  // namespace

KFbxDocumentInfo* KFbxDocumentInfo::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxDocumentInfo>(manager, name);
}

KFbxObject* KFbxDocumentInfo::Clone(KFbxObject* container, int cloneType) const {
    return KFbxCloneByRule(*this, ClassId, container, cloneType, eCloneCopyAfterReference);
}

KFbxDocumentInfo* KFbxDocumentInfo::CloneAs(KFbxObject* container, int cloneType) const {
    return KFbxCloneAs<KFbxDocumentInfo>(this, container, cloneType);
}

KFbxObject& KFbxDocumentInfo::Copy(const KFbxObject& source) {
    if (!IsSameClassAs(&source)) return *this;
    // The base class deals with the property values. The handles are not assigned, because those
    // of the source refer to the source's own properties.
    KFbxObject::Copy(source);
    const auto& other = static_cast<const KFbxDocumentInfo&>(source);
    mTitle = other.mTitle;
    mSubject = other.mSubject;
    mAuthor = other.mAuthor;
    mKeywords = other.mKeywords;
    mRevision = other.mRevision;
    mComment = other.mComment;
    // Only the pointer is copied, so the thumbnail has to outlive both objects.
    mSceneThumbnail = other.mSceneThumbnail;
    return *this;
}

namespace {

// The handles in the order CreateProperties makes their properties; the table's address is also
// the key under which the class page keeps the ids at which an object found them.
constexpr KFbxProperty KFbxDocumentInfo::*HANDLES[] = {
    &KFbxDocumentInfo::DocumentUrl,
    &KFbxDocumentInfo::SrcDocumentUrl,
    &KFbxDocumentInfo::Original,
    &KFbxDocumentInfo::OriginalApplicationVendor,
    &KFbxDocumentInfo::OriginalApplicationName,
    &KFbxDocumentInfo::OriginalApplicationVersion,
    &KFbxDocumentInfo::OriginalDateTimeGMT,
    &KFbxDocumentInfo::OriginalFileName,
    &KFbxDocumentInfo::LastSaved,
    &KFbxDocumentInfo::LastSavedApplicationVendor,
    &KFbxDocumentInfo::LastSavedApplicationName,
    &KFbxDocumentInfo::LastSavedApplicationVersion,
    &KFbxDocumentInfo::LastSavedDateTimeGMT,
    &KFbxDocumentInfo::EmbeddedUrl};
// Taken from the table, now 14, so that the id array and the loops follow when a handle is added.
constexpr size_t HANDLE_COUNT = std::size(HANDLES);

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<KFbxProperty KFbxDocumentInfo::*const> KFbxDocumentInfo::PropertyHandles() {
    return HANDLES;
}

bool KFbxDocumentInfo::CreateProperties(bool forceSet) {
    KFbxObject::CreateProperties(forceSet);
    // An object that only finds its class's properties (every scene makes one) takes them at the
    // ids where the object before it found them, while no definition of the class changed since,
    // instead of looking each up by name.
    if (const int* ids = forceSet ? nullptr : KFbxFindRowIds(this, HANDLES, HANDLE_COUNT)) {
        PropertyPage* page = RootProperty.GetPage();
        // Position i in the ids must mean the same handle as position i in HANDLES; both are
        // written and read through that table.
        for (size_t i = 0; i < HANDLE_COUNT; ++i) this->*HANDLES[i] = KFbxProperty(page, ids[i]);
        // This path returns before the flag is set below, so it has to be set here too.
        EmbeddedUrl.ModifyFlag(PropertyFlag::NotSaved, true);
        return true;
    }
    KFbxProperty::InitString(DocumentUrl, this, "DocumentUrl", DTUrl, "", forceSet);
    KFbxProperty::InitString(SrcDocumentUrl, this, "SrcDocumentUrl", DTUrl, "", forceSet);
    // The compound comes before its members, since InitChild creates them under this handle.
    Original = KFbxProperty::Create(this, DTCompound, "Original");
    InitChild(OriginalApplicationVendor, Original, "ApplicationVendor", DTString, forceSet);
    InitChild(OriginalApplicationName, Original, "ApplicationName", DTString, forceSet);
    InitChild(OriginalApplicationVersion, Original, "ApplicationVersion", DTString, forceSet);
    InitChild(OriginalDateTimeGMT, Original, "DateTime_GMT", DTDateTime, forceSet);
    InitChild(OriginalFileName, Original, "FileName", DTString, forceSet);
    LastSaved = KFbxProperty::Create(this, DTCompound, "LastSaved");
    InitChild(LastSavedApplicationVendor, LastSaved, "ApplicationVendor", DTString, forceSet);
    InitChild(LastSavedApplicationName, LastSaved, "ApplicationName", DTString, forceSet);
    InitChild(LastSavedApplicationVersion, LastSaved, "ApplicationVersion", DTString, forceSet);
    InitChild(LastSavedDateTimeGMT, LastSaved, "DateTime_GMT", DTDateTime, forceSet);
    KFbxProperty::InitString(EmbeddedUrl, this, "DocumentEmbeddedUrl", DTUrl, "", forceSet);
    EmbeddedUrl.ModifyFlag(PropertyFlag::NotSaved, true);
    // A forced run writes values of its own instead of only finding the class's properties, so its
    // ids are not kept.
    if (forceSet) return true;
    int ids[HANDLE_COUNT];
    for (size_t i = 0; i < HANDLE_COUNT; ++i) {
        const KFbxProperty& handle = this->*HANDLES[i];
        // All or nothing: if even one of the 14 was not found on the class, no ids are kept and
        // the next object looks its properties up by name again. The handles are complete by then,
        // so the result is still true.
        if (!KFbxRowFoundOnClass(this, handle, KFbxPropertyDefault())) return true;
        ids[i] = handle.GetId();
    }
    KFbxKeepRowIds(this, HANDLES, ids, HANDLE_COUNT);
    return true;
}

}  // namespace QOR::Fbx
