/*
 * Holds a small preview image as a format, a size and an owned pixel buffer, and carries the three
 * through cloning and copying. SetSize is where the buffer gets allocated: it asks GetSizeInBytes,
 * which depends on the format, so the format has to be set first and the pixels handed over last.
 * CopyImageFrom keeps to the same order. Setting a size drops the previous pixels, and Destruct
 * and ConstructFrom release them too.
 */
#include "fbx/scene/KFbxThumbnail.h"

#include <cstring>

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxMemory.h"
#include "fbx/scene/KFbxObjectCreation.h"

namespace QOR::Fbx {

namespace {

constexpr int DEFAULT_CUSTOM_SIZE = 100;

}  // namespace

KFbxThumbnail* KFbxThumbnail::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxThumbnail>(manager, name);
}

KFbxObject* KFbxThumbnail::Clone(KFbxObject* container, int cloneType) const {
    KFbxObject* clone = KFbxCloneByRule(*this, ClassId, container, cloneType, eCloneEmptyNameDeep);
    // Format, size and pixels are plain members rather than properties, so a reference clone is
    // given them explicitly here.
    if (clone && cloneType == eReferenceClone)
        static_cast<KFbxThumbnail*>(clone)->CopyImageFrom(*this);
    return clone;
}

KFbxThumbnail* KFbxThumbnail::CloneThumbnail(KFbxObject* container, int cloneType) const {
    return KFbxCloneAs<KFbxThumbnail>(this, container, cloneType);
}

KFbxObject& KFbxThumbnail::Copy(const KFbxObject& source) {
    if (!IsSameClassAs(&source)) return *this;
    // The base copy comes first because, for a custom size, SetSize reads the width and height
    // properties of this object, not of the source.
    KFbxObject::Copy(source);
    CopyImageFrom(static_cast<const KFbxThumbnail&>(source));
    return *this;
}

void KFbxThumbnail::CopyImageFrom(const KFbxThumbnail& other) {
    mFormat = other.mFormat;
    SetSize(other.mSize);
    if (other.mPixels) SetThumbnailImage(other.mPixels);
}

bool KFbxThumbnail::ConstructFrom(const KFbxObject* source) {
    const bool result = KFbxObject::ConstructFrom(source);
    FreePixels();
    mFormat = eRGB_24;
    mSize = eNOT_SET;
    return result;
}

bool KFbxThumbnail::CreateProperties(bool forceSet) {
    KFbxObject::CreateProperties(forceSet);
    KFbxProperty::InitInt(CustomHeight, this, "CustomHeight", DTInteger, DEFAULT_CUSTOM_SIZE,
                          forceSet);
    KFbxProperty::InitInt(CustomWidth, this, "CustomWidth", DTInteger, DEFAULT_CUSTOM_SIZE,
                          forceSet);
    return true;
}

void KFbxThumbnail::FreePixels() {
    KFbxFree(mPixels);
    mPixels = nullptr;
    mPixelBytes = 0;
}

void KFbxThumbnail::SetSize(int size) {
    FreePixels();
    mSize = size;
    if (size == eCUSTOM_SIZE) {
        mCustomHeight = CustomHeight.GetIntValue();
        mCustomWidth = CustomWidth.GetIntValue();
    }
    const int bytes = GetSizeInBytes();
    if (bytes <= 0) return;
    mPixels = static_cast<uint8_t*>(KFbxMalloc(size_t(bytes)));
    if (mPixels) mPixelBytes = bytes;
}

// A 64 x 64 RGB image takes 64 * 64 * 3 = 12288 bytes. A custom size uses the width and height
// read by the last SetSize, so later property changes do not count until it runs again.
int KFbxThumbnail::GetSizeInBytes() const {
    const int64_t pixelBytes = mFormat == eRGB_24 ? 3 : 4;
    int64_t pixels = 0;
    if (mSize == e64x64 || mSize == e128x128)
        pixels = int64_t(mSize) * mSize;
    else if (mSize == eCUSTOM_SIZE && mCustomWidth > 0 && mCustomHeight > 0)
        pixels = int64_t(mCustomWidth) * mCustomHeight;
    const int64_t bytes = pixels * pixelBytes;
    // A custom size beyond what a buffer can be is no image.
    return bytes <= INT32_MAX ? int(bytes) : 0;
}

bool KFbxThumbnail::SetThumbnailImage(const uint8_t* pixels) {
    if (mSize == eNOT_SET || !pixels) return false;
    const int bytes = GetSizeInBytes();
    // If a 64 x 64 RGB image is switched to RGBA, 16384 bytes are wanted but 12288 are held, so
    // the copy is refused.
    if (!mPixels || bytes != mPixelBytes) return false;
    std::memcpy(mPixels, pixels, size_t(bytes));
    return true;
}

void KFbxThumbnail::Destruct(bool recursive, bool dependents) {
    FreePixels();
    KFbxObject::Destruct(recursive, dependents);
}

}  // namespace QOR::Fbx
