// KFbxVideo: an image or movie file used by textures and lights ("Clip" in FBX files): its
// absolute file name (the property "Path") and relative file name, frame range and rate, and
// playback settings. A video connected to a texture or a light gives it its file names.
#pragma once

#include "fbx/core/KFbxObject.h"

namespace QOR::Fbx {

class KFbxVideo : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxVideo];
    KFbxClassId GetClassId() const override { return ClassId; }

    // "InterlaceMode" items.
    enum EInterlaceMode {
        eNONE = 0,
        eFIELDS = 1,
        eHALF_EVEN = 2,
        eHALF_ODD = 3,
        eFULL_EVEN = 4,
        eFULL_ODD = 5,
        eFULL_EVEN_ODD = 6
    };
    // "AccessMode" items.
    enum EAccessMode {
        eDISK = 0,
        eMEMORY = 1,
        eDISK_ASYNC = 2
    };

    static KFbxVideo* Create(KFbxSdkManager* manager, const char* name);
    KFbxVideo(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}

    // Type 1 carries the mipmap and original-format flags and the original and relative file
    // names; type 2 copies the properties only.
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    KFbxVideo* CloneVideo(KFbxObject* container, int cloneType) const;
    bool ConstructFrom(const KFbxObject* source) override;
    bool CreateProperties(bool forceSet) override;
    // A video connected to a texture gives it its names; to a light, its file name.
    bool OnConnectionEvent(const ConnectionEvent& event) override;
    KString GetTypeName() const override { return KString("Clip"); }
    KStringList GetTypeFlags() const override;

    // False for NULL or ""; a new name goes on to the first texture that uses the video.
    bool SetFileName(const char* name);
    KString GetFileName() const { return Path.GetStringValue(); }
    bool SetRelativeFileName(const char* name);
    const char* GetRelativeFileName() const { return mRelativeFileName.GetBuffer(); }
    void SetUseMipMap(bool use) { mUseMipMap = use; }
    bool GetUseMipMap() const { return mUseMipMap; }
    void SetOriginalFormat(bool original) { mOriginalFormat = original; }
    bool GetOriginalFormat() const { return mOriginalFormat; }
    void SetOriginalFilename(const char* name) { mOriginalFilename = name; }
    const char* GetOriginalFilename() const { return mOriginalFilename.GetBuffer(); }

    KFbxProperty FrameRate;
    KFbxProperty LastFrame;
    KFbxProperty Width;
    KFbxProperty Height;
    KFbxProperty Path;
    KFbxProperty StartFrame;
    KFbxProperty StopFrame;
    KFbxProperty PlaySpeed;
    KFbxProperty Offset;
    KFbxProperty InterlaceMode;
    KFbxProperty FreeRunning;
    KFbxProperty Loop;
    KFbxProperty AccessMode;

private:
    bool mUseMipMap = false;
    bool mOriginalFormat = true;
    KString mOriginalFilename;
    KString mRelativeFileName;
};

}  // namespace QOR::Fbx
