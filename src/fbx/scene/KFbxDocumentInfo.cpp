#include "fbx/scene/KFbxDocumentInfo.h"

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxDateTime.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/scene/KFbxObjectCreation.h"

namespace QOR::Fbx {

namespace {

// A string or date-time child of a compound: found or created, written when new or forced.
void InitChild(KFbxProperty& handle, const KFbxProperty& compound, const char* name,
               const KFbxDataType& type, bool forceSet) {
    bool found = false;
    handle = KFbxProperty::CreateChild(compound, type, name, "", true, &found);
    if (!handle.IsValid() || (found && !forceSet)) return;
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
    KFbxObject::Copy(source);
    const auto& other = static_cast<const KFbxDocumentInfo&>(source);
    mTitle = other.mTitle;
    mSubject = other.mSubject;
    mAuthor = other.mAuthor;
    mKeywords = other.mKeywords;
    mRevision = other.mRevision;
    mComment = other.mComment;
    mSceneThumbnail = other.mSceneThumbnail;
    return *this;
}

bool KFbxDocumentInfo::CreateProperties(bool forceSet) {
    KFbxObject::CreateProperties(forceSet);
    KFbxProperty::InitString(DocumentUrl, this, "DocumentUrl", DTUrl, "", forceSet);
    KFbxProperty::InitString(SrcDocumentUrl, this, "SrcDocumentUrl", DTUrl, "", forceSet);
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
    return true;
}

}  // namespace QOR::Fbx
