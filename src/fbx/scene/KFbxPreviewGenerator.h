// Preview generators: objects that make preview pictures of a target object. The object
// thumbnail generator makes a 100 x 100 8-bit RGBA raw image named "ThumbnailPreview" that
// the caller gives back through ReleasePreview.
#pragma once

#include "fbx/core/KFbxObject.h"

namespace QOR::Fbx {

class KFbxPreviewGenerator : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxPreviewGenerator];
    KFbxClassId GetClassId() const override { return ClassId; }

    KFbxPreviewGenerator(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}

    // Type 2 only: a new generator of this class under this name with a copy of every
    // property (values but those of references).
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    // The property lists compared in step (hierarchical names, data types, values but those
    // of references) as far as the shorter goes; false for NULL.
    virtual bool IsEquivalent(const KFbxObject* other) const;

    virtual KFbxObject* GeneratePreview() = 0;
    virtual bool PreviewHook(void*) { return true; }
    // Destroys the preview. True.
    virtual bool ReleasePreview(KFbxObject* preview);

    KFbxObject* GetTarget() const { return mTarget; }
    void SetTarget(KFbxObject* target) { mTarget = target; }

private:
    KFbxObject* mTarget = nullptr;
};

class KFbxThumbnailGenerator : public KFbxPreviewGenerator {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxThumbnailGenerator];
    KFbxClassId GetClassId() const override { return ClassId; }

    KFbxThumbnailGenerator(KFbxSdkManager* manager, const char* name)
        : KFbxPreviewGenerator(manager, name) {}
};

class KFbxObjectThumbnailGenerator : public KFbxThumbnailGenerator {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxObjectThumbnailGenerator];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxObjectThumbnailGenerator* Create(KFbxSdkManager* manager, const char* name);
    KFbxObjectThumbnailGenerator(KFbxSdkManager* manager, const char* name)
        : KFbxThumbnailGenerator(manager, name) {}

    // The "ThumbnailPreview" image (made through the target's manager, connected to nothing);
    // NULL without a target.
    KFbxObject* GeneratePreview() override;
    // Any other object thumbnail generator.
    bool IsEquivalent(const KFbxObject* other) const override;
};

}  // namespace QOR::Fbx
