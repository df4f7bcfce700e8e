// The Radiance HDR codec: the pixel encoding's byte examples, the plane encoder, header
// parsing and its refusals, run-length and flat files written and read back bit for bit,
// and the refusals of data that lies about its size (before anything of that size is
// allocated).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "media/HdrImage.h"
#include "support/AllocationProbe.h"
#include "support/TempDir.h"

namespace QOR {
namespace {

std::string Header(const std::string& resolution, const std::string& extra = "") {
    return "#?RADIANCE\n# test\nFORMAT=32-bit_rle_rgbe\n" + extra + "\n" + resolution;
}

std::unique_ptr<HdrImage> Read(const std::string& bytes, bool bottomUp = true) {
    return HdrImage::ReadMemory(bytes.data(), int32_t(bytes.size()), bottomUp);
}

// width x height float triples that survive the encoding exactly: decoded from random
// RGBE bytes with a modest exponent, and a few black pixels and runs.
std::vector<float> ExactPixels(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<float> pixels(size_t(width) * size_t(height) * 3);
    for (size_t i = 0; i < pixels.size() / 3; ++i) {
        unsigned char rgbe[4] = {static_cast<unsigned char>(random() % 256),
                                 static_cast<unsigned char>(random() % 256),
                                 static_cast<unsigned char>(128 + random() % 128),
                                 static_cast<unsigned char>(120 + random() % 16)};
        if (i % 13 < 4) std::memset(rgbe, i % 13 == 0 ? 0 : 200, 4);  // runs of equal pixels
        HdrImage::Decode(rgbe, &pixels[i * 3]);
    }
    return pixels;
}

TEST(HdrImage, PixelEncodingByteExamples) {
    unsigned char rgbe[4];
    const float triple[3] = {1.0f, 0.5f, 0.25f};
    HdrImage::Encode(triple, rgbe);
    EXPECT_EQ(std::vector<int>(rgbe, rgbe + 4), (std::vector<int>{128, 64, 32, 129}));
    float back[3];
    HdrImage::Decode(rgbe, back);
    EXPECT_EQ(std::vector<float>(back, back + 3), std::vector<float>(triple, triple + 3));

    const float tiny[3] = {1e-33f, 0.0f, 5e-33f};
    HdrImage::Encode(tiny, rgbe);
    EXPECT_EQ(std::vector<int>(rgbe, rgbe + 4), (std::vector<int>{0, 0, 0, 0}));
    const unsigned char black[4] = {200, 100, 50, 0};
    HdrImage::Decode(black, back);
    EXPECT_EQ(std::vector<float>(back, back + 3), (std::vector<float>{0, 0, 0}));

    // Outside the encoding: negatives and NaN are 0, and the largest floats saturate
    // instead of wrapping the exponent byte to black.
    const float odd[3] = {-2.0f, std::nanf(""), 3e38f};
    HdrImage::Encode(odd, rgbe);
    EXPECT_EQ(rgbe[0], 0);
    EXPECT_EQ(rgbe[1], 0);
    EXPECT_EQ(rgbe[3], 255);
    EXPECT_EQ(rgbe[2], 255);
}

TEST(HdrImage, PlaneEncoderRuns) {
    struct Case {
        const char* what;
        std::vector<unsigned char> plane;
        std::string expected;
    };
    const std::vector<unsigned char> same130(130, 9);
    const Case cases[] = {
        {"130 equal bytes: a run of 127 and a short run of 3", same130,
         std::string{char(255), char(9), char(131), char(9)}},
        {"literals", {1, 2, 3}, std::string{char(3), 1, 2, 3}},
        {"a short run right before a run",
         {5, 5, 7, 7, 7, 7},
         std::string{char(130), 5, char(132), 7}},
        {"a short run that literals follow goes with them",
         {5, 5, 1, 2, 7, 7, 7, 7},
         std::string{char(4), 5, 5, 1, 2, char(132), 7}},
    };
    for (const Case& c : cases) {
        std::string out;
        HdrImage::EncodePlane(c.plane.data(), int(c.plane.size()), out);
        EXPECT_EQ(out, c.expected) << c.what;
    }
}

TEST(HdrImage, HeaderLinesAndTheirRefusals) {
    std::unique_ptr<HdrImage> image =
        Read(Header("-Y 1 +X 1\n", "GAMMA=\nEXPOSURE= 2.5\n") + std::string("\x80\x40\x20\x81", 4));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetGamma(), -1.0f);
    EXPECT_EQ(image->GetExposure(), 2.5f);
    EXPECT_EQ(image->GetFormat(), "32-bit_rle_rgbe");
    EXPECT_EQ(image->GetPixels()[0], 1.0f);

    const std::string pixel(4, '\x80');
    const char* refused[] = {
        "#?RGBE\n\n-Y 1 +X 1\n",
        "#?RADIANCE\r\n\n-Y 1 +X 1\n",
        "#?RADIANCE\n\n+Y 1 +X 1\n",
        "#?RADIANCE\n\n-Y 1 -X 1\n",
        "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n",  // no empty line
        "#?RADIANCE\n\n-Y 0 +X 1\n",
        "#?RADIANCE\n\n-Y -3 +X 1\n",
        "#?RADIANCE\n\n-Y 99999999999 +X 1\n",
    };
    for (const char* header : refused) EXPECT_EQ(Read(header + pixel), nullptr) << header;
    EXPECT_EQ(HdrImage::ReadMemory(nullptr, 10, true), nullptr);
    EXPECT_EQ(HdrImage::ReadMemory("#", 0, true), nullptr);
}

TEST(HdrImage, WrittenFilesReadBackBitForBit) {
    QOR::Test::TempDir dir;
    // 20 wide: run-length scanlines; 4 wide: flat; both orientations of the array.
    for (const int width : {20, 4}) {
        for (const bool bottomUp : {true, false}) {
            const int height = 3;
            std::vector<float> pixels = ExactPixels(width, height, unsigned(width));
            auto* buffer = new unsigned char[pixels.size() * sizeof(float)];
            std::memcpy(buffer, pixels.data(), pixels.size() * sizeof(float));
            const HdrImage source(width, height, buffer, true);
            const std::string path = dir / ("w" + std::to_string(width) + ".hdr");
            ASSERT_TRUE(HdrImage::WriteFile(path, &source, bottomUp));

            const std::string bytes = QOR::Test::TempDir::Read(path);
            const size_t body = bytes.find("-Y 3 +X " + std::to_string(width) + "\n");
            ASSERT_NE(body, std::string::npos);
            EXPECT_EQ(bytes.rfind("#?RADIANCE\n# Made with QOR3D\nFORMAT=32-bit_rle_rgbe\n"
                                  "GAMMA=1.000000\nEXPOSURE=1.000000\n\n",
                                  0),
                      0u);
            const std::string first = bytes.substr(body + 9 + (width >= 10 ? 2 : 1), 2);
            EXPECT_EQ(first == std::string("\x02\x02", 2), width >= 8) << width;

            std::unique_ptr<HdrImage> back = HdrImage::ReadFile(path, bottomUp);
            ASSERT_NE(back, nullptr);
            ASSERT_EQ(back->GetWidth(), width);
            ASSERT_EQ(back->GetHeight(), height);
            EXPECT_EQ(std::memcmp(back->GetPixels(), pixels.data(), pixels.size() * sizeof(float)),
                      0);
            // Read the other way up, the rows come in reverse order.
            std::unique_ptr<HdrImage> flipped = HdrImage::ReadFile(path, !bottomUp);
            ASSERT_NE(flipped, nullptr);
            EXPECT_EQ(std::memcmp(flipped->GetPixels(), &pixels[size_t(width) * 3 * 2],
                                  size_t(width) * 3 * sizeof(float)),
                      0);
        }
    }
    EXPECT_FALSE(HdrImage::WriteFile(dir / "none.hdr", nullptr, true));
    const HdrImage empty;
    EXPECT_FALSE(HdrImage::WriteFile(dir / "empty.hdr", &empty, true));
    EXPECT_EQ(HdrImage::ReadFile(dir / "missing.hdr", true), nullptr);
}

TEST(HdrImage, DataThatLiesAboutItsSizeIsRefused) {
    // A marker run-length scanline of 8 pixels whose planes are single runs.
    const auto scanline = [](int markerWidth) {
        std::string s = {char(2), char(2), char(markerWidth >> 8), char(markerWidth & 0xFF)};
        for (int p = 0; p < 4; ++p) s += {char(128 + 8), char(100 + p)};
        return s;
    };
    ASSERT_NE(Read(Header("-Y 2 +X 8\n") + scanline(8) + scanline(8)), nullptr);

    struct Case {
        const char* why;
        std::string bytes;
    };
    const Case cases[] = {
        {"a marker with another width", Header("-Y 2 +X 8\n") + scanline(8) + scanline(9)},
        {"a run past the plane",
         Header("-Y 1 +X 8\n") + std::string{2, 2, 0, 8, char(137), 1} + std::string(6, char(136))},
        {"a count of zero",
         Header("-Y 1 +X 8\n") + std::string{2, 2, 0, 8, 0} + std::string(12, 1)},
        {"literals past the end",
         Header("-Y 1 +X 8\n") +
             std::string{2, 2, 0, 8, char(136), 1, char(136), 1, char(136), 1, 8, 5}},
        {"a missing marker after the first scanline",
         Header("-Y 2 +X 8\n") + scanline(8) + std::string(32, char(1))},
        {"flat data one pixel short", Header("-Y 2 +X 4\n") + std::string(28, char(1))},
        // Sizes that the data cannot hold are refused before the pixels are allocated: a
        // 10000 x 10000 picture needs more than the few bytes that follow.
        {"a large picture over a few bytes", Header("-Y 10000 +X 10000\n") + scanline(8)},
        {"a float array beyond the limit", Header("-Y 1000000 +X 1000000\n") + scanline(8)},
    };
    for (const Case& c : cases) {
        QOR::Test::AllocationProbe probe;
        EXPECT_EQ(Read(c.bytes), nullptr) << c.why;
        EXPECT_LT(probe.Largest(), 4096u) << c.why;
    }
}

}  // namespace
}  // namespace QOR
