// Images in memory: KFbxImage describes a picture by its properties ("Width", "Height",
// "ComponentEncoding" 8bit / 16bit / 32bitfloat, "PixelEncoding" RGB / RGBA / BGR / BGRA,
// "Url") and reaches its pixels through locks; the base class has none. KFbxRawImage and
// KFbxTiledImage own one zero-filled buffer that follows the properties: a property write marks
// it out of date and the next lock resizes it when its size in bytes changed (a change that
// keeps the size keeps the bytes).
//
// Copies between images convert every pair of encodings. A destination channel of alpha that
// the source has no alpha for is opaque (the encoding's maximum).
#pragma once

#include <cstddef>
#include <cstdint>

#include "fbx/core/KFbxObject.h"

namespace QOR::Fbx {

struct KFbxImageFormat {
    enum EComponentEncoding {
        e8Bit = 0,
        e16Bit = 1,
        e32BitFloat = 2
    };
    enum EPixelEncoding {
        eRGB = 0,
        eRGBA = 1,
        eBGR = 2,
        eBGRA = 3
    };

    int32_t mComponentEncoding = e8Bit;
    int32_t mPixelEncoding = eRGBA;

    bool operator==(const KFbxImageFormat& other) const {
        return mComponentEncoding == other.mComponentEncoding &&
               mPixelEncoding == other.mPixelEncoding;
    }
    // 3 or 4; 0 for an encoding outside the list.
    int GetChannelCount() const;
    // 1, 2 or 4; 0 outside the list.
    int GetChannelSize() const;
    // Their product: 3, 4, 6, 8, 12 or 16; 0 when either is outside the list.
    int GetBytesPerPixel() const { return GetChannelCount() * GetChannelSize(); }

    // Converts count pixels of a row; a format outside the lists converts nothing (false).
    static bool ConvertPixels(const KFbxImageFormat& destinationFormat, const void* source,
                              const KFbxImageFormat& sourceFormat, int count, void* destination);
    static uint8_t FloatTo8(float value);
    static uint16_t FloatTo16(float value);
};

// A pixel buffer described for a copy.
struct KFbxImageRegion {
    void* mPixels = nullptr;
    KFbxImageFormat mFormat;
    int32_t mReserved[2] = {0, 0};
    int mWidth = 0;
    int mHeight = 0;

    // Copies width x height pixels from source (sx, sy) to this region at (dx, dy), clipped to
    // the room in both; false, nothing copied, for an origin outside either image, a region
    // without pixels or a format outside the lists.
    bool CopyFrom(int dx, int dy, const KFbxImageRegion& source, int sx, int sy, int width,
                  int height);
};

class KFbxImage : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxImage];
    KFbxClassId GetClassId() const override { return ClassId; }

    // Buffers beyond this are not allocated (the image then has no pixels).
    static constexpr uint64_t MAX_BUFFER_SIZE = uint64_t(1) << 31;

    static KFbxImage* Create(KFbxSdkManager* manager, const char* name);
    KFbxImage(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}

    // Type 1 from this image, type 2 a new image under this one's name; then CopyImage.
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    // "Width" and "Height" (0, always written), "ComponentEncoding" (8bit),
    // "PixelEncoding" (RGBA), "Url" ("").
    bool CreateProperties(bool forceSet) override;

    virtual void* LockForRead() { return nullptr; }
    virtual void UnlockRead() {}
    virtual void* LockForWrite() { return nullptr; }
    virtual void UnlockWrite() {}

    KFbxImageFormat GetFormat() const;
    int GetWidth() const { return Width.GetIntValue(); }
    int GetHeight() const { return Height.GetIntValue(); }
    // Writes the size and the two encodings. True.
    bool SetFormat(const KFbxImageFormat& format, int width, int height);
    // The source's format and size given to the destination, then every pixel copied.
    static bool CopyImage(KFbxImage& destination, KFbxImage& source);
    // Copies through the locks; false when an image has no pixels or an origin lies outside.
    static bool CopyRegion(KFbxImage& destination, int dx, int dy, KFbxImage& source, int sx,
                           int sy, int width, int height);

    KFbxProperty Width;
    KFbxProperty Height;
    KFbxProperty ComponentEncoding;
    KFbxProperty PixelEncoding;
    KFbxProperty Url;
};

// The buffer shared by the raw and the tiled image.
class KFbxImageBuffer {
public:
    KFbxImageBuffer() = default;
    KFbxImageBuffer(const KFbxImageBuffer&) = delete;
    KFbxImageBuffer& operator=(const KFbxImageBuffer&) = delete;
    ~KFbxImageBuffer() { Release(); }

    void MarkOutOfDate() { mOutOfDate = true; }
    // Resizes (zero-filled) when out of date and the size in bytes changed.
    void Update(const KFbxImage& image);
    void Release();
    void* GetPixels() const { return mPixels; }
    size_t GetSize() const { return mSize; }

private:
    void* mPixels = nullptr;
    size_t mSize = 0;
    bool mOutOfDate = false;
};

// An image with its own buffer: the locks bring it up to date and answer it; every property
// write marks it out of date.
class KFbxBufferedImage : public KFbxImage {
public:
    KFbxBufferedImage(KFbxSdkManager* manager, const char* name) : KFbxImage(manager, name) {}

    void* LockForRead() override { return Lock(); }
    void* LockForWrite() override { return Lock(); }
    void* Lock();
    void UpdateBuffer() { mBuffer.Update(*this); }
    size_t GetBufferSize() const { return mBuffer.GetSize(); }
    bool OnPropertyEvent(int kind, const KFbxProperty& property) override;

protected:
    void Destruct(bool recursive, bool dependents) override;

private:
    KFbxImageBuffer mBuffer;
};

class KFbxRawImage : public KFbxBufferedImage {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxRawImage];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxRawImage* Create(KFbxSdkManager* manager, const char* name);
    KFbxRawImage(KFbxSdkManager* manager, const char* name) : KFbxBufferedImage(manager, name) {}

    // The buffer brought up to date and described.
    const KFbxImageRegion& GetRegion();

private:
    KFbxImageRegion mRegion;
};

class KFbxTiledImage : public KFbxBufferedImage {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxTiledImage];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxTiledImage* Create(KFbxSdkManager* manager, const char* name);
    KFbxTiledImage(KFbxSdkManager* manager, const char* name) : KFbxBufferedImage(manager, name) {}
};

}  // namespace QOR::Fbx
