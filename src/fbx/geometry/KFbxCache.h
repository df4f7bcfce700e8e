// KFbxCache: the description of an external point-cache file: its file name relative to the
// FBX file, its absolute name and its format, with the error table of the cache file
// services. The cache file services themselves (reading, writing and converting point
// caches) are not part of the toolkit.
#pragma once

#include "fbx/core/KError.h"
#include "fbx/core/KFbxObject.h"

namespace QOR::Fbx {

class KFbxCache : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxCache];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxCache* Create(KFbxSdkManager* manager, const char* name);
    KFbxCache(KFbxSdkManager* manager, const char* name);

    // Type 1 makes a cache from this one without copying it, type 2 copies this one.
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    KFbxCache* CloneCache(KFbxObject* container, int cloneType) const;
    bool CreateProperties(bool forceSet) override;
    // The object's construction; "CacheFileType" 0 without a source.
    bool ConstructFrom(const KFbxObject* source) override;

    void SetCacheFileName(const char* relative, const char* absolute);
    void GetCacheFileName(KString& relative, KString& absolute) const;
    const KError& GetError() const { return mError; }

    KFbxProperty CacheFileName;
    KFbxProperty CacheAbsoluteFileName;
    KFbxProperty CacheFileType;

private:
    KError mError;
};

}  // namespace QOR::Fbx
