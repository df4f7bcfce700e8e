/*
 * Checks the image class itself: its format tables, its size rules, changes of pixels and format,
 * resampling, and stream records. The record tests write a stream with SaveRecords or build one
 * byte by byte with RecordBytes, then read it back through LoadImageRecord. Many tests open a
 * CatalogScope first, because catalog images list themselves in the active catalog, and a loaded
 * record is expected there too. The record layout depends on the stream version, so hand-built
 * bytes and the version passed to the loader must agree.
 */
#include "graphics/Image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/ImageCatalog.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "support/AllocationProbe.h"
#include "support/Deflate.h"
#include "support/ImageTestSupport.h"
#include "support/LogCapture.h"
#include "support/StreamSamples.h"

namespace QOR {
namespace {

using Test::CatalogScope;
using Test::LogCapture;
using Test::Pattern;
using Test::Pixels;
using Test::RecordBytes;
using Test::SaveRecords;

// Only catalog images are written (the sample runs with an active catalog).
ObjectPointer<Image> MakeSmallImage() {
    return new Image(Image::IT_RGBA8888, 1, 1, Pattern(4), "", true);
}
ObjectPointer<Image> MakePatternImage() {
    return new Image(Image::IT_RGB888, 4, 2, Pattern(24), "pattern", true, true);
}
// Initialising this constant is what registers the two samples, before main runs. Nothing reads
// its value, hence maybe_unused.
[[maybe_unused]] const bool IMAGE_SAMPLE =
    Test::RegisterStreamSample<Image>(&MakeSmallImage, &MakePatternImage);

TEST(ImageTest, FormatTablesAndConstruction) {
    CatalogScope scope;
    struct Case {
        int32_t format;
        int bytes, components;
        bool depth, cube, isByte;
    };
    // Bytes do not follow from components alone: IT_DEPTH24 keeps one component in 4 bytes, and
    // IT_RGB16 takes 12 bytes for three. Both are therefore no byte formats.
    const Case cases[] = {
        {Image::IT_RGB888, 3, 3, false, false, true},
        {Image::IT_DEPTH24, 4, 1, true, false, false},
        {Image::IT_CUBE_RGBA8888, 4, 4, false, true, true},
        {Image::IT_RGBA32, 16, 4, false, false, false},
        {Image::IT_BGR888, 3, 3, false, false, true},
        {Image::IT_ALPHA8, 1, 1, false, false, true},
        {Image::IT_RGB16, 12, 3, false, false, false},
        {Image::IT_CUBE_RGBA32, 16, 4, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Image::FORMAT_NAMES[c.format]);
        EXPECT_EQ(Image::BYTES_PER_PIXEL[c.format], c.bytes);
        EXPECT_EQ(Image::COMPONENTS_PER_PIXEL[c.format], c.components);
        EXPECT_EQ(Image::IsDepthFormat(c.format), c.depth);
        EXPECT_EQ(Image::IsCubeFormat(c.format), c.cube);
        EXPECT_EQ(Image::IsByteFormat(c.format), c.isByte);
    }

    // A 4 x 4 cube of RGBA bytes: 16 pixels per face, six faces.
    const ObjectPointer<Image> cube =
        new Image(Image::IT_CUBE_RGBA8888, 4, 4, nullptr, "cube", false);
    EXPECT_EQ(cube->GetQuantity(), 16);
    // The quantity counts the pixels of one face, while the raw size covers all six: 16 * 4 * 6 =
    // 384. Code that sizes a buffer must not use the quantity alone for a cube.
    EXPECT_EQ(cube->GetRawSize(), 384u);
    const ObjectPointer<Image> line = new Image(Image::IT_RGB888, 5, nullptr, "line", false);
    EXPECT_EQ(line->GetDimension(), 1);
    // Unused bounds are 1 and not 0, so the product of all three is still the pixel count.
    EXPECT_EQ(line->GetBound(1), 1);
    EXPECT_EQ(line->GetBound(2), 1);
    const ObjectPointer<Image> volume =
        new Image(Image::IT_LUMINANCE8, 2, 3, 4, nullptr, "vol", false);
    EXPECT_EQ(volume->GetQuantity(), 24);
    // The valid indices are 0 to 2, and an index beyond them gives 0.
    EXPECT_EQ(volume->GetBound(3), 0);
    EXPECT_STREQ(volume->GetFormatName(), "IT_LUMINANCE8");
    EXPECT_TRUE(volume->GetMipmaps());
}

TEST(ImageTest, AllowsNPOTOnlyForCatalogColourImagesIn2D) {
    CatalogScope scope;
    struct Case {
        int32_t format;
        bool catalog, allow, expected;
    };
    const Case cases[] = {
        {Image::IT_RGBA8888, true, true, true},     {Image::IT_DEPTH24, true, true, false},
        {Image::IT_CUBE_RGB888, true, true, false}, {Image::IT_RGBA8888, false, true, false},
        {Image::IT_RGBA8888, true, false, false},
    };
    // The constructor's last argument is a request. It is granted in the first case, and each
    // later case changes one thing that makes the answer false: a depth format, a cube, a private
    // image, or no request.
    for (const Case& c : cases) {
        const ObjectPointer<Image> image =
            new Image(c.format, 8, 8, nullptr, "npot", c.catalog, c.allow);
        EXPECT_EQ(image->AllowsNPOT(), c.expected) << Image::FORMAT_NAMES[c.format];
    }
}

TEST(ImageTest, PowerOfTwoSizes) {
    CatalogScope scope;
    struct Case {
        int width, height;
        bool npot;
    };
    // 0 and negative bounds count as no power of two. A bare x & (x - 1) test would let 0 pass. 1
    // is a power of two, and 1 << 30 is the largest one an int can hold.
    for (const Case& c : {Case{0, 4, true}, Case{256, 64, false}, Case{3, 4, true},
                          Case{4, -4, true}, Case{1, 1, false}, Case{1 << 30, 2, false}}) {
        EXPECT_EQ(Image::IsNonPowerOfTwoSize(c.width, c.height), c.npot)
            << c.width << " x " << c.height;
    }
    const ObjectPointer<Image> cube = new Image(Image::IT_CUBE_RGB888, 3, 3, nullptr, "c", false);
    // Cubes are exempt from the question, even at 3 x 3; the flat image of the same size is not.
    EXPECT_FALSE(cube->IsNonPowerOfTwo());
    const ObjectPointer<Image> flat = new Image(Image::IT_RGB888, 3, 3, nullptr, "f", false);
    EXPECT_TRUE(flat->IsNonPowerOfTwo());
}

TEST(ImageTest, SetDataAndSetFormat) {
    CatalogScope scope;
    const ObjectPointer<Image> line = new Image(Image::IT_RGB888, 4, Pattern(12), "line", false);
    // SetData takes a width and a height, so it refuses an image of one dimension and leaves its
    // size alone.
    EXPECT_FALSE(line->SetData(nullptr, 8, 8));
    EXPECT_EQ(line->GetWidth(), 4);

    const ObjectPointer<Image> image =
        new Image(Image::IT_RGB888, 2, 2, Pattern(12), "decal", true);
    ASSERT_TRUE(image->SetData(nullptr, 4, 3));
    EXPECT_EQ(image->GetQuantity(), 12);
    // Null pixels are allowed: the image then allocates a buffer for the new size itself.
    EXPECT_NE(image->GetData(), nullptr);
    // 2 to the 40th pixels do not fit the count. The check must come before any bound is changed,
    // as the old width has to survive the refusal.
    EXPECT_FALSE(image->SetData(nullptr, 1 << 20, 1 << 20));  // pixel count overflows
    EXPECT_EQ(image->GetWidth(), 4);

    {
        LogCapture log;
        // 20 lies outside the format tables and would index past their end, so the old format
        // stays and the refusal is logged.
        image->SetFormat(20);
        EXPECT_EQ(image->GetFormat(), Image::IT_RGB888);
        EXPECT_FALSE(log.Entries().empty());
    }
    // A wider format keeps the pixels it had and zero-fills the rest of the larger buffer.
    image->SetData(Pattern(36, 5), 4, 3);
    const std::vector<unsigned char> before = Pixels(*image);
    // The 36 bytes of 12 RGB pixels are carried over as they are, not converted to floats. The new
    // buffer has 12 * 16 = 192 bytes, and the other 156 are zero.
    image->SetFormat(Image::IT_RGBA32);
    ASSERT_EQ(image->GetRawSize(), 12u * 16u);
    const std::vector<unsigned char> after = Pixels(*image);
    // std::equal takes its length from the first range, so the size check above has to stop the
    // test if the new buffer were shorter.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    EXPECT_EQ(after.back(), 0);

    image->SetFormat(Image::IT_ALPHA8);
    // Changing an image to this format records its name just as constructing one in it does.
    EXPECT_TRUE(scope.Images.IsAlphaName("decal"));
}

TEST(ImageTest, StringTree) {
    CatalogScope scope;
    const ObjectPointer<Image> image =
        new Image(Image::IT_RGBA8888, 4, 2, Pattern(32), "tree", true, true);
    const auto tree = image->SaveStrings();
    // Bounds are listed up to the image's dimension, so a flat image has two of them and seven
    // lines in all.
    ASSERT_EQ(tree->GetLineQuantity(), 7);
    EXPECT_EQ(tree->GetLine(0), "QOR.Image <tree>");
    EXPECT_EQ(tree->GetLine(1), "format = IT_RGBA8888");
    // The text is compared exactly, including the two spaces before the number.
    EXPECT_EQ(tree->GetLine(2), "dimension =  2");
    EXPECT_EQ(tree->GetLine(3), "bound[0] = 4");
    EXPECT_EQ(tree->GetLine(4), "bound[1] = 2");
    EXPECT_EQ(tree->GetLine(5), "catalog = true");
    EXPECT_EQ(tree->GetLine(6), "allowsNPOT = true");
    EXPECT_EQ(tree->GetChildQuantity(), 1);
}

// ---- Resampling ----------------------------------------------------------------------

std::vector<float> ResampleRow(const std::vector<float>& row, int m) {
    // The rows used here have no negative values, so an output that Resample failed to write shows
    // up as -1.
    std::vector<float> result(size_t(m), -1.0f);
    EXPECT_TRUE(
        Image::Resample(1, int(row.size()), 1, true, row.data(), m, 1, true, result.data()));
    return result;
}

TEST(ImageTest, ResampleRowsAverageOverlapsAndInterpolate) {
    struct Case {
        std::vector<float> source;
        int size;
        std::vector<float> expected;
    };
    // A smaller size averages what each output covers. From 4 to 3 an output spans 4/3 samples, so
    // the first is (0 * 1 + 1 * 1/3) / (4/3) = 0.25. A larger size interpolates with the ends
    // fixed: 2 samples to 3 gives 0, 0.5, 1. A single sample is simply repeated, and an equal size
    // changes nothing.
    const Case cases[] = {
        {{0, 1, 2, 3}, 2, {0.5f, 2.5f}}, {{0, 1, 2, 3}, 3, {0.25f, 1.5f, 2.75f}},
        {{0, 1}, 3, {0.0f, 0.5f, 1.0f}}, {{2, 4, 8}, 1, {14.0f / 3.0f}},
        {{5}, 4, {5, 5, 5, 5}},          {{1, 3, 5, 7, 9}, 5, {1, 3, 5, 7, 9}},
    };
    for (const Case& c : cases) {
        const std::vector<float> result = ResampleRow(c.source, c.size);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_NEAR(result[i], c.expected[i], 1e-6f) << "to " << c.size << " at " << i;
        }
    }
}

TEST(ImageTest, ResampleReductionKeepsTheMeanOfLongRows) {
    // 1000 -> 7: every output is the mean of its overlap, and all outputs are written.
    std::vector<float> row(1000);
    // 1000 / 7 is about 142.86, so the spans start and end inside samples, and the shared samples
    // must be split between neighbours.
    for (size_t i = 0; i < row.size(); ++i) row[i] = float(i % 13);
    const std::vector<float> result = ResampleRow(row, 7);
    double total = 0.0;
    for (float v : result) {
        // Catches an output still at the -1 that ResampleRow fills in.
        EXPECT_GE(v, 0.0f);
        total += v;
    }
    double mean = 0.0;
    for (float v : row) mean += v;
    // The seven spans are equally long and together cover the row once, so the mean of their means
    // is the mean of the row. The tolerance allows for float rounding over long sums.
    EXPECT_NEAR(total / 7.0, mean / 1000.0, 1e-3);
}

TEST(ImageTest, ResampleHeightPassTreatsEachColumnAlone) {
    // Three channels, 3 x 5 pixels, to 3 x 2 and to 3 x 9: each column and channel must come
    // out as its own one-dimensional resampling.
    const int w = 3, h = 5;
    std::vector<float> image(size_t(3 * w * h));
    // Multiples of 0.25 are exact in a float, so the input itself adds no rounding.
    for (size_t i = 0; i < image.size(); ++i) image[i] = float((i * 37) % 11) * 0.25f;
    // One height shrinks the image and the other enlarges it, to cover averaging and
    // interpolation.
    for (const int newHeight : {2, 9}) {
        std::vector<float> result(size_t(3 * w * newHeight));
        ASSERT_TRUE(
            Image::Resample(3, w, h, true, image.data(), w, newHeight, true, result.data()));
        for (int x = 0; x < w; ++x) {
            for (int ch = 0; ch < 3; ++ch) {
                std::vector<float> column;
                // Channels are interleaved, so the next pixel down in the same channel is 3 * w =
                // 9 floats further on.
                for (int y = 0; y < h; ++y) column.push_back(image[size_t((y * w + x) * 3 + ch)]);
                const std::vector<float> expected = ResampleRow(column, newHeight);
                for (int y = 0; y < newHeight; ++y) {
                    // The comparison is exact. The height pass has to do the same arithmetic in
                    // the same order as the row pass, and the unchanged width must not alter a
                    // single value.
                    EXPECT_EQ(result[size_t((y * w + x) * 3 + ch)], expected[size_t(y)])
                        << "column " << x << " channel " << ch << " row " << y;
                }
            }
        }
    }
}

TEST(ImageTest, ResampleConvertsBytes) {
    // Float in, bytes out: above 1 saturates, the rest truncates; negatives and NaN give 0.
    const float source[] = {1.0f, 0.5f, 1.2f, -0.5f, NAN, 0.0f};
    unsigned char bytes[6] = {};
    // Six channels of a single pixel carry the six values side by side, so none is averaged with
    // another. 0.5 becomes 127 because 127.5 is cut off, not rounded.
    ASSERT_TRUE(Image::Resample(6, 1, 1, true, source, 1, 1, false, bytes));
    const unsigned char expected[] = {255, 127, 255, 0, 0, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(bytes[i], expected[i]) << i;

    // Bytes in: b / 255 as floats; a byte image resampled to its own size comes back whole.
    const unsigned char in[] = {0, 128, 255, 7};
    float floats[4];
    ASSERT_TRUE(Image::Resample(2, 2, 1, false, in, 2, 1, true, floats));
    // The comparison is exact, so a byte has to be multiplied by this very constant; dividing by
    // 255 could differ in the last bit.
    EXPECT_EQ(floats[1], 128.0f * 0.003921569f);
    unsigned char back[4];
    ASSERT_TRUE(Image::Resample(4, 1, 1, false, in, 1, 1, false, back));
    // Since floats are cut off on the way to bytes, a small loss in between would show up as a
    // value one too low.
    EXPECT_EQ(std::vector<unsigned char>(back, back + 4), std::vector<unsigned char>(in, in + 4));

    float dummy = 0.0f;
    // A null source, a zero width and a zero channel count are each refused with false.
    EXPECT_FALSE(Image::Resample(1, 1, 1, true, nullptr, 1, 1, true, &dummy));
    EXPECT_FALSE(Image::Resample(1, 1, 1, true, &dummy, 0, 1, true, &dummy));
    EXPECT_FALSE(Image::Resample(0, 1, 1, true, &dummy, 1, 1, true, &dummy));
}

// ---- Stream records --------------------------------------------------------------------

ObjectPointer<Image> LoadImageRecord(const std::string& bytes,
                                     StreamVersion version = StreamVersion()) {
    Stream stream;
    // Must come before Load, which reads the fields according to this version.
    stream.SetVersion(version);
    if (!stream.Load(bytes.data(), uint32_t(bytes.size())) || stream.GetObjectCount() != 1) {
        return nullptr;
    }
    // The returned pointer takes its own reference before the local stream is destroyed, so the
    // image outlives the stream that created it.
    return ObjectPointer<Image>(DynamicCast<Image>(stream.GetObjectAt(0)));
}

// A hand-built record: streams of version 4.31 and later begin with the compress flag.
ObjectPointer<Image> LoadHandBuiltRecord(const std::string& record) {
    // The byte 1 sets the flag, and the default version then applies. Records of older versions
    // have no such byte and go straight to LoadImageRecord.
    return LoadImageRecord(std::string(1, '\1') + record);
}

TEST(ImageTest, StreamRoundTripWithAndWithoutCompression) {
    CatalogScope scope;
    struct Case {
        int32_t format;
        int width, height;
        bool compress;
        bool smooth;  // pixels that zlib packs
    };
    // The cube's pattern does not pack well, so that pass covers a compressing stream whose pixels
    // do not get smaller.
    for (const Case& c :
         {Case{Image::IT_RGBA8888, 16, 8, true, true}, Case{Image::IT_RGBA8888, 16, 8, false, true},
          Case{Image::IT_CUBE_RGB888, 2, 2, true, false},
          Case{Image::IT_RGBA32, 3, 5, true, true}}) {
        SCOPED_TRACE(Image::FORMAT_NAMES[c.format]);
        const uint64_t raw = Image::ComputeRawSize(c.format, c.width, c.height, 1);
        // The empty parentheses fill the array with zeros, which zlib packs tightly.
        unsigned char* data = c.smooth ? new unsigned char[raw]() : Pattern(raw);
        const ObjectPointer<Image> original =
            new Image(c.format, c.width, c.height, data, "round", true, true);
        const std::string bytes = SaveRecords({original.Get()}, c.compress);
        ASSERT_FALSE(bytes.empty());
        // Packed pixels make the record smaller than the raw pixels.
        EXPECT_EQ(bytes.size() < raw, c.compress && c.smooth);

        const ObjectPointer<Image> copy = LoadImageRecord(bytes);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->GetName(), "round");
        EXPECT_EQ(copy->GetFormat(), c.format);
        EXPECT_EQ(copy->GetDimension(), 2);
        EXPECT_EQ(copy->GetWidth(), c.width);
        EXPECT_EQ(copy->GetHeight(), c.height);
        EXPECT_EQ(copy->GetBound(2), 1);
        EXPECT_EQ(copy->GetQuantity(), c.width * c.height);
        // Compared with the original and not with true, because the cube answers false although
        // the flag was passed.
        EXPECT_EQ(copy->AllowsNPOT(), original->AllowsNPOT());
        EXPECT_TRUE(copy->IsCatalogImage());
        EXPECT_EQ(Pixels(*copy), Pixels(*original));
        // The loaded image entered the catalog beside the original.
        EXPECT_EQ(scope.Images.GetQuantity("round"), 2);
        // The loaded image was listed last, so it answers the name. Both images are released at
        // the end of the pass, and the next pass counts from zero again.
        EXPECT_EQ(scope.Images.Find("round", true), copy.Get());
    }
}

TEST(ImageTest, PrivateImagesAreNotWritten) {
    CatalogScope scope;
    const ObjectPointer<Image> image =
        new Image(Image::IT_RGB888, 2, 2, Pattern(12), "private", false);
    // The size, the registration and the stream's list must agree: an image that takes no space
    // must not be registered for writing either.
    EXPECT_EQ(image->GetDiskUsed(StreamVersion()), 0u);
    Stream stream(true);
    EXPECT_FALSE(image->Register(stream));
    EXPECT_EQ(stream.GetOrderedQuantity(), 0);
}

TEST(ImageTest, OlderRecordsLoad) {
    CatalogScope scope;
    std::string pixels;  // enough for a 2 x 2 RGB image and a 1 x 1 RGB cube
    // The values 1 to 18 are all different, so pixels read from a wrong offset are noticed.
    for (char i = 1; i <= 18; ++i) pixels += i;
    struct Case {
        StreamVersion version;
        int32_t format;
        bool allowsNPOT;
    };
    // Before 4.13 allowsNPOT follows from the image; before 4.10 there is neither a packed
    // size nor a catalog flag, and the image counts as a catalog image.
    for (const Case& c : {Case{StreamVersion(4, 12), Image::IT_RGB888, true},
                          Case{StreamVersion(4, 12), Image::IT_CUBE_RGB888, false},
                          Case{StreamVersion(4, 5), Image::IT_RGB888, true}}) {
        // A 2 x 2 RGB image takes 12 bytes and a 1 x 1 cube 1 * 3 * 6 = 18, so both fit in the
        // prepared pixels.
        const int side = Image::IsCubeFormat(c.format) ? 1 : 2;
        const int count = side * side;
        RecordBytes record;
        record.TopLevelHeader("QOR.Image", 1, "old")
            .I32(c.format)
            .I32(2)
            .I32(side)
            .I32(side)
            .I32(1)
            .I32(count);
        const bool packedItems = c.version.IsAtLeast(StreamVersion(4, 10));
        // A packed size of 0 says that the pixels follow unpacked.
        if (packedItems) record.I32(0);
        record.Raw(pixels.substr(0, size_t(Image::ComputeRawSize(c.format, side, side, 1))));
        // The catalog flag comes after the pixels. A reader that expected it in a 4.5 record would
        // run past the end.
        if (packedItems) record.Bool(true);

        const ObjectPointer<Image> image = LoadImageRecord(record.data, c.version);
        ASSERT_TRUE(image) << c.version.GetMinor();
        EXPECT_EQ(image->AllowsNPOT(), c.allowsNPOT);
        EXPECT_TRUE(image->IsCatalogImage());
        // If the 4.5 reader looked for a packed size, it would swallow four pixel bytes and the
        // image would begin with 5.
        EXPECT_EQ(image->GetData()[0], 1);
        EXPECT_EQ(scope.Images.Find("old", true), image.Get());
    }
}

TEST(ImageTest, MalformedRecordsAreRefused) {
    CatalogScope scope;
    // Fields in current order after the bounds: quantity, the flag for other sizes, packed size,
    // pixels and catalog flag. The third bound is fixed at 1, so the cases vary width and height.
    auto record = [](int32_t format, int32_t dimension, int32_t w, int32_t h, int32_t quantity,
                     int32_t packed, const std::string& payload) {
        RecordBytes r;
        r.TopLevelHeader("QOR.Image", 1, "bad")
            .I32(format)
            .I32(dimension)
            .I32(w)
            .I32(h)
            .I32(1)
            .I32(quantity);
        r.Bool(false).I32(packed).Raw(payload).Bool(true);
        return r.data;
    };
    const std::string twelve(12, '\x11');
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Format RGB888 at 2 x 2 needs 12 bytes, which makes a packed size of 13 impossible. 40 x 40
    // needs 4800 bytes where 12 are given. The last case has consistent bounds and quantity, but
    // 900,000,000 pixels of 16 bytes are 14.4 GB, far more than 8 packed bytes can yield, so it
    // must be refused before allocating.
    const Case cases[] = {
        {"format 20", record(20, 2, 2, 2, 4, 0, twelve)},
        {"dimension 0", record(Image::IT_RGB888, 0, 2, 2, 4, 0, twelve)},
        {"negative bound", record(Image::IT_RGB888, 2, -2, -2, 4, 0, twelve)},
        {"quantity differs from the bounds", record(Image::IT_RGB888, 2, 2, 2, 3, 0, twelve)},
        {"pixels past the data", record(Image::IT_RGB888, 2, 40, 40, 1600, 0, twelve)},
        {"packed size above the raw size", record(Image::IT_RGB888, 2, 2, 2, 4, 13, twelve + "x")},
        {"packed bytes that are not zlib", record(Image::IT_RGB888, 2, 2, 2, 4, 10, twelve)},
        {"huge image from a few packed bytes",
         record(Image::IT_RGBA32, 2, 30000, 30000, 900000000, 8, twelve)},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_FALSE(LoadHandBuiltRecord(c.bytes)) << c.what;
        EXPECT_FALSE(log.Entries().empty()) << c.what;
    }
    // An image may be created before its record proves bad, so none may stay listed afterwards.
    EXPECT_EQ(scope.Images.GetQuantity("bad"), 0);
}

// Packed pixels that inflate far beyond the raw size (60 MB of zeros for a 256 KB image):
// only the raw size is inflated and kept, and the load allocates little more.
TEST(ImageTest, PackedPixelsInflateNoFurtherThanTheRawSize) {
    CatalogScope scope;
    const std::string bomb = QOR::Test::DeflateZeros(60u << 20);
    const int side = 256;
    const uint64_t raw = Image::ComputeRawSize(Image::IT_RGBA8888, side, side, 1);
    // A packed size above the raw size of 256 * 256 * 4 = 262,144 bytes would be refused at once,
    // and the test would never reach the inflating.
    ASSERT_LE(bomb.size(), raw);
    RecordBytes record;
    record.TopLevelHeader("QOR.Image", 1, "bomb")
        .I32(Image::IT_RGBA8888)
        .I32(2)
        .I32(side)
        .I32(side)
        .I32(1)
        .I32(side * side)
        .Bool(false)
        .I32(int32_t(bomb.size()))
        .Raw(bomb)
        .Bool(true);
    // Started after the record is built, so that its own allocations are not counted.
    QOR::Test::AllocationProbe probe;
    const ObjectPointer<Image> image = LoadHandBuiltRecord(record.data);
    // Read at once, because the comparisons below allocate memory of their own.
    const size_t largest = probe.Largest(), total = probe.Total();
    ASSERT_TRUE(image);
    EXPECT_EQ(Pixels(*image), std::vector<unsigned char>(size_t(raw), 0));
    // The largest single block is the pixel buffer plus a little slack. Inflating everything first
    // would need a block or a total near 60 MB and break one of the two limits.
    EXPECT_LE(largest, raw + 4096);
    EXPECT_LT(total, 3 * raw + 2 * record.data.size());
}

TEST(ImageTest, RenamingKeepsTheCatalogEntryCurrent) {
    CatalogScope scope;
    {
        const ObjectPointer<Image> image =
            new Image(Image::IT_RGB888, 1, 1, Pattern(3), "before", true);
        // The image has to be listed under its new name at once; the old name must not lead to it
        // any more.
        image->SetName("after");
        EXPECT_EQ(scope.Images.Find("before", true), nullptr);
        EXPECT_EQ(scope.Images.Find("after", true), image.Get());
        // A fixed name cannot be listed: the image leaves the list.
        image->SetName("Default");
        EXPECT_EQ(scope.Images.GetQuantity(), 0);
        // Leaving the list did not clear its catalog flag, so a name that may be listed brings it
        // back.
        image->SetName("again");
        EXPECT_EQ(scope.Images.Find("again", true), image.Get());
    }
    // Releasing the last reference takes the image off the list, so the catalog keeps no pointer
    // to a deleted image.
    EXPECT_EQ(scope.Images.GetQuantity(), 0);
}

}  // namespace
}  // namespace QOR
