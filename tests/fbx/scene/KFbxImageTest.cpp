// Images: the buffer that follows the properties, the conversions between every pair of
// encodings (an alpha the source lacks is opaque), and region copies clipped to both images.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "fbx/scene/KFbxImage.h"
#include "support/FbxTestSupport.h"

namespace QOR::Fbx {
namespace {

using Test::FbxTest;
using F = KFbxImageFormat;

// Checks image storage, pixel conversion and copying. An image gets its pixels from SetFormat,
// which takes a format, a width and a height, and hands them out through its lock calls.
// ConvertPixels changes depth and channel order for a run of pixels, and CopyRegion and CopyImage
// carry pixels between two images. Sizes and offsets are worked out as width x height x channels x
// bytes per channel.
TEST_F(FbxTest, RawImageBufferFollowsItsProperties) {
    KFbxRawImage* image = KFbxRawImage::Create(manager, "ThumbnailPreview");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetFormat(), (F{F::e8Bit, F::eRGBA}));
    // A new image already names a format but has no pixels until SetFormat gives it a size.
    EXPECT_EQ(image->Lock(), nullptr);
    image->SetFormat({F::e8Bit, F::eRGBA}, 100, 100);
    auto* pixels = static_cast<uint8_t*>(image->Lock());
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(image->GetBufferSize(), 40000u);
    // A newly made buffer is filled with zeros.
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 40000), std::vector<uint8_t>(40000, 0));

    // The same number of bytes keeps the buffer and its bytes.
    image->SetFormat({F::e8Bit, F::eRGB}, 4, 4);
    pixels = static_cast<uint8_t*>(image->Lock());
    // 4 x 4 pixels of 3 bytes make 48, so 47 is the last byte.
    pixels[47] = 9;
    // 4 x 3 pixels of 4 bytes make 48 again, so both the address and the marked byte survive.
    image->SetFormat({F::e8Bit, F::eRGBA}, 4, 3);
    EXPECT_EQ(image->Lock(), pixels);
    EXPECT_EQ(pixels[47], 9);
    const KFbxImageRegion& region = image->GetRegion();
    EXPECT_EQ(region.mWidth, 4);
    EXPECT_EQ(region.mHeight, 3);
    EXPECT_EQ(region.mPixels, pixels);

    // An empty width, a negative width and an overflowing size: 2^30 x 2^30 pixels of 16 bytes are
    // 2^64 bytes, which wraps to 0 in 64 bits.
    for (auto [width, height] : {std::pair{0, 5}, std::pair{-3, 5}, std::pair{1 << 30, 1 << 30}}) {
        image->SetFormat({F::e32BitFloat, F::eRGBA}, width, height);
        EXPECT_EQ(image->Lock(), nullptr) << width << " x " << height;
        EXPECT_EQ(image->GetBufferSize(), 0u);
    }
    KFbxImage* plain = KFbxImage::Create(manager, "plain");
    EXPECT_EQ(plain->LockForRead(), nullptr);
    EXPECT_FALSE(KFbxImage::CopyImage(*image, *plain)) << "an image without pixels copies nothing";
}

TEST_F(FbxTest, ImageChannelConversions) {
    struct Case {
        float value;
        uint8_t eight;
        uint16_t sixteen;
    };
    // Values outside 0 to 1 are clamped and the rest rounded: 0.5 x 255 = 127.5 gives 128, and 0.5
    // x 65535 = 32767.5 gives 32768.
    for (const Case& c : {Case{1.5f, 255, 65535}, Case{-0.2f, 0, 0}, Case{0.5f, 128, 32768}}) {
        EXPECT_EQ(F::FloatTo8(c.value), c.eight) << c.value;
        EXPECT_EQ(F::FloatTo16(c.value), c.sixteen) << c.value;
    }
    const uint8_t white8[3] = {255, 255, 255};
    uint16_t sixteen[3];
    float floats[3];
    // The arguments run destination format, source, source format, pixel count, destination. Full
    // scale maps to full scale: 255 becomes 65535, where a plain shift by 8 would give 65280.
    ASSERT_TRUE(F::ConvertPixels({F::e16Bit, F::eRGB}, white8, {F::e8Bit, F::eRGB}, 1, sixteen));
    EXPECT_EQ(sixteen[0], 65535);
    ASSERT_TRUE(
        F::ConvertPixels({F::e32BitFloat, F::eRGB}, sixteen, {F::e16Bit, F::eRGB}, 1, floats));
    EXPECT_FLOAT_EQ(floats[0], 1.0f);
    // Going down to 8 bits truncates: 256 x 255 / 65535 is about 0.996 and gives 0. Taking the
    // high byte would give 1.
    const uint16_t values16[3] = {65535, 256, 0};
    uint8_t eight[3];
    ASSERT_TRUE(F::ConvertPixels({F::e8Bit, F::eRGB}, values16, {F::e16Bit, F::eRGB}, 1, eight));
    EXPECT_EQ(std::vector<uint8_t>(eight, eight + 3), (std::vector<uint8_t>{255, 0, 0}));
    // An unknown channel order (7) or an unknown depth (5) is refused, whether it belongs to the
    // destination or the source.
    EXPECT_FALSE(F::ConvertPixels({F::e8Bit, 7}, white8, {F::e8Bit, F::eRGB}, 1, eight));
    EXPECT_FALSE(F::ConvertPixels({F::e8Bit, F::eRGB}, white8, {5, F::eRGB}, 1, eight));
}

TEST_F(FbxTest, ImageCopiesConvertAndClip) {
    KFbxRawImage* rgb = KFbxRawImage::Create(manager, "rgb");
    rgb->SetFormat({F::e8Bit, F::eRGB}, 2, 1);
    const uint8_t source[6] = {10, 20, 30, 40, 50, 60};
    std::memcpy(rgb->LockForWrite(), source, 6);

    // RGB into BGRA: red and blue exchanged, alpha opaque in every encoding.
    KFbxRawImage* bgra = KFbxRawImage::Create(manager, "bgra");
    bgra->SetFormat({F::e8Bit, F::eBGRA}, 2, 1);
    // Each image is followed by its own x and y origin; the width and height of the region come
    // last.
    ASSERT_TRUE(KFbxImage::CopyRegion(*bgra, 0, 0, *rgb, 0, 0, 2, 1));
    const auto* out = static_cast<const uint8_t*>(bgra->LockForRead());
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8),
              (std::vector<uint8_t>{30, 20, 10, 255, 60, 50, 40, 255}));
    KFbxTiledImage* wide = KFbxTiledImage::Create(manager, "wide");
    wide->SetFormat({F::e16Bit, F::eRGBA}, 1, 1);
    ASSERT_TRUE(KFbxImage::CopyRegion(*wide, 0, 0, *rgb, 0, 0, 1, 1));
    // Index 3 is the alpha of the only pixel, opaque at this depth's full scale.
    EXPECT_EQ(static_cast<const uint16_t*>(wide->LockForRead())[3], 65535);
    wide->SetFormat({F::e32BitFloat, F::eRGBA}, 1, 1);
    ASSERT_TRUE(KFbxImage::CopyRegion(*wide, 0, 0, *rgb, 0, 0, 1, 1));
    EXPECT_EQ(static_cast<const float*>(wide->LockForRead())[3], 1.0f);

    // A copy keeps the source's alpha; the whole image with CopyImage and Clone.
    KFbxRawImage* back = KFbxRawImage::Create(manager, "back");
    // The destination had no format set; CopyImage gives it the source's format and size.
    ASSERT_TRUE(KFbxImage::CopyImage(*back, *bgra));
    EXPECT_EQ(back->GetFormat(), (F{F::e8Bit, F::eBGRA}));
    EXPECT_EQ(std::memcmp(back->LockForRead(), out, 8), 0);
    auto* clone = static_cast<KFbxRawImage*>(bgra->Clone(nullptr, KFbxObject::eDeepClone));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetClassId(), KFbxRawImage::ClassId);
    EXPECT_EQ(std::memcmp(clone->LockForRead(), out, 8), 0);

    // Clipped to the room in both; origins outside either image copy nothing.
    KFbxRawImage* big = KFbxRawImage::Create(manager, "big");
    big->SetFormat({F::e8Bit, F::eRGB}, 3, 2);
    // 5 x 5 is asked for, but from (2, 1) a 3 x 2 image has room for one pixel. It starts at byte
    // (1 x 3 + 2) x 3 = 15.
    ASSERT_TRUE(KFbxImage::CopyRegion(*big, 2, 1, *rgb, 0, 0, 5, 5));
    const auto* cells = static_cast<const uint8_t*>(big->LockForRead());
    EXPECT_EQ(std::vector<uint8_t>(cells + 15, cells + 18), (std::vector<uint8_t>{10, 20, 30}));
    // The bytes before the copied pixel stay zero, so nothing spilled into its neighbours.
    EXPECT_EQ(std::vector<uint8_t>(cells, cells + 15), std::vector<uint8_t>(15, 0));
    // In turn: x at the destination's width, y at its height, x at the source's width, and a
    // negative x. The first coordinate past the edge is already outside.
    for (auto [dx, dy, sx, sy] : {std::array{3, 0, 0, 0}, std::array{0, 2, 0, 0},
                                  std::array{0, 0, 2, 0}, std::array{-1, 0, 0, 0}}) {
        EXPECT_FALSE(KFbxImage::CopyRegion(*big, dx, dy, *rgb, sx, sy, 1, 1));
    }
}

}  // namespace
}  // namespace QOR::Fbx
