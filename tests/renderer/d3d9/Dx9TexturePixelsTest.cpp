// Dx9TexturePixels: the bytes and formats a texture upload gets from each kind of image.
#include <gtest/gtest.h>

#include <Imath/half.h>

#include <cstring>
#include <limits>
#include <vector>

#include "graphics/Image.h"
#include "renderer/d3d9/Dx9TexturePixels.h"

namespace QOR {
namespace {

namespace R = D3D9;

// An image of `width` × `height` pixels holding a copy of `bytes`.
std::unique_ptr<Image> MakeImage(int32_t format, int width, int height,
                                 const std::vector<std::uint8_t>& bytes) {
    // The pixels are copied into an array of their own, so the Image never points into the
    // caller's vector, which is often a temporary. The array's size comes from `bytes` alone and
    // is not checked against format, width and height, so a caller has to pass every pixel: 2 × 1
    // RGB pixels need six bytes.
    auto* data = new unsigned char[bytes.size()];
    std::memcpy(data, bytes.data(), bytes.size());
    return std::make_unique<Image>(format, width, height, data, "", false, false);
}

// Lays the floats out as raw bytes in host order, four per value, so float images can share the
// byte-based MakeImage. Three floats become 12 bytes, one RGB pixel.
std::vector<std::uint8_t> FloatBytes(const std::vector<float>& values) {
    std::vector<std::uint8_t> bytes(values.size() * sizeof(float));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// Widens each byte to int, so that a failed comparison prints numbers instead of characters. It
// takes FaceBytes() bytes, row padding included.
std::vector<int> Prepared(const Dx9TexturePixels& pixels) {
    const std::uint8_t* data = pixels.Data();
    return std::vector<int>(data, data + pixels.FaceBytes());
}

// Each table row goes through MakeImage and Dx9TexturePixels, then format, pixel size, row length
// and bytes are compared. The 32-bit formats lie in memory as B, G, R, A, which is why the RGB
// pixel 1, 2, 3 is expected as 3, 2, 1, 255.
TEST(Dx9TexturePixelsTest, ImagesBecomeTheBytesAndFormatsOfTheirUpload) {
    // NaN fails every ordered comparison, so clamping needs a case for it; the table expects it to
    // become 0.
    const float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* Name;
        int32_t Format;
        int Width, Height;
        std::vector<std::uint8_t> Bytes;
        // The first flag keeps floating-point pixels, the second allows D3DFMT_A8 and the third
        // D3DFMT_L8. Rows with {} expect the four-byte fallback formats.
        Dx9TexturePixels::Support Support;
        R::D3DFORMAT Expected;
        // RowLength counts pixels, not bytes. One-byte pixels are padded to a multiple of four: a
        // width of 5 gives 8, with three bytes of 255 ending each row. Four-byte pixels need no
        // padding, so a width of 2 stays 2.
        unsigned PixelBytes, RowLength;
        std::vector<int> Upload;
    };
    // In the clamping row the products are cut off, not rounded: 0.5 × 255 = 127.5 gives 127 and
    // 0.25 × 255 = 63.75 gives 63. 2.0 is limited to 255 and -0.5 to 0, and red and blue change
    // places as they do for byte images.
    const Case cases[] = {
        {"RGB to B,G,R,255",
         Image::IT_RGB888,
         2,
         1,
         {1, 2, 3, 4, 5, 6},
         {},
         R::D3DFMT_X8R8G8B8,
         4,
         2,
         {3, 2, 1, 255, 6, 5, 4, 255}},
        {"RGBA to B,G,R,A",
         Image::IT_RGBA8888,
         1,
         1,
         {1, 2, 3, 4},
         {},
         R::D3DFMT_A8R8G8B8,
         4,
         1,
         {3, 2, 1, 4}},
        {"BGR gains alpha",
         Image::IT_BGR888,
         1,
         1,
         {1, 2, 3},
         {},
         R::D3DFMT_X8R8G8B8,
         4,
         1,
         {1, 2, 3, 255}},
        {"ARGB unchanged",
         Image::IT_ARGB8888,
         1,
         1,
         {1, 2, 3, 4},
         {},
         R::D3DFMT_A8R8G8B8,
         4,
         1,
         {1, 2, 3, 4}},
        {"floats as clamped bytes without HDR",
         Image::IT_RGBA32,
         2,
         1,
         FloatBytes({2.0f, 0.5f, 0.0f, 1.0f, -0.5f, NOT_A_NUMBER, 0.25f, 0.0f}),
         {},
         R::D3DFMT_A8R8G8B8,
         4,
         2,
         {0, 127, 255, 255, 63, 0, 0, 0}},
        {"three floats get alpha 255",
         Image::IT_RGB16,
         1,
         1,
         FloatBytes({1.0f, 0.0f, 1.0f}),
         {},
         R::D3DFMT_A8R8G8B8,
         4,
         1,
         {255, 0, 255, 255}},
        {"alpha bytes padded to four",
         Image::IT_ALPHA8,
         5,
         2,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         {false, true, false},
         R::D3DFMT_A8,
         1,
         8,
         {1, 2, 3, 4, 5, 255, 255, 255, 6, 7, 8, 9, 10, 255, 255, 255}},
        {"alpha widened without alpha textures",
         Image::IT_ALPHA8,
         1,
         1,
         {9},
         {},
         R::D3DFMT_A8R8G8B8,
         4,
         1,
         {0, 0, 0, 9}},
        {"luminance of width 4 needs no padding",
         Image::IT_LUMINANCE8,
         4,
         1,
         {1, 2, 3, 4},
         {false, false, true},
         R::D3DFMT_L8,
         1,
         4,
         {1, 2, 3, 4}},
        {"luminance widened",
         Image::IT_LUMINANCE8,
         1,
         1,
         {7},
         {},
         R::D3DFMT_X8R8G8B8,
         4,
         1,
         {7, 7, 7, 255}},
    };
    for (const Case& c : cases) {
        auto image = MakeImage(c.Format, c.Width, c.Height, c.Bytes);
        // The image has to outlive `pixels`, because Data() can point straight into the image's
        // own memory, as the depth case in the next test shows.
        const Dx9TexturePixels pixels(*image, c.Support);
        EXPECT_EQ(pixels.Format(), c.Expected) << c.Name;
        EXPECT_EQ(pixels.PixelBytes(), c.PixelBytes) << c.Name;
        EXPECT_EQ(pixels.RowLength(), c.RowLength) << c.Name;
        // Holds for the float images too, since no row sets the first Support flag and they are
        // reduced to bytes.
        EXPECT_FALSE(pixels.IsFloat()) << c.Name;
        // Comparing whole vectors checks FaceBytes() as well: the 5 × 2 alpha image must give 8 ×
        // 2 = 16 bytes.
        EXPECT_EQ(Prepared(pixels), c.Upload) << c.Name;
    }
}

// With the first Support flag on, values outside 0 to 1 must survive, and the image type decides
// between 32-bit floats and 16-bit halves.
TEST(Dx9TexturePixelsTest, HighDynamicRangeKeepsFloatsAndHalves) {
    const Dx9TexturePixels::Support hdr{true, false, false};
    auto full = MakeImage(Image::IT_RGB32, 1, 1, FloatBytes({2.0f, 0.5f, -1.0f}));
    const Dx9TexturePixels floats(*full, hdr);
    EXPECT_EQ(floats.Format(), R::D3DFMT_A32B32G32R32F);
    EXPECT_TRUE(floats.IsFloat());
    // Stops the test here if the size is wrong, because the memcpy below reads all 16 bytes: four
    // channels of four bytes, although the image has only three.
    ASSERT_EQ(floats.FaceBytes(), 16u);
    float values[4];
    std::memcpy(values, floats.Data(), sizeof values);
    EXPECT_EQ((std::vector<float>(values, values + 4)),
              (std::vector<float>{2.0f, 0.5f, -1.0f, 1.0f}))
        << "R, G, B as they are, alpha 1";

    // The source of a 16-bit type is given as full floats too, so 16 bytes go in and the upload
    // holds four halves, 8 bytes.
    auto halves = MakeImage(Image::IT_RGBA16, 1, 1, FloatBytes({0.25f, 1.0f, 3.0f, 0.5f}));
    const Dx9TexturePixels half(*halves, hdr);
    EXPECT_EQ(half.Format(), R::D3DFMT_A16B16G16R16F);
    EXPECT_EQ(half.PixelBytes(), 8u);
    ASSERT_EQ(half.FaceBytes(), 8u);
    std::uint16_t bits[4];
    std::memcpy(bits, half.Data(), sizeof bits);
    // Bit patterns can be compared exactly because 0.25, 3.0 and 0.5 all have exact half values,
    // 0x3400, 0x4200 and 0x3800. Index 0 is red: float formats keep R, G, B, A order, unlike the
    // byte formats.
    EXPECT_EQ(bits[0], Imath::half(0.25f).bits());
    EXPECT_EQ(bits[2], Imath::half(3.0f).bits());
    EXPECT_EQ(bits[3], Imath::half(0.5f).bits());

    // Depth pixels go up as they are; an image without pixels prepares nothing.
    auto depth = MakeImage(Image::IT_DEPTH24, 1, 1, FloatBytes({0.75f}));
    const Dx9TexturePixels kept(*depth, hdr);
    EXPECT_EQ(kept.Format(), R::D3DFMT_R32F);
    // The same pointer, not just equal bytes, proves that nothing was copied.
    EXPECT_EQ(kept.Data(), depth->GetData());
    // The size stays 4 × 4 while the pixels are null, so a byte count taken from the dimensions
    // alone would give 64 instead of 0.
    const Image empty(Image::IT_RGBA8888, 4, 4, nullptr, "", false, false);
    const Dx9TexturePixels none(empty, hdr);
    EXPECT_EQ(none.Data(), nullptr);
    EXPECT_EQ(none.FaceBytes(), 0u);
    EXPECT_EQ(Dx9TexturePixels::BaseFormat(Image::IT_BGRA8888), R::D3DFMT_A8B8G8R8);
    // A type it doesn't know gives D3DFMT_UNKNOWN rather than some default format.
    EXPECT_EQ(Dx9TexturePixels::BaseFormat(-1), R::D3DFMT_UNKNOWN);
}

}  // namespace
}  // namespace QOR
