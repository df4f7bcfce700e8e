/*
 * Converts and copies pixels between images of different encodings and keeps an image's buffer in
 * step with its properties. CopyImage first gives the destination the source's format, then
 * CopyRegion locks both images and describes them as regions, and CopyFrom clips the rectangle and
 * moves it row by row, with memcpy for equal formats and ConvertPixels otherwise. Property writes
 * only mark a buffer out of date; the allocation waits for the next lock, so a pointer from an
 * earlier lock may be stale after a change of size.
 */
#include "fbx/scene/KFbxImage.h"

#include <algorithm>
#include <cstring>

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxMemory.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/scene/KFbxObjectCreation.h"
#include "fbx/scene/KFbxPropertyRow.h"

namespace QOR::Fbx {

namespace {

// The position of an item is its value in EComponentEncoding, and below in EPixelEncoding, because
// GetFormat puts the property's integer straight into a KFbxImageFormat. Reordering a list would
// change the meaning of stored values.
const char* const COMPONENT_ITEMS[] = {"8bit", "16bit", "32bitfloat", nullptr};
const char* const PIXEL_ITEMS[] = {"RGB", "RGBA", "BGR", "BGRA", nullptr};

using I = KFbxImage;
const KFbxPropertyRow<I> PROPERTIES[] = {
    {&I::ComponentEncoding, "ComponentEncoding", &DTEnum, DefaultEnum(0, COMPONENT_ITEMS)},
    {&I::PixelEncoding, "PixelEncoding", &DTEnum, DefaultEnum(1, PIXEL_ITEMS)},
    {&I::Url, "Url", &DTUrl, DefaultString("")},
};

bool HasAlpha(int pixelEncoding) {
    return pixelEncoding == KFbxImageFormat::eRGBA || pixelEncoding == KFbxImageFormat::eBGRA;
}
bool IsBlueFirst(int pixelEncoding) {
    return pixelEncoding == KFbxImageFormat::eBGR || pixelEncoding == KFbxImageFormat::eBGRA;
}

// One channel value of one encoding as another.
template <typename To, typename From> To ConvertChannel(From v);
template <> uint8_t ConvertChannel(uint8_t v) { return v; }
// 257 is 65535 / 255, so the full range maps exactly: 255 becomes 65535 and 128 becomes 32896.
template <> uint16_t ConvertChannel(uint8_t v) { return uint16_t(v * 257); }
// The factor is 1/255 as a float.
template <> float ConvertChannel(uint8_t v) { return float(v) * 0.003921568859368563f; }
// Undoes the multiplication by 257 exactly, but truncates the values between: 32896 gives 128, and
// so does 33152.
template <> uint8_t ConvertChannel(uint16_t v) { return uint8_t(v / 257); }
template <> uint16_t ConvertChannel(uint16_t v) { return v; }
// The factor is 1/65535 as a float.
template <> float ConvertChannel(uint16_t v) { return float(v) * 1.5259021893143654e-05f; }
template <> uint8_t ConvertChannel(float v) { return KFbxImageFormat::FloatTo8(v); }
template <> uint16_t ConvertChannel(float v) { return KFbxImageFormat::FloatTo16(v); }
template <> float ConvertChannel(float v) { return v; }

template <typename T> T Opaque();
template <> uint8_t Opaque() { return 255; }
template <> uint16_t Opaque() { return 65535; }
template <> float Opaque() { return 1.0f; }

// Converts count tightly packed pixels, one at a time, through local arrays. The memcpy calls let
// both buffers start at any byte address, whatever alignment From and To need. Both formats must
// have 3 or 4 channels, which ConvertPixels checks beforehand.
template <typename To, typename From>
void Convert(const KFbxImageFormat& toFormat, const void* source, const KFbxImageFormat& fromFormat,
             int count, void* destination) {
    const int fromChannels = fromFormat.GetChannelCount();
    const int toChannels = toFormat.GetChannelCount();
    const bool fromAlpha = HasAlpha(fromFormat.mPixelEncoding);
    const bool toAlpha = HasAlpha(toFormat.mPixelEncoding);
    // Red and blue trade places only when exactly one side is blue first. BGR to BGRA needs no
    // swap, while RGB to BGRA does.
    const bool swap =
        IsBlueFirst(fromFormat.mPixelEncoding) != IsBlueFirst(toFormat.mPixelEncoding);
    const auto* from = static_cast<const unsigned char*>(source);
    auto* to = static_cast<unsigned char*>(destination);
    for (int p = 0; p < count; ++p) {
        From in[4];
        To out[4];
        std::memcpy(in, from + size_t(p) * fromChannels * sizeof(From),
                    size_t(fromChannels) * sizeof(From));
        // With swap, 2 - c reads channels 2, 1, 0 for outputs 0, 1, 2, so green stays in the
        // middle.
        for (int c = 0; c < 3; ++c) out[c] = ConvertChannel<To>(in[swap ? 2 - c : c]);
        // A source of three channels leaves in[3] unset, so it is read only when the source has
        // alpha.
        if (toAlpha) out[3] = fromAlpha ? ConvertChannel<To>(in[3]) : Opaque<To>();
        std::memcpy(to + size_t(p) * toChannels * sizeof(To), out, size_t(toChannels) * sizeof(To));
    }
}

// Second half of the type choice: ConvertPixels has fixed From by the source's encoding, and this
// switch fixes To, which gives nine possible pairs.
template <typename From>
bool ConvertFrom(const KFbxImageFormat& toFormat, const void* source,
                 const KFbxImageFormat& fromFormat, int count, void* destination) {
    switch (toFormat.mComponentEncoding) {
        case KFbxImageFormat::e8Bit:
            Convert<uint8_t, From>(toFormat, source, fromFormat, count, destination);
            return true;
        case KFbxImageFormat::e16Bit:
            Convert<uint16_t, From>(toFormat, source, fromFormat, count, destination);
            return true;
        case KFbxImageFormat::e32BitFloat:
            Convert<float, From>(toFormat, source, fromFormat, count, destination);
            return true;
        default:
            return false;
    }
}

}  // namespace

// ----- KFbxImageFormat -----

int KFbxImageFormat::GetChannelCount() const {
    switch (mPixelEncoding) {
        case eRGB:
        case eBGR:
            return 3;
        case eRGBA:
        case eBGRA:
            return 4;
        default:
            return 0;
    }
}

int KFbxImageFormat::GetChannelSize() const {
    switch (mComponentEncoding) {
        case e8Bit:
            return 1;
        case e16Bit:
            return 2;
        case e32BitFloat:
            return 4;
        default:
            return 0;
    }
}

uint8_t KFbxImageFormat::FloatTo8(float value) {
    // Written as a negation so that NaN also ends here as 0; converting NaN to an integer would be
    // undefined.
    if (!(value > 0.0f)) return 0;
    if (value >= 1.0f) return 255;
    // Adding 0.5 rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128.
    return uint8_t(value * 255.0f + 0.5f);
}

// Same scheme as FloatTo8, NaN included: 0.5 gives 32767.5 + 0.5 = 32768.
uint16_t KFbxImageFormat::FloatTo16(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 1.0f) return 65535;
    return uint16_t(value * 65535.0f + 0.5f);
}

bool KFbxImageFormat::ConvertPixels(const KFbxImageFormat& destinationFormat, const void* source,
                                    const KFbxImageFormat& sourceFormat, int count,
                                    void* destination) {
    // Zero bytes per pixel means that one of the encodings is outside its list. With those gone,
    // the default case below can only be e32BitFloat.
    if (destinationFormat.GetBytesPerPixel() == 0 || sourceFormat.GetBytesPerPixel() == 0)
        return false;
    switch (sourceFormat.mComponentEncoding) {
        case e8Bit:
            return ConvertFrom<uint8_t>(destinationFormat, source, sourceFormat, count,
                                        destination);
        case e16Bit:
            return ConvertFrom<uint16_t>(destinationFormat, source, sourceFormat, count,
                                         destination);
        default:
            return ConvertFrom<float>(destinationFormat, source, sourceFormat, count, destination);
    }
}

// ----- KFbxImageRegion -----

bool KFbxImageRegion::CopyFrom(int dx, int dy, const KFbxImageRegion& source, int sx, int sy,
                               int width, int height) {
    if (!mPixels || !source.mPixels || dx < 0 || dy < 0 || sx < 0 || sy < 0 || dx >= mWidth ||
        dy >= mHeight || sx >= source.mWidth || sy >= source.mHeight)
        return false;
    const size_t toPixel = size_t(mFormat.GetBytesPerPixel());
    const size_t fromPixel = size_t(source.mFormat.GetBytesPerPixel());
    if (toPixel == 0 || fromPixel == 0) return false;
    // The origins are known to be inside, so the room left is at least 1 on both sides. Asking for
    // 6 columns at dx 8 of 10, from sx 1 of 5, gives min(6, 2, 4) = 2. A negative width or height
    // becomes 0, and the call then copies nothing but still returns true.
    width = std::max(0, std::min({width, mWidth - dx, source.mWidth - sx}));
    height = std::max(0, std::min({height, mHeight - dy, source.mHeight - sy}));
    const bool same = mFormat == source.mFormat;
    for (int i = 0; i < height; ++i) {
        // Rows follow each other without padding, so the row stride is the width times the bytes
        // per pixel. The casts to size_t come before the multiplications so that offsets in large
        // images do not overflow int.
        const auto* from = static_cast<const unsigned char*>(source.mPixels) +
                           (size_t(sy + i) * size_t(source.mWidth) + size_t(sx)) * fromPixel;
        auto* to = static_cast<unsigned char*>(mPixels) +
                   (size_t(dy + i) * size_t(mWidth) + size_t(dx)) * toPixel;
        if (same)
            std::memcpy(to, from, size_t(width) * toPixel);
        else
            KFbxImageFormat::ConvertPixels(mFormat, from, source.mFormat, width, to);
    }
    return true;
}

// ----- KFbxImage -----

KFbxImage* KFbxImage::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxImage>(manager, name);
}

KFbxObject* KFbxImage::Clone(KFbxObject* container, int cloneType) const {
    // The virtual GetClassId passes the class of the actual image, so a raw or tiled image is not
    // cloned as a plain KFbxImage.
    KFbxObject* clone = KFbxCloneByRule(*this, GetClassId(), container, cloneType);
    // The const_cast is needed because locking is not const: a read lock may reallocate the
    // source's buffer.
    if (clone) CopyImage(*static_cast<KFbxImage*>(clone), const_cast<KFbxImage&>(*this));
    return clone;
}

bool KFbxImage::CreateProperties(bool forceSet) {
    KFbxObject::CreateProperties(forceSet);
    KFbxProperty::InitInt(Width, this, "Width", DTInteger, 0, true);
    KFbxProperty::InitInt(Height, this, "Height", DTInteger, 0, true);
    KFbxInitProperties(this, PROPERTIES, forceSet);
    return true;
}

KFbxImageFormat KFbxImage::GetFormat() const {
    return {ComponentEncoding.GetIntValue(), PixelEncoding.GetIntValue()};
}

bool KFbxImage::SetFormat(const KFbxImageFormat& format, int width, int height) {
    // On a buffered image these writes only mark the buffer, so no buffer is allocated for a
    // half-changed combination of size and encodings.
    Width.Set(&width, eFbxInteger);
    Height.Set(&height, eFbxInteger);
    ComponentEncoding.Set(&format.mComponentEncoding, eFbxEnum);
    PixelEncoding.Set(&format.mPixelEncoding, eFbxEnum);
    return true;
}

// The destination has its new format and size even when the copy then returns false, as it does
// for images without pixels.
bool KFbxImage::CopyImage(KFbxImage& destination, KFbxImage& source) {
    const int width = source.GetWidth();
    const int height = source.GetHeight();
    destination.SetFormat(source.GetFormat(), width, height);
    return CopyRegion(destination, 0, 0, source, 0, 0, width, height);
}

bool KFbxImage::CopyRegion(KFbxImage& destination, int dx, int dy, KFbxImage& source, int sx,
                           int sy, int width, int height) {
    KFbxImageRegion from;
    // A lock sizes the buffer by the same properties that fill in the rest of the region, so
    // pixels and dimensions agree. A null lock is left for CopyFrom to refuse, and both unlocks
    // run whether or not the copy succeeded.
    from.mPixels = source.LockForRead();
    from.mFormat = source.GetFormat();
    from.mWidth = source.GetWidth();
    from.mHeight = source.GetHeight();
    KFbxImageRegion to;
    to.mPixels = destination.LockForWrite();
    to.mFormat = destination.GetFormat();
    to.mWidth = destination.GetWidth();
    to.mHeight = destination.GetHeight();
    const bool copied = to.CopyFrom(dx, dy, from, sx, sy, width, height);
    destination.UnlockWrite();
    source.UnlockRead();
    return copied;
}

// ----- The buffer -----

void KFbxImageBuffer::Update(const KFbxImage& image) {
    if (!mOutOfDate) return;
    // Cleared before anything can fail: after a failed allocation the image stays without pixels
    // until another property write sets the mark again.
    mOutOfDate = false;
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    uint64_t size = 0;
    // Computed in 64 bits: 30000 x 30000 pixels of 4 bytes are 3600000000 bytes, too many for a
    // 32-bit int. That is also beyond MAX_BUFFER_SIZE (2147483648), so such an image gets no
    // buffer.
    if (width > 0 && height > 0)
        size = uint64_t(image.GetFormat().GetBytesPerPixel()) * uint64_t(width) * uint64_t(height);
    if (size > KFbxImage::MAX_BUFFER_SIZE) size = 0;
    // Only the byte count matters: going from 4 x 2 to 2 x 4 in RGBA stays at 32 bytes and keeps
    // the old contents.
    if (size == mSize) return;
    Release();
    if (size == 0) return;
    mPixels = KFbxCalloc(size_t(size), 1);
    if (mPixels) mSize = size_t(size);
}

// Resetting both fields keeps the destructor from freeing again what Destruct has already
// released.
void KFbxImageBuffer::Release() {
    KFbxFree(mPixels);
    mPixels = nullptr;
    mSize = 0;
}

// ----- The images with a buffer -----

void* KFbxBufferedImage::Lock() {
    UpdateBuffer();
    return mBuffer.GetPixels();
}

bool KFbxBufferedImage::OnPropertyEvent(int kind, const KFbxProperty& property) {
    // Any property counts, even "Url"; the size comparison in Update makes the extra marks cheap.
    if (kind == eAfterWrite) mBuffer.MarkOutOfDate();
    return KFbxImage::OnPropertyEvent(kind, property);
}

void KFbxBufferedImage::Destruct(bool recursive, bool dependents) {
    KFbxImage::Destruct(recursive, dependents);
    mBuffer.Release();
}

KFbxRawImage* KFbxRawImage::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxRawImage>(manager, name);
}

// The result refers to a member that the next call overwrites. Its mPixels is null when the image
// has no buffer, and goes stale once a later lock resizes the buffer.
const KFbxImageRegion& KFbxRawImage::GetRegion() {
    mRegion.mPixels = Lock();
    mRegion.mReserved[0] = mRegion.mReserved[1] = 0;
    mRegion.mWidth = GetWidth();
    mRegion.mHeight = GetHeight();
    mRegion.mFormat = GetFormat();
    return mRegion;
}

KFbxTiledImage* KFbxTiledImage::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxTiledImage>(manager, name);
}

}  // namespace QOR::Fbx
