// KFbxDocumentInfo: the metadata of a document: where it lives and what it was made from
// ("DocumentUrl", "SrcDocumentUrl", "DocumentEmbeddedUrl"), which application made it first
// and which saved it last (the compounds "Original" and "LastSaved", whose members are
// addressed as "Original|FileName"), the descriptive texts and the scene thumbnail, which it
// points at but does not own.
#pragma once

#include <span>

#include "fbx/core/KFbxObject.h"

namespace QOR::Fbx {

class KFbxThumbnail;

class KFbxDocumentInfo : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxDocumentInfo];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxDocumentInfo* Create(KFbxSdkManager* manager, const char* name);
    KFbxDocumentInfo(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}

    // Both types copy this object into the clone.
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    KFbxDocumentInfo* CloneAs(KFbxObject* container, int cloneType) const;
    // Names, property values, the six texts and the thumbnail (shared).
    KFbxObject& Copy(const KFbxObject& source) override;
    bool CreateProperties(bool forceSet) override;

    void SetSceneThumbnail(KFbxThumbnail* thumbnail) { mSceneThumbnail = thumbnail; }
    KFbxThumbnail* GetSceneThumbnail() const { return mSceneThumbnail; }

    // The property handles below in the order CreateProperties makes their properties.
    static std::span<KFbxProperty KFbxDocumentInfo::*const> PropertyHandles();

    KFbxProperty DocumentUrl;
    KFbxProperty SrcDocumentUrl;
    KFbxProperty Original;
    KFbxProperty OriginalApplicationVendor;
    KFbxProperty OriginalApplicationName;
    KFbxProperty OriginalApplicationVersion;
    KFbxProperty OriginalDateTimeGMT;
    KFbxProperty OriginalFileName;
    KFbxProperty LastSaved;
    KFbxProperty LastSavedApplicationVendor;
    KFbxProperty LastSavedApplicationName;
    KFbxProperty LastSavedApplicationVersion;
    KFbxProperty LastSavedDateTimeGMT;
    KFbxProperty EmbeddedUrl;

    KString mTitle;
    KString mSubject;
    KString mAuthor;
    KString mKeywords;
    KString mRevision;
    KString mComment;

private:
    KFbxThumbnail* mSceneThumbnail = nullptr;
};

}  // namespace QOR::Fbx
