// KFbxThumbnail: a small preview image of a document: its pixel format (RGB or RGBA), its
// size (64 x 64, 128 x 128 or a custom size taken from "CustomWidth" and "CustomHeight") and
// the pixels, tightly packed. Callers set the format, then the size, then the image.
#pragma once

#include <cstdint>

#include "fbx/core/KFbxObject.h"

namespace QOR::Fbx {

class KFbxThumbnail : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxThumbnail];
    KFbxClassId GetClassId() const override { return ClassId; }

    enum EDataFormat {
        eRGB_24 = 0,
        eRGBA_32 = 1
    };
    enum EImageSize {
        eNOT_SET = 0,
        e64x64 = 64,
        e128x128 = 128,
        eCUSTOM_SIZE = -1
    };

    static KFbxThumbnail* Create(KFbxSdkManager* manager, const char* name);
    KFbxThumbnail(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}

    // Type 1 copies format, size and image; type 2 starts under the empty name and copies
    // everything.
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    KFbxThumbnail* CloneThumbnail(KFbxObject* container, int cloneType) const;
    KFbxObject& Copy(const KFbxObject& source) override;
    bool ConstructFrom(const KFbxObject* source) override;
    bool CreateProperties(bool forceSet) override;

    // Any format other than 0 has four bytes a pixel; setting it leaves the pixels alone.
    int GetDataFormat() const { return mFormat; }
    void SetDataFormat(int format) { mFormat = format; }
    int GetSize() const { return mSize; }
    // Replaces the pixels by a buffer for the size and the current format (none for a size
    // other than 64, 128 and -1); -1 takes the custom width and height.
    void SetSize(int size);
    // 0 for a size other than 64, 128 and -1.
    int GetSizeInBytes() const;
    // Copies GetSizeInBytes bytes into the pixels; false without a size, or when the format
    // changed since SetSize (the buffer would not hold them).
    bool SetThumbnailImage(const uint8_t* pixels);
    uint8_t* GetThumbnailImage() const { return mPixels; }

    KFbxProperty CustomHeight;
    KFbxProperty CustomWidth;

protected:
    void Destruct(bool recursive, bool dependents) override;

private:
    void CopyImageFrom(const KFbxThumbnail& other);
    void FreePixels();

    int mFormat = eRGB_24;
    int mSize = eNOT_SET;
    uint8_t* mPixels = nullptr;
    int mPixelBytes = 0;
    int mCustomHeight = 0;
    int mCustomWidth = 0;
};

}  // namespace QOR::Fbx
