// The native image file: Image::Save, Image::LoadFromMemory, Image::Load and ImageVersion.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/Image.h"
#include "graphics/ImageHooks.h"
#include "graphics/ImageVersion.h"
#include "support/ImageTestSupport.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "system/System.h"

namespace QOR {
namespace {

using Test::Capabilities;
using Test::CatalogScope;
using Test::LogCapture;
using Test::Pattern;
using Test::Pixels;
using Test::RecordBytes;
using Test::TempDir;

// A native file in memory: header text (its zero byte included in `header`), five numbers,
// then `pixelBytes` bytes of pattern.
std::string FileBytes(const std::string& header, int32_t format, int32_t dimension, int32_t w,
                      int32_t h, int32_t d, uint64_t pixelBytes) {
    // The five numbers take 20 bytes, so after the 20-byte current header the pixels start at byte
    // 40. pixelBytes is not derived from the bounds, which lets a test write a file with too few
    // pixels.
    RecordBytes bytes;
    bytes.Raw(header).I32(format).I32(dimension).I32(w).I32(h).I32(d);
    // No image takes over this buffer, so it has to be freed here. The second argument makes the
    // pattern start at 3, which the legacy test relies on.
    std::unique_ptr<unsigned char[]> pixels(Pattern(pixelBytes, 3));
    bytes.Raw(std::string(reinterpret_cast<const char*>(pixels.get()), size_t(pixelBytes)));
    return bytes.data;
}

const std::string CURRENT(ImageVersion::LABEL, 20);  // the text and its zero byte
// The text has 26 characters, and the 27th byte is its zero. The length is given because a plain
// literal would stop before the zero byte.
const std::string LEGACY("De4 Engine Image File 4.00", 27);

// Records the external loader's calls.
struct LoaderCalls {
    // The hook is a plain function pointer and cannot carry state, so the calls go into a list
    // shared by the whole process. It is created on first use and keeps its entries between tests
    // until SetUp clears it.
    static std::vector<std::pair<std::string, std::string>>& List() {
        static std::vector<std::pair<std::string, std::string>> calls;
        return calls;
    }
    static Image* Load(const char* path, const char* name) {
        // A std::string must not be built from a null pointer, so null is recorded as readable
        // text.
        List().emplace_back(path ? path : "<null>", name ? name : "<null>");
        return nullptr;
    }
};

// Each test reads from its own search directory, removed afterwards.
class ImageFileTest : public testing::Test {
protected:
    void SetUp() override {
        System::InsertDirectory(m_dir.Path().c_str());
        LoaderCalls::List().clear();
    }
    // Runs before the members are destroyed, so m_dir still knows its path here.
    void TearDown() override { System::RemoveDirectory(m_dir.Path().c_str()); }

    CatalogScope m_scope;
    TempDir m_dir;
    // The second flag reports support for rectangle textures. With it set, loaded images keep
    // sizes that are not powers of two; the sizing test overrides it locally.
    Capabilities m_capabilities{false, true};
};

TEST(ImageVersionTest, Headers) {
    struct Case {
        // A std::string with an explicit length can hold the zero byte that ends a header, and can
        // also leave it out.
        std::string bytes;
        int major, minor;
        bool valid;
    };
    const Case cases[] = {
        {CURRENT, 4, 10, true},
        {LEGACY, 4, 0, true},
        {std::string("QOR Image File 4.10X"), -1, -1, false},  // the 20th byte is no zero
        {std::string("QOR Image File 5.10", 20), 5, 10, false},
        {std::string("QOR Image File 4.1", 19), -1, -1, false},
        {std::string("QOR Image Fil  4.10", 20), -1, -1, false},
        {std::string("QOR Image File 4.0/", 20), 4, -1, false},  // digits outside 0 to 9
        {std::string("QOR Image File", 14), -1, -1, false},      // no terminator in the block
        {std::string(), -1, -1, false},
    };
    for (const Case& c : cases) {
        // A part that cannot be read stays -1. "5.10" is read in full and fails for its major
        // version alone, while "4.0/" still yields major 4, because only the minor digits are
        // wrong. "4.1" with its zero makes 19 bytes, one short of a header.
        const ImageVersion version =
            ImageVersion::FromHeader(c.bytes.data(), uint32_t(c.bytes.size()));
        EXPECT_EQ(version.Major, c.major) << c.bytes;
        EXPECT_EQ(version.Minor, c.minor) << c.bytes;
        EXPECT_EQ(version.IsValid(), c.valid) << c.bytes;
    }
    EXPECT_TRUE(ImageVersion(4, 10).IsAtLeast(ImageVersion(4, 0)));
    EXPECT_FALSE(ImageVersion(4, 0).IsAtLeast(ImageVersion(4, 10)));
    // The length depends on the version, and a reader needs it to find the first number: byte 20
    // in a 4.10 file, byte 27 in a 4.0 file.
    EXPECT_EQ(ImageVersion(4, 10).GetHeaderLength(), 20);
    EXPECT_EQ(ImageVersion(4, 0).GetHeaderLength(), 27);
}

TEST_F(ImageFileTest, SaveWritesHeaderFieldsAndPixelsAndReadsBackEqual) {
    const ObjectPointer<Image> image =
        new Image(Image::IT_RGBA8888, 64, 32, Pattern(64 * 32 * 4), "saved", true, true);
    const std::string path = m_dir / "saved.qori";
    ASSERT_TRUE(image->Save(path.c_str()));
    const std::string bytes = TempDir::Read(path);
    // 20 bytes of header, five numbers of 4 bytes, then 64 * 32 * 4 = 8192 bytes of pixels.
    ASSERT_EQ(bytes.size(), 40u + 8192u);
    EXPECT_EQ(bytes.substr(0, 20), CURRENT);
    // The numbers are 32-bit with the low byte first: format 1, dimension 2, width 0x40 = 64,
    // height 0x20 = 32 and depth 1. The file stores the unused third bound as 1.
    EXPECT_EQ(bytes.substr(20, 20),
              std::string("\x01\0\0\0\x02\0\0\0\x40\0\0\0\x20\0\0\0\x01\0\0\0", 20));

    // Load finds saved.qori from the bare name and names the image by what was asked for, without
    // folder or extension.
    const ObjectPointer<Image> copy = Image::Load("saved");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetName(), "saved");
    EXPECT_EQ(copy->GetFormat(), Image::IT_RGBA8888);
    EXPECT_EQ(copy->GetWidth(), 64);
    EXPECT_EQ(copy->GetHeight(), 32);
    EXPECT_TRUE(copy->IsCatalogImage());
    EXPECT_EQ(Pixels(*copy), Pixels(*image));

    // Every dimension and a cube round-trip through the file.
    const ObjectPointer<Image> shapes[] = {
        new Image(Image::IT_RGB32, 5, Pattern(60), "line", true),
        new Image(Image::IT_LUMINANCE8, 2, 3, 4, Pattern(24), "volume", true),
        new Image(Image::IT_CUBE_RGB888, 2, 2, Pattern(72), "cube", true),
    };
    // The pattern sizes must match the formats: 5 pixels of 12 bytes make 60, 2 * 3 * 4 pixels of
    // one byte make 24, and 2 * 2 pixels of 3 bytes on six faces make 72.
    for (const ObjectPointer<Image>& shape : shapes) {
        const std::string file = m_dir / (shape->GetName() + ".qori");
        ASSERT_TRUE(shape->Save(file.c_str()));
        const ObjectPointer<Image> back = Image::Load(shape->GetName());
        ASSERT_TRUE(back) << shape->GetName();
        EXPECT_EQ(back->GetDimension(), shape->GetDimension());
        // All three bounds are compared, because the unused ones of a line or a flat image must
        // come back as well.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(back->GetBound(i), shape->GetBound(i));
        EXPECT_EQ(Pixels(*back), Pixels(*shape));
    }
}

TEST_F(ImageFileTest, SaveFailures) {
    const ObjectPointer<Image> priv = new Image(Image::IT_RGB888, 1, 1, Pattern(3), "p", false);
    EXPECT_FALSE(priv->Save((m_dir / "p.qori").c_str())) << "a private image writes nothing";
    // The refusal has to come before the file is opened, or an empty file would be left behind.
    EXPECT_FALSE(System::FileExists(m_dir / "p.qori"));

    LogCapture log;
    const ObjectPointer<Image> image = new Image(Image::IT_RGB888, 1, 1, Pattern(3), "c", true);
    EXPECT_FALSE(image->Save(nullptr));
    EXPECT_FALSE(image->Save((m_dir / "missing/folder/c.qori").c_str()));
    // A device that refuses the bytes is a failed save, not a success.
    EXPECT_FALSE(image->Save("/dev/full"));
}

TEST_F(ImageFileTest, LoadFindsNamesAndDispatchesToTheExternalLoader) {
    const ObjectPointer<Image> image = new Image(Image::IT_RGB888, 4, 4, Pattern(48), "x", true);
    ASSERT_TRUE(image->Save((m_dir / "brick.qori").c_str()));
    ASSERT_TRUE(image->Save((m_dir / "BRICK.QORI").c_str()));
    m_dir.Write("brick.png", "not a native file");
    ImageHooks::ExternalImageLoader = &LoaderCalls::Load;

    const ObjectPointer<Image> brick = Image::Load("brick");
    ASSERT_TRUE(brick);
    EXPECT_EQ(brick->GetName(), "brick");
    EXPECT_EQ(m_scope.Images.Find("brick", true), brick.Get());

    // The extension is recognised in capitals too, since the external loader is not called. An
    // extension that was asked for stays part of the image's name.
    const ObjectPointer<Image> upper = Image::Load("BRICK.QORI");
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper->GetName(), "BRICK.QORI");
    EXPECT_TRUE(LoaderCalls::List().empty());

    EXPECT_FALSE(Image::Load("brick.png"));
    EXPECT_FALSE(Image::Load("stone.png"));
    using Call = std::pair<std::string, std::string>;
    // For a file that was found the loader gets the full path and the name. For one that was not,
    // it gets the requested name as the path and null as the name, so a loader must be ready for
    // null.
    EXPECT_EQ(LoaderCalls::List(),
              (std::vector<Call>{{m_dir / "brick.png", "brick.png"}, {"stone.png", "<null>"}}));

    // Without a loader a missing file is simply no image.
    ImageHooks::ExternalImageLoader = nullptr;
    EXPECT_FALSE(Image::Load("stone.png"));
}

TEST_F(ImageFileTest, PackedFilesAreInflated) {
    const ObjectPointer<Image> image = new Image(Image::IT_RGB888, 8, 8, Pattern(192), "p", true);
    ASSERT_TRUE(image->Save((m_dir / "plain.qori").c_str()));
    ASSERT_TRUE(System::CompressFile(m_dir / "plain.qori", m_dir / "packed.qoriz"));
    // packed.qoriz holds the same bytes as plain.qori in compressed form, so equal pixels mean
    // that Load inflated them before it read the header and the numbers.
    const ObjectPointer<Image> packed = Image::Load("packed.qoriz");
    ASSERT_TRUE(packed);
    EXPECT_EQ(Pixels(*packed), Pixels(*image));
}

TEST_F(ImageFileTest, MalformedFilesGiveNoImage) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // A 2 x 2 RGB image needs 12 bytes, so most cases differ from a good file in one value. The
    // bounds -2 and -2 multiply to 4, which a check of the product alone would accept. 65536 cubed
    // is 2 to the 48th and does not fit a 32-bit count. "truncated numbers" has 12 of the 20
    // bytes.
    const Case cases[] = {
        {"header of major version 5",
         FileBytes(std::string("QOR Image File 5.10", 20), 0, 2, 2, 2, 1, 12)},
        {"dimension 4", FileBytes(CURRENT, Image::IT_RGB888, 4, 2, 2, 1, 12)},
        {"format 20", FileBytes(CURRENT, 20, 2, 2, 2, 1, 12)},
        {"format -1", FileBytes(CURRENT, -1, 2, 2, 2, 1, 12)},
        {"negative bounds", FileBytes(CURRENT, Image::IT_RGB888, 2, -2, -2, 1, 12)},
        {"zero bound", FileBytes(CURRENT, Image::IT_RGB888, 2, 0, 2, 1, 0)},
        {"pixel count overflows", FileBytes(CURRENT, Image::IT_RGBA32, 3, 65536, 65536, 65536, 16)},
        {"truncated pixels", FileBytes(CURRENT, Image::IT_RGB888, 2, 2, 2, 1, 11)},
        {"truncated numbers", CURRENT + std::string(12, '\0')},
        {"legacy header cut short", FileBytes(LEGACY.substr(0, 20), 0, 2, 2, 2, 1, 12)},
    };
    for (const Case& c : cases) {
        LogCapture log;
        const ObjectPointer<Image> image =
            Image::LoadFromMemory(c.bytes.data(), uint32_t(c.bytes.size()), "bad");
        EXPECT_FALSE(image) << c.what;
        // Refusing quietly is not enough: the log has to say something about each bad file.
        EXPECT_FALSE(log.Entries().empty()) << c.what;
    }
    // No refused file may leave a half-built image in the catalog.
    EXPECT_EQ(m_scope.Images.GetQuantity(), 0);
    // Null data is refused whatever size is claimed, here 100.
    EXPECT_FALSE(Image::LoadFromMemory(nullptr, 100, "null"));
}

TEST_F(ImageFileTest, LegacyFilesReadTheirFieldsAfterTheLongerHeader) {
    // The header takes 27 bytes, so the numbers start at byte 27 and the 4 * 2 = 8 pixels at byte
    // 47.
    const std::string legacy = FileBytes(LEGACY, Image::IT_ALPHA8, 2, 4, 2, 1, 8);
    const ObjectPointer<Image> image =
        Image::LoadFromMemory(legacy.data(), uint32_t(legacy.size()), "old");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetFormat(), Image::IT_ALPHA8);
    EXPECT_EQ(image->GetWidth(), 4);
    EXPECT_EQ(image->GetHeight(), 2);
    // The pattern starts at 3. Pixels read from an offset meant for the shorter header would begin
    // with another byte.
    EXPECT_EQ(image->GetData()[0], 3);

    // Files with this ending go through the native reader as well.
    m_dir.Write("old.deif", legacy);
    const ObjectPointer<Image> fromFile = Image::Load("old.deif");
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(Pixels(*fromFile), Pixels(*image));
}

TEST_F(ImageFileTest, ShortFilesGiveNullWithoutTheLoader) {
    ImageHooks::ExternalImageLoader = &LoaderCalls::Load;
    // The header is whole, but just 6 of the 20 bytes of numbers follow.
    m_dir.Write("short.qori", CURRENT + std::string(6, '\0'));
    EXPECT_FALSE(Image::Load("short"));
    // Once a native file is found, its failure is final. The loader was installed so that an
    // attempt to fall back on it would show up in the list.
    EXPECT_TRUE(LoaderCalls::List().empty());
}

// The master renderer's scaling, for the tests: resample with Image::Resample.
Image* ScaleWithResample(Image& image, int width, int height, bool) {
    const int channels = image.GetBytesPerPixel();
    // The factors are widened before they are multiplied, so the product is not computed in int.
    auto* data = new unsigned char[size_t(width) * size_t(height) * size_t(channels)];
    // Reads the image's present pixels, so it must run before SetData replaces them. Both flags
    // are false because bytes go in and bytes come out.
    Image::Resample(channels, image.GetWidth(), image.GetHeight(), false, image.GetData(), width,
                    height, false, data);
    // The image takes over the new buffer and is changed in place; returning the same image tells
    // the caller that nothing was allocated in its stead.
    image.SetData(data, width, height);
    return &image;
}

TEST_F(ImageFileTest, PowerOfTwoSizingWithoutRectangleTextures) {
    // 3 x 5 pixels of three bytes make 45. Neither bound is a power of two.
    const std::string bytes = FileBytes(CURRENT, Image::IT_RGB888, 2, 3, 5, 1, 45);
    ImageHooks::ScaleImage = &ScaleWithResample;
    struct Case {
        bool rectangle;
        int width, height;
    };
    for (const Case& c : {Case{false, 4, 8}, Case{true, 3, 5}}) {
        // Shadows the fixture's setting for one pass. Without rectangle textures 3 grows to 4 and
        // 5 to 8, the next powers of two; with them the size stays.
        Capabilities capabilities(false, c.rectangle);
        const ObjectPointer<Image> image =
            Image::LoadFromMemory(bytes.data(), uint32_t(bytes.size()), "npot");
        ASSERT_TRUE(image);
        EXPECT_EQ(image->GetWidth(), c.width);
        EXPECT_EQ(image->GetHeight(), c.height);
        // The pixel count has to follow the new bounds: 32 after scaling, 15 without.
        EXPECT_EQ(image->GetQuantity(), c.width * c.height);
    }
    // Without a master renderer the image keeps its size, with a log line.
    ImageHooks::ScaleImage = nullptr;
    // Rectangle textures must be off here too, or no scaling would be wanted and the absent hook
    // would go unnoticed.
    Capabilities capabilities(false, false);
    LogCapture log;
    const ObjectPointer<Image> image =
        Image::LoadFromMemory(bytes.data(), uint32_t(bytes.size()), "npot");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetWidth(), 3);
    EXPECT_FALSE(log.Entries().empty());
}

}  // namespace
}  // namespace QOR
