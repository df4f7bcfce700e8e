// The image half of the media component: which codec reads a block, the refusals of
// damaged and oversized data (every prefix of every sample file, headers that claim more
// pixels than the limit), our own SGI run-length reader, and the exporters' settings. What
// the decoders deliver for each file type is checked end to end through the image service
// (tests/media/ImageIOTest.cpp).
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/Media.h"
#include "support/TempDir.h"

namespace QOR::Platform {
namespace {

using Bytes = std::vector<unsigned char>;

const std::filesystem::path& SampleFolder() {
    static const std::filesystem::path folder =
        std::filesystem::path(QOR_TEST_SOURCE_DIR) / "data" / "media";
    return folder;
}

Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Describe and Draw over a block; the error of the first that fails.
int Decode(const Bytes& bytes, const std::string& name, ImageDescription& description,
           Bytes& pixels) {
    int error = 0;
    std::unique_ptr<ImageImporter> importer =
        OpenImageImporter(bytes.data(), bytes.size(), name, error);
    if (!importer) return error;
    if ((error = importer->Describe(description)) != ME_NONE) return error;
    pixels.assign(size_t(description.width) * size_t(description.height) *
                      size_t(BytesPerPixel(description.layout)),
                  0);
    return importer->Draw(pixels.data());
}

void PutU16BE(Bytes& out, uint32_t v) {
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}
void PutU32BE(Bytes& out, uint32_t v) {
    PutU16BE(out, v >> 16);
    PutU16BE(out, v & 0xFFFF);
}

// A PNG chunk with its length and checksum.
void PutChunk(Bytes& out, const char* type, const Bytes& data) {
    PutU32BE(out, uint32_t(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    PutU32BE(out, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

Bytes PngWithoutPixels(uint32_t width, uint32_t height) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    PutU32BE(ihdr, width);
    PutU32BE(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
    PutChunk(png, "IHDR", ihdr);
    PutChunk(png, "IDAT", {});
    PutChunk(png, "IEND", {});
    return png;
}

// An SGI header: magic, storage, bytes per channel, dimension 3, sizes, then zeros.
Bytes SgiHeader(int storage, int bytesPerChannel, uint32_t width, uint32_t height,
                uint32_t channels) {
    Bytes sgi;
    PutU16BE(sgi, 474);
    sgi.push_back(static_cast<unsigned char>(storage));
    sgi.push_back(static_cast<unsigned char>(bytesPerChannel));
    PutU16BE(sgi, 3);
    PutU16BE(sgi, width);
    PutU16BE(sgi, height);
    PutU16BE(sgi, channels);
    sgi.resize(512, 0);
    return sgi;
}

// A run-length SGI file of 1-channel rows, each given as its encoded bytes (one byte or two
// a channel).
Bytes SgiRunLength(int bytesPerChannel, uint32_t width, const std::vector<Bytes>& rows) {
    Bytes sgi = SgiHeader(1, bytesPerChannel, width, uint32_t(rows.size()), 1);
    uint32_t offset = uint32_t(512 + rows.size() * 8);
    for (const Bytes& row : rows) {
        PutU32BE(sgi, offset);
        offset += uint32_t(row.size());
    }
    for (const Bytes& row : rows) PutU32BE(sgi, uint32_t(row.size()));
    for (const Bytes& row : rows) sgi.insert(sgi.end(), row.begin(), row.end());
    return sgi;
}

TEST(MediaImages, CodecsAreChosenBySignatureAndTgaByName) {
    ImageDescription description;
    Bytes pixels;
    const Bytes tga = ReadBytes(SampleFolder() / "rgb.tga");
    // The same bytes under another name: TGA has no signature, so the name decides.
    EXPECT_EQ(Decode(tga, "texture.TGA", description, pixels), ME_NONE);
    EXPECT_EQ(Decode(tga, "texture.targa", description, pixels), ME_NONE);
    EXPECT_EQ(Decode(tga, "texture.png", description, pixels), ME_UNKNOWN_FORMAT);
    // A PNG named ".jpg" is read as what it is.
    EXPECT_EQ(Decode(ReadBytes(SampleFolder() / "rgb.png"), "photo.jpg", description, pixels),
              ME_NONE);
    EXPECT_EQ(description.layout, PixelLayout::BGR8);
    // PICT and QTIF files have no reader; neither has an empty block.
    const Bytes pict(600, 0);
    EXPECT_EQ(Decode(pict, "old.pict", description, pixels), ME_UNKNOWN_FORMAT);
    EXPECT_EQ(Decode(Bytes{'i', 'd', 's', 'c'}, "movie.qtif", description, pixels),
              ME_UNKNOWN_FORMAT);
    int error = 0;
    EXPECT_EQ(OpenImageImporter(nullptr, 0, "a.png", error), nullptr);
    EXPECT_EQ(error, ME_UNKNOWN_FORMAT);
}

// Whether a module of that file name is mapped into this process.
bool Mapped(const std::string& module) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.size() > module.size() &&
            line.compare(line.size() - module.size() - 1, std::string::npos, "/" + module) == 0)
            return true;
    return false;
}

TEST(MediaImages, TiffGifAndJpeg2000ModulesAreLoadedByTheirOwnFormatAlone) {
    const struct {
        const char* module;
        const char* sample;
    } modules[] = {{"qor_tiff_codec.so", "rgb.tif"},
                   {"qor_gif_codec.so", "rgb.gif"},
                   {"qor_jpeg2000_codec.so", "rgb.jp2"}};
    const char* others[] = {"rgb.png", "rgb.jpg", "rgb.tga", "rgb.bmp", "rgb.sgi"};
    ImageDescription description;
    Bytes pixels;
    for (const auto& row : modules) {
        SCOPED_TRACE(row.module);
        const bool loaded = Mapped(row.module);
        for (const char* other : others) {
            ASSERT_EQ(Decode(ReadBytes(SampleFolder() / other), other, description, pixels),
                      ME_NONE);
        }
        EXPECT_EQ(Mapped(row.module), loaded);
        EXPECT_EQ(Decode(ReadBytes(SampleFolder() / row.sample), row.sample, description, pixels),
                  ME_NONE);
        EXPECT_TRUE(Mapped(row.module));
    }
}

TEST(MediaImages, EveryPrefixOfEverySampleFailsCleanlyOrDecodes) {
    for (const auto& entry : std::filesystem::directory_iterator(SampleFolder())) {
        if (entry.path().extension() == ".py") continue;
        const Bytes whole = ReadBytes(entry.path());
        const std::string name = entry.path().filename().string();
        ImageDescription description;
        Bytes pixels;
        ASSERT_EQ(Decode(whole, name, description, pixels), ME_NONE) << name;
        for (size_t length = 0; length < whole.size(); length += 1 + length / 16) {
            const Bytes prefix(whole.begin(), whole.begin() + std::ptrdiff_t(length));
            const int error = Decode(prefix, name, description, pixels);
            EXPECT_TRUE(error >= ME_NONE && error <= ME_BAD_ARGUMENT)
                << name << " cut at " << length;
        }
    }
}

TEST(MediaImages, DeclaredSizesBeyondTheLimitAreRefusedBeforeDecoding) {
    struct Case {
        const char* name;
        Bytes bytes;
        int error;
    };
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0};
    gif.insert(gif.end(), {',', 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2});
    const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 8\n";
    Bytes radiance(header.begin(), header.end());
    radiance.insert(radiance.end(), {2, 2, 0, 8, 0x88, 0x64, 3, 1});
    const Case cases[] = {
        {"huge.png", PngWithoutPixels(100000, 100000), ME_TOO_LARGE},
        {"empty.png", PngWithoutPixels(0, 16), ME_BAD_HEADER},
        {"huge.sgi", SgiHeader(0, 1, 65535, 65535, 3), ME_TOO_LARGE},
        {"huge.gif", gif, ME_TOO_LARGE},
        // Radiance content under another name never reaches the content-sniffing reader.
        {"sky.tga", radiance, ME_BAD_HEADER},
    };
    for (const Case& c : cases) {
        int error = 0;
        std::unique_ptr<ImageImporter> importer =
            OpenImageImporter(c.bytes.data(), c.bytes.size(), c.name, error);
        ASSERT_NE(importer, nullptr) << c.name;
        ImageDescription description;
        EXPECT_EQ(importer->Describe(description), c.error) << c.name;
    }
    // The limit is the caller's: a 7 x 5 sample passes at 35 pixels and not at 34.
    const Bytes png = ReadBytes(SampleFolder() / "rgb.png");
    ImageDescription description;
    Bytes pixels;
    SetMaxImagePixels(35);
    EXPECT_EQ(Decode(png, "rgb.png", description, pixels), ME_NONE);
    SetMaxImagePixels(34);
    EXPECT_EQ(Decode(png, "rgb.png", description, pixels), ME_TOO_LARGE);
    SetMaxImagePixels(DEFAULT_MAX_IMAGE_PIXELS);
}

// A caller that accepts RGBA8 gets the pixels of BGRA8 with red and blue in place; every
// other layout is as it would be.
TEST(MediaImages, PngPixelsWithAlphaComeAsRgbaWhenTheCallerAcceptsIt) {
    for (const char* sample :
         {"rgb.png", "rgba.png", "grey.png", "grey_alpha.png", "grey16.png", "palette_trns.png"}) {
        SCOPED_TRACE(sample);
        const Bytes bytes = ReadBytes(SampleFolder() / sample);
        ImageDescription plain, accepting;
        accepting.rgbaAccepted = true;
        Bytes plainPixels, pixels;
        ASSERT_EQ(Decode(bytes, sample, plain, plainPixels), ME_NONE);
        ASSERT_EQ(Decode(bytes, sample, accepting, pixels), ME_NONE);
        EXPECT_EQ(accepting.width, plain.width);
        EXPECT_EQ(accepting.height, plain.height);
        if (plain.layout == PixelLayout::BGRA8) {
            EXPECT_EQ(accepting.layout, PixelLayout::RGBA8);
            ASSERT_EQ(pixels.size(), plainPixels.size());
            for (size_t i = 0; i + 3 < pixels.size(); i += 4)
                std::swap(plainPixels[i], plainPixels[i + 2]);
        } else {
            EXPECT_EQ(accepting.layout, plain.layout);
        }
        EXPECT_EQ(pixels, plainPixels);
    }
}

TEST(MediaImages, SgiRunLengthRowsDecodeBottomRowLast) {
    ImageDescription description;
    Bytes pixels;
    // Row 0 of the file is the bottom row: a run of 3 x 7 then literals 1, 2; row 1 all
    // literals.
    const Bytes file = SgiRunLength(1, 5, {{3, 7, 0x82, 1, 2, 0}, {0x85, 10, 20, 30, 40, 50, 0}});
    ASSERT_EQ(Decode(file, "a.sgi", description, pixels), ME_NONE);
    EXPECT_EQ(description.layout, PixelLayout::GREY8);
    EXPECT_EQ(pixels, (Bytes{10, 20, 30, 40, 50, 7, 7, 7, 1, 2}));
    // Two bytes a channel: items are 16-bit, the control in the low byte, values reduced
    // to their high byte.
    const Bytes wide = SgiRunLength(2, 3, {{0, 0x83, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0, 0}});
    ASSERT_EQ(Decode(wide, "b.sgi", description, pixels), ME_NONE);
    EXPECT_EQ(pixels, (Bytes{0x11, 0x33, 0x55}));

    struct Broken {
        const char* why;
        Bytes file;
    };
    const Broken broken[] = {
        {"a run past the row", SgiRunLength(1, 4, {{6, 9, 0}})},
        {"literals past the data", SgiRunLength(1, 4, {{0x84, 1, 2}})},
        {"a row that stops short", SgiRunLength(1, 4, {{2, 9, 0}})},
        {"a repeat without its value", SgiRunLength(1, 4, {{4}})},
    };
    for (const Broken& b : broken)
        EXPECT_EQ(Decode(b.file, "c.sgi", description, pixels), ME_BAD_DATA) << b.why;
    Bytes outside = SgiRunLength(1, 4, {{4, 1, 0}});
    outside[512] = 0x7F;  // the row's start far past the end
    EXPECT_EQ(Decode(outside, "d.sgi", description, pixels), ME_BAD_DATA);
}

TEST(MediaImages, ExporterSettingsAndTheFilesTheyWrite) {
    EXPECT_EQ(OpenImageExporter(ImageFileType::PICT), nullptr);
    EXPECT_EQ(OpenImageExporter(ImageFileType::QTIF), nullptr);

    // JPEG cannot be lossless; the others always are.
    std::unique_ptr<ImageExporter> jpeg = OpenImageExporter(ImageFileType::JPEG);
    EXPECT_FALSE(jpeg->SetQuality(ImageExporter::QUALITY_LOSSLESS));
    EXPECT_TRUE(jpeg->SetQuality(ImageExporter::QUALITY_MAXIMUM));
    EXPECT_EQ(jpeg->GetQuality(), ImageExporter::QUALITY_MAXIMUM);
    std::unique_ptr<ImageExporter> png = OpenImageExporter(ImageFileType::PNG);
    EXPECT_TRUE(png->SetQuality(ImageExporter::QUALITY_LOSSLESS));
    EXPECT_FALSE(png->SetDepth(16));

    // Depth 24 drops alpha, the grey depth writes luma.
    QOR::Test::TempDir dir;
    const unsigned char bgra[8] = {10, 20, 30, 40, 200, 100, 50, 255};  // two pixels
    ImageDescription description;
    Bytes pixels;
    ASSERT_TRUE(png->SetDepth(24));
    ASSERT_EQ(png->Export(bgra, 2, 1, PixelLayout::BGRA8, dir / "opaque.png"), ME_NONE);
    ASSERT_EQ(Decode(ReadBytes(dir / "opaque.png"), "opaque.png", description, pixels), ME_NONE);
    EXPECT_EQ(description.layout, PixelLayout::BGR8);
    EXPECT_EQ(pixels, (Bytes{10, 20, 30, 200, 100, 50}));
    ASSERT_TRUE(png->SetDepth(ImageExporter::DEPTH_GREY));
    ASSERT_EQ(png->Export(bgra, 2, 1, PixelLayout::BGRA8, dir / "grey.png"), ME_NONE);
    ASSERT_EQ(Decode(ReadBytes(dir / "grey.png"), "grey.png", description, pixels), ME_NONE);
    EXPECT_EQ(description.layout, PixelLayout::GREY8);
    EXPECT_EQ(pixels, (Bytes{(30 * 299 + 20 * 587 + 10 * 114 + 500) / 1000,
                             (50 * 299 + 100 * 587 + 200 * 114 + 500) / 1000}));

    // Nothing is written without pixels, or into a folder that does not exist.
    EXPECT_EQ(png->Export(nullptr, 2, 1, PixelLayout::BGRA8, dir / "none.png"), ME_BAD_ARGUMENT);
    EXPECT_EQ(png->Export(bgra, 2, 1, PixelLayout::BGRA8, dir / "missing/x.png"), ME_CANNOT_WRITE);
}

TEST(MediaImages, GifWritingReducesMoreThan256Colours) {
    // 32 x 16 pixels of 512 different colours: the quantiser keeps them close.
    constexpr int W = 32, H = 16;
    Bytes rgb;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            rgb.insert(rgb.end(),
                       {static_cast<unsigned char>(x * 8), static_cast<unsigned char>(y * 16),
                        static_cast<unsigned char>(128 + (x % 2) * 8)});
    QOR::Test::TempDir dir;
    std::unique_ptr<ImageExporter> gif = OpenImageExporter(ImageFileType::GIF);
    ASSERT_EQ(gif->Export(rgb.data(), W, H, PixelLayout::RGB8, dir / "many.gif"), ME_NONE);
    ImageDescription description;
    Bytes pixels;
    ASSERT_EQ(Decode(ReadBytes(dir / "many.gif"), "many.gif", description, pixels), ME_NONE);
    ASSERT_EQ(description.layout, PixelLayout::BGR8);
    int worst = 0;
    for (size_t i = 0; i < size_t(W * H); ++i)
        for (int c = 0; c < 3; ++c)
            worst = std::max(
                worst, std::abs(int(pixels[i * 3 + size_t(2 - c)]) - int(rgb[i * 3 + size_t(c)])));
    EXPECT_LE(worst, 24);
}

}  // namespace
}  // namespace QOR::Platform
