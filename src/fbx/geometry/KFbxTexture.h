// KFbxTexture: an image mapped onto surfaces, with the absolute and relative names of its
// file and the name of its media. This is the part of the class that the scene model uses: a
// video passes its file names to the textures that use it and a document gives textures
// their videos before writing; the class itself comes with the textures.
#pragma once

#include "fbx/core/KFbxObject.h"

namespace QOR::Fbx {

class KFbxTexture : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxTexture];
    KFbxClassId GetClassId() const override { return ClassId; }

    KFbxTexture(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}

    virtual const char* GetFileName() const = 0;
    // False for NULL or "" (the name is kept).
    virtual bool SetFileName(const char* name) = 0;
    virtual const char* GetRelativeFileName() const = 0;
    virtual bool SetRelativeFileName(const char* name) = 0;
    virtual KString GetMediaName() const = 0;
    virtual void SetMediaName(const char* name) = 0;
};

}  // namespace QOR::Fbx
