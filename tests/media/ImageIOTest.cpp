// ImageIO: sample files of every importable type decode to the engine formats with the
// expected pixels, vertical crosses become cube images, every row of the exporter table
// writes files that import again, native and HDR files go both ways, frames are grabbed and
// scaled, and the image-load hook retries remote names once.
//
// The sample files come from tests/data/media/make_images.py; the channel formulas below
// are the same as there. Imports here are not inverted unless a test says so, so row 0 of
// an image is the file's top row.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "MediaTestSupport.h"
#include "graphics/Image.h"
#include "graphics/ImageHooks.h"
#include "media/CubeCross.h"
#include "media/HdrImage.h"
#include "media/ImageIO.h"
#include "object/ObjectPointer.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/RecordingRenderer.h"
#include "support/TempDir.h"

namespace QOR {
namespace {

// Both sides are odd and differ from each other, so swapped axes or an off-by-one row change the
// result. A row of three-byte pixels takes 21 bytes, which is no multiple of four, so a codec that
// pads or aligns rows wrongly shows up too. The sample files are compared at this size and have to
// change along with it.
constexpr int W = 7, H = 5;

// Each channel has its own slopes in x and y, so exchanged channels, columns or rows give other
// numbers. The mask wraps values into a byte: Red(6, 4) is 222 + 44 = 266, which becomes 10.
int Red(int x, int y) { return (x * 37 + y * 11) & 255; }
int Green(int x, int y) { return (x * 5 + y * 71) & 255; }
int Blue(int x, int y) { return (x * 13 + y * 29 + 7) & 255; }
int Alpha(int x, int y) { return (x * 50 + y * 30 + 5) & 255; }
int Grey(int x, int y) { return (x * 31 + y * 47 + 3) & 255; }

// RGB and GREY are fully opaque. RGBA and GREY_ALPHA run through low alphas as well, beginning
// with 5 at (0, 0), PALETTE has one transparent entry, and OPAQUE_RGBA keeps its alpha in the
// upper half of the range.
enum class Pattern {
    RGB,
    RGBA,
    GREY,
    GREY_ALPHA,
    PALETTE,
    OPAQUE_RGBA
};

// Red, green, blue and alpha of the pattern at (x, y).
std::array<int, 4> Colour(Pattern pattern, int x, int y) {
    switch (pattern) {
        case Pattern::RGB:
            return {Red(x, y), Green(x, y), Blue(x, y), 255};
        case Pattern::RGBA:
            return {Red(x, y), Green(x, y), Blue(x, y), Alpha(x, y)};
        case Pattern::GREY:
            return {Grey(x, y), Grey(x, y), Grey(x, y), 255};
        case Pattern::GREY_ALPHA:
            return {Grey(x, y), Grey(x, y), Grey(x, y), Alpha(x, y)};
        case Pattern::PALETTE: {
            // Palette index, counted along the rows and wrapped after 20 entries: (6, 2) is 20 and
            // gives entry 0 again. Entry 3 is the transparent one and is met at (3, 0) and at (2,
            // 3), where 2 + 21 = 23. The largest index, 19, gives 171, 84 and 95, so no channel
            // leaves the byte range.
            const int i = (x + y * W) % 20;
            return {i * 9, 255 - i * 9, i * 5, i == 3 ? 0 : 255};
        }
        case Pattern::OPAQUE_RGBA:
            // Setting the top bit keeps alpha within 128 to 255, for example 5 becomes 133. Colour
            // that is scaled by a small alpha and back loses its low bits, which would swamp the
            // small tolerances of the export round trips.
            return {Red(x, y), Green(x, y), Blue(x, y), Alpha(x, y) | 0x80};
    }
    return {};
}

// The pattern's bytes at (x, y) in an 8-bit engine format.
std::vector<int> Expected(int32_t format, Pattern pattern, int x, int y) {
    const std::array<int, 4> c = Colour(pattern, x, y);
    // The byte order in memory for the three formats that imports are compared in. Another format
    // gives an empty vector, and both Difference and PatternImage index the result without a
    // length check, so a new format needs its case here before they may use it.
    switch (format) {
        case Image::IT_BGR888:
            return {c[2], c[1], c[0]};
        case Image::IT_RGBA8888:
            return {c[0], c[1], c[2], c[3]};
        case Image::IT_LUMINANCE8:
            return {c[0]};
        default:
            return {};
    }
}

// The largest difference between the image's pixels and the pattern (255 + 1 when the
// format or size differs).
int Difference(const Image* image, int32_t format, Pattern pattern, int width = W, int height = H) {
    // A null image also gives 256. No two bytes differ by more than 255, so this result exceeds
    // every tolerance in use, and a failed import ends as a failed expectation instead of a null
    // access.
    if (!image || image->GetFormat() != format || image->GetWidth() != width ||
        image->GetHeight() != height)
        return 256;
    int worst = 0;
    const int bytes = image->GetBytesPerPixel();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::vector<int> expected = Expected(format, pattern, x, y);
            // Rows are taken as tightly packed, with no padding after them: at width 7 and three
            // bytes a pixel, (2, 1) begins at (7 + 2) * 3 = 27.
            const unsigned char* p =
                image->GetData() + (size_t(y) * size_t(width) + size_t(x)) * size_t(bytes);
            for (int c = 0; c < bytes; ++c)
                worst = std::max(worst, std::abs(int(p[c]) - expected[size_t(c)]));
        }
    }
    return worst;
}

std::string SamplePath(const std::string& name) {
    return std::string(QOR_TEST_SOURCE_DIR) + "/data/media/" + name;
}

// An engine image of the pattern in an 8-bit format, row 0 being the pattern's top row.
ObjectPointer<Image> PatternImage(int32_t format, Pattern pattern, const std::string& name) {
    const int bytes = Image::BYTES_PER_PIXEL[format];
    auto* data = new unsigned char[size_t(W) * H * size_t(bytes)];
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const std::array<int, 4> c = Colour(pattern, x, y);
            std::vector<int> v;
            // Three layouts that images are exported from but that Expected does not know are
            // built here; the rest fall through to Expected. Each list must hold at least as many
            // values as the format has bytes per pixel, because the copy below reads that many.
            switch (format) {
                case Image::IT_BGRA8888:
                    v = {c[2], c[1], c[0], c[3]};
                    break;
                case Image::IT_ARGB8888:
                    v = {c[3], c[0], c[1], c[2]};
                    break;
                case Image::IT_RGB888:
                    v = {c[0], c[1], c[2]};
                    break;
                default:
                    v = Expected(format, pattern, x, y);
            }
            for (int i = 0; i < bytes; ++i)
                data[(size_t(y) * W + size_t(x)) * size_t(bytes) + size_t(i)] =
                    static_cast<unsigned char>(v[size_t(i)]);
        }
    }
    // The buffer goes to the image and nothing here frees it. The last argument is the one that
    // NativeFilesAndTheExportGuard sets to false to have an export refused, so images from this
    // helper need true to be written.
    return ObjectPointer<Image>(new Image(format, W, H, data, name, true));
}

// Writes the low 16 bits with the high byte first, the byte order of PSD files; higher bits are
// dropped. PutU32BE builds on it by sending the upper half first, so 7 becomes 0, 0, 0, 7.
void PutU16BE(std::string& out, uint32_t v) {
    out += char(v >> 8);
    out += char(v & 0xFF);
}
void PutU32BE(std::string& out, uint32_t v) {
    PutU16BE(out, v >> 16);
    PutU16BE(out, v & 0xFFFF);
}

// A small PSD generator, apart from the exporter's: RGB mode, 8 bits, 3 or 4 channels of the
// pattern, the image data raw or in PackBits rows (literal runs).
std::string PsdFile(Pattern pattern, int channels, bool packBits) {
    // The fixed header takes 26 bytes: signature, version 1, six reserved zeros, channel count,
    // height before width, depth and colour mode. The three zero lengths after it stand for empty
    // colour mode data, image resources and layer sections, and the compression code opens the
    // image data.
    std::string psd = "8BPS";
    PutU16BE(psd, 1);
    psd.append(6, '\0');
    PutU16BE(psd, uint32_t(channels));
    PutU32BE(psd, H);
    PutU32BE(psd, W);
    PutU16BE(psd, 8);
    PutU16BE(psd, 3);
    PutU32BE(psd, 0);
    PutU32BE(psd, 0);
    PutU32BE(psd, 0);
    PutU16BE(psd, packBits ? 1 : 0);
    std::vector<std::string> rows;
    // PSD image data is planar: the rows of red come first, then those of green, blue and the
    // fourth channel. Three channels of five rows make 15 entries, in the order in which they are
    // written out.
    for (int c = 0; c < channels; ++c) {
        for (int y = 0; y < H; ++y) {
            std::string row;
            // A PackBits count n from 0 to 127 announces n + 1 literal bytes, so 6 stands for the
            // 7 bytes of a row. This single-run form holds for widths up to 128.
            if (packBits) row += char(W - 1);  // W literal bytes follow
            for (int x = 0; x < W; ++x) row += char(Colour(pattern, x, y)[size_t(c)]);
            rows.push_back(row);
        }
    }
    // The byte counts of the rows of all channels form one table ahead of the first row's data.
    // With three channels it has 15 entries of 8, one count byte plus seven pixels each. Raw data
    // has no such table.
    if (packBits)
        for (const std::string& row : rows) PutU16BE(psd, uint32_t(row.size()));
    for (const std::string& row : rows) psd += row;
    return psd;
}

// Exporters keep their settings from one export to the next; as the viewer does, each export
// here first gives the exporter the settings of its image.
bool Export(Image* image, const std::string& path, bool invert) {
    // The result is dropped on purpose: for a type without an exporter, such as .pict,
    // ExportToFile fails by itself and callers check that. The false asks for ordinary settings,
    // where ExporterSettingsArePrepared passes true to get the best JPEG quality.
    ImageIO::PrepareExporter(path, false, image);
    return ImageIO::ExportToFile(image, path, invert);
}

// GoogleTest builds a new fixture for each test, so log counts and files start afresh. The state
// inside ImageIO, such as exporter settings and the base path, is shared by the whole process and
// carries over from test to test.
class ImageIOTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureMediaStarted(); }
    QOR::Test::LogCapture m_log;
    QOR::Test::TempDir m_dir;
};

TEST_F(ImageIOTest, SampleFilesImportAsTheirFormatsWithTheExpectedPixels) {
    struct Case {
        const char* file;
        int32_t format;
        Pattern pattern;
        // The largest difference allowed in a single byte. Lossless samples must match exactly,
        // while the JPEG ones get some room for their lossy coding.
        int tolerance;
    };
    // An exact match with the RGBA pattern, which has alphas as low as 5, shows that colours are
    // not scaled by alpha. The transparent palette entry has to keep its colour too: 27, 228, 15
    // with alpha 0. Grey with alpha has no two-channel target here and widens to RGBA, and 16-bit
    // grey is reduced to its 8-bit values.
    const Case cases[] = {
        {"rgb.png", Image::IT_BGR888, Pattern::RGB, 0},
        {"rgba.png", Image::IT_RGBA8888, Pattern::RGBA, 0},
        {"grey.png", Image::IT_LUMINANCE8, Pattern::GREY, 0},
        {"grey_alpha.png", Image::IT_RGBA8888, Pattern::GREY_ALPHA, 0},
        {"grey16.png", Image::IT_LUMINANCE8, Pattern::GREY, 0},
        {"palette_trns.png", Image::IT_RGBA8888, Pattern::PALETTE, 0},
        {"rgb.jpg", Image::IT_BGR888, Pattern::RGB, 12},
        {"grey.jpg", Image::IT_LUMINANCE8, Pattern::GREY, 4},
        {"rgb.tif", Image::IT_BGR888, Pattern::RGB, 0},
        {"rgba.tif", Image::IT_RGBA8888, Pattern::RGBA, 0},
        {"grey.tif", Image::IT_LUMINANCE8, Pattern::GREY, 0},
        {"rgb.gif", Image::IT_BGR888, Pattern::RGB, 0},
        {"palette_trns.gif", Image::IT_RGBA8888, Pattern::PALETTE, 0},
        {"rgb.tga", Image::IT_BGR888, Pattern::RGB, 0},
        {"rgba.tga", Image::IT_RGBA8888, Pattern::RGBA, 0},
        {"grey.tga", Image::IT_LUMINANCE8, Pattern::GREY, 0},
        {"rgb.bmp", Image::IT_BGR888, Pattern::RGB, 0},
        {"rgb.sgi", Image::IT_BGR888, Pattern::RGB, 0},
        {"rgba.sgi", Image::IT_RGBA8888, Pattern::RGBA, 0},
        {"grey.sgi", Image::IT_LUMINANCE8, Pattern::GREY, 0},
        {"rgb.jp2", Image::IT_BGR888, Pattern::RGB, 0},
        {"rgba.jp2", Image::IT_RGBA8888, Pattern::RGBA, 0},
        {"grey.jp2", Image::IT_LUMINANCE8, Pattern::GREY, 0},
    };
    for (const Case& c : cases) {
        const ObjectPointer<Image> image =
            ImageIO::ImportFromFile(SamplePath(c.file), false, nullptr);
        EXPECT_LE(Difference(image, c.format, c.pattern), c.tolerance) << c.file;
        // With a null name the import names the image after the file, without its directories. The
        // test for null keeps a failed import, already reported by the comparison above, from
        // being dereferenced.
        if (image) EXPECT_EQ(image->GetName(), c.file);
    }
    // PSD files (raw and PackBits rows, three and four channels) from the generator above.
    for (const bool packBits : {false, true}) {
        const std::string rgb = m_dir.Write("rgb.psd", PsdFile(Pattern::RGB, 3, packBits));
        EXPECT_EQ(
            Difference(ImageIO::ImportFromFile(rgb, false, "rgb"), Image::IT_BGR888, Pattern::RGB),
            0);
        // The RGB pattern supplies 255 for the fourth channel, so the picture is opaque throughout
        // and must still arrive as IT_RGBA8888: the channel count decides the format, not the
        // alpha values.
        const std::string rgba = m_dir.Write("rgba.psd", PsdFile(Pattern::RGB, 4, packBits));
        EXPECT_EQ(Difference(ImageIO::ImportFromFile(rgba, false, "rgba"), Image::IT_RGBA8888,
                             Pattern::RGB),
                  0);
    }
}

TEST_F(ImageIOTest, InvertTurnsRowsAndNamesComeFromTheCaller) {
    const ObjectPointer<Image> image =
        ImageIO::ImportFromFile(SamplePath("grey.png"), true, "given");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetName(), "given");
    EXPECT_TRUE(image->IsCatalogImage());
    // File row y lands in image row H - 1 - y, and the + 2 picks column 2, since grey has one byte
    // a pixel. The file's top row is thus found at offset 4 * 7 + 2 = 30, with the value Grey(2,
    // 0) = 65.
    for (int y = 0; y < H; ++y)
        EXPECT_EQ(image->GetData()[size_t(H - 1 - y) * W + 2], Grey(2, y)) << y;

    // From memory: the name chooses nothing for signed formats, and names the image.
    const std::string bytes = QOR::Test::TempDir::Read(SamplePath("rgb.tif"));
    const ObjectPointer<Image> block =
        ImageIO::ImportFromMemory(bytes.data(), uint32_t(bytes.size()), "block.png", false);
    EXPECT_EQ(Difference(block, Image::IT_BGR888, Pattern::RGB), 0);
    EXPECT_EQ(block->GetName(), "block.png");
}

TEST_F(ImageIOTest, FailuresLogTheirLineAndGiveNothing) {
    EXPECT_EQ(ImageIO::ImportFromFile(m_dir / "missing.png", true, nullptr), nullptr);
    EXPECT_EQ(m_log.Count("Cannot obtain data reference for " + (m_dir / "missing.png") + " ("), 1);
    EXPECT_EQ(m_log.Count("(file exists: no)"), 1);
    // The file exists and can be read, so the import gets past the data reference and fails at the
    // next stage, with another line: no importer takes this type.
    const std::string pict = m_dir.Write("old.pict", std::string(600, '\0'));
    EXPECT_EQ(ImageIO::ImportFromFile(pict, true, nullptr), nullptr);
    EXPECT_EQ(m_log.Count("Cannot find graphics importer for " + pict + " (1)"), 1);
    // Thirty bytes hold the PNG signature and the fields of the header chunk, but end inside that
    // chunk's checksum. The block is therefore recognised as PNG and fails only when its
    // description is read.
    const std::string cut = QOR::Test::TempDir::Read(SamplePath("rgb.png")).substr(0, 30);
    EXPECT_EQ(ImageIO::ImportFromMemory(cut.data(), uint32_t(cut.size()), "cut.png", true),
              nullptr);
    EXPECT_EQ(m_log.Count("Error while retrieving image description!"), 1);
    EXPECT_EQ(ImageIO::ImportFromMemory(nullptr, 0, "none.png", true), nullptr);
}

// PNG and JPEG blocks decode in steps, the last on another thread, into the image that
// ImportFromMemory gives; other blocks are not taken, and a cut block fails at MakeDecodedImage
// with ImportFromMemory's line.
TEST_F(ImageIOTest, BlocksDecodedInStepsGiveTheImagesOfAWholeImport) {
    struct Case {
        const char* file;
        const char* name;
        bool apart;
    };
    // The name matters as well as the data: rgb.jpg holds JPEG data, yet under a name ending in
    // .hdr it is not taken apart. The cross is in the table so that the steps also have to make a
    // cube image as a whole import does.
    const Case cases[] = {
        {"rgba.png", "a.png", true},  {"grey.jpg", "b.jpg", true}, {"rgb.jpg", "c.hdr", false},
        {"cross.png", "d.png", true}, {"rgb.tga", "e.tga", false}, {"rgb.gif", "f.gif", false},
    };
    for (const Case& c : cases) {
        const std::string bytes = QOR::Test::TempDir::Read(SamplePath(c.file));
        const uint32_t size = uint32_t(bytes.size());
        EXPECT_EQ(ImageIO::DecodesApart(bytes.data(), size, c.name), c.apart) << c.file;
        if (!c.apart) continue;
        ImageIO::DecodedPixels decoded;
        // The calls share one DecodedPixels and must come in this order: BeginDecode, EndDecode,
        // MakeDecodedImage. The source bytes stay in scope until the image is made.
        ImageIO::BeginDecode(bytes.data(), size, c.name, decoded);
        // Joining at once makes the thread's writes to decoded visible here before
        // MakeDecodedImage reads them. The true has its counterpart in the whole import below;
        // both must agree, because the pixels are compared byte by byte.
        std::thread([&] { ImageIO::EndDecode(decoded, true); }).join();
        const ObjectPointer<Image> image =
            ImageIO::MakeDecodedImage(decoded, std::string("steps.") + c.name);
        const ObjectPointer<Image> whole =
            ImageIO::ImportFromMemory(bytes.data(), size, c.name, true);
        ASSERT_TRUE(image && whole) << c.file;
        EXPECT_EQ(image->GetFormat(), whole->GetFormat()) << c.file;
        EXPECT_EQ(image->GetWidth(), whole->GetWidth()) << c.file;
        // Equal raw sizes keep the memcmp below inside both buffers, hence ASSERT instead of
        // EXPECT. Together with equal format and width they also stand in for a comparison of the
        // heights.
        ASSERT_EQ(image->GetRawSize(), whole->GetRawSize()) << c.file;
        EXPECT_EQ(std::memcmp(image->GetData(), whole->GetData(), size_t(image->GetRawSize())), 0)
            << c.file;
    }

    const std::string cut = QOR::Test::TempDir::Read(SamplePath("rgb.png")).substr(0, 30);
    ASSERT_TRUE(ImageIO::DecodesApart(cut.data(), uint32_t(cut.size()), "cut.png"));
    ImageIO::DecodedPixels decoded;
    ImageIO::BeginDecode(cut.data(), uint32_t(cut.size()), "cut.png", decoded);
    // EndDecode is called even though the block is cut short: the steps before MakeDecodedImage
    // return nothing to check. The error line must appear once over the three calls together.
    ImageIO::EndDecode(decoded, true);
    EXPECT_EQ(ImageIO::MakeDecodedImage(decoded, "cut.png"), nullptr);
    EXPECT_EQ(m_log.Count("Error while retrieving image description!"), 1);
}

TEST_F(ImageIOTest, VerticalCrossesBecomeCubeImages) {
    const ObjectPointer<Image> cube =
        ImageIO::ImportFromFile(SamplePath("cross.png"), false, nullptr);
    ASSERT_TRUE(cube);
    EXPECT_EQ(cube->GetFormat(), Image::IT_CUBE_RGBA8888);
    EXPECT_EQ(cube->GetWidth(), 32);
    EXPECT_EQ(cube->GetHeight(), 32);
    // Face i holds the colour of its cell (column, row) of the cross, bytes in RGBA order.
    const int cells[6][2] = {{2, 2}, {0, 2}, {1, 3}, {1, 1}, {1, 0}, {1, 2}};
    for (int face = 0; face < 6; ++face) {
        const int column = cells[face][0], row = cells[face][1];
        // Faces follow each other in memory, 32 * 32 * 4 = 4096 bytes each, and the sampled pixel
        // is (7, 5) within the face. For face 0, cell (2, 2), the expected bytes are 160, 120, 208
        // and 122. Cells of a single colour cannot show how they are turned; the next test does
        // that.
        const unsigned char* p = cube->GetData() + size_t(face) * 32 * 32 * 4 + (5 * 32 + 7) * 4;
        EXPECT_EQ(std::vector<int>(p, p + 4),
                  (std::vector<int>{column * 80, row * 60, 200 + column + row * 3,
                                    100 + column * 10 + row}))
            << face;
    }
    // At 96 x 120 a third of the width is 32 but a quarter of the height is 30, so the cells are
    // not square and the picture stays a flat image.
    const ObjectPointer<Image> flat =
        ImageIO::ImportFromFile(SamplePath("not_cross.png"), false, nullptr);
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->GetFormat(), Image::IT_RGBA8888);
    EXPECT_EQ(flat->GetWidth(), 96);
    EXPECT_EQ(flat->GetHeight(), 120);
}

TEST_F(ImageIOTest, CrossCellsAreTurnedAndPixelBytesReordered) {
    // A cross of side 2 in IT_BGR888 whose pixel at (x, y) is (x, y, 9).
    constexpr int S = 2;
    // Six by eight pixels of three bytes, 144 in total. Since each pixel stores its own position,
    // a face pixel tells exactly where in the cross it was taken from.
    std::vector<unsigned char> cross(size_t(3 * S) * 4 * S * 3);
    for (int y = 0; y < 4 * S; ++y)
        for (int x = 0; x < 3 * S; ++x)
            for (int c = 0; c < 3; ++c)
                cross[(size_t(y) * 3 * S + size_t(x)) * 3 + size_t(c)] =
                    static_cast<unsigned char>(c == 0   ? x
                                               : c == 1 ? y
                                                        : 9);
    // CrossToCube returns a new array that the caller has to delete, and so does CubeToCross
    // below; the unique_ptr takes care of both.
    std::unique_ptr<unsigned char[]> faces(CrossToCube(Image::IT_BGR888, cross.data(), S));
    // Face pixel (0, 0) comes from the cell's last pixel when turned, its first otherwise;
    // the bytes come reversed (9, y, x).
    const struct {
        // The source position of each face's first pixel. Face 0 is cell (2, 2), covering x and y
        // from 4 to 5, and starts with (5, 5), so it is turned by half a circle, as are faces 1
        // and 5. Face 2 covers x from 2 to 3 and y from 6 to 7 and starts with (2, 6), so it is
        // not turned, and neither are 3 and 4.
        int face, x, y;
    } firsts[] = {{0, 5, 5}, {1, 1, 5}, {2, 2, 6}, {3, 2, 2}, {4, 2, 0}, {5, 3, 5}};
    for (const auto& f : firsts) {
        const unsigned char* p = faces.get() + size_t(f.face) * S * S * 3;
        EXPECT_EQ(std::vector<int>(p, p + 3), (std::vector<int>{9, f.y, f.x})) << f.face;
    }
    // Back to a cross: the cells hold what they held, the others are black.
    std::unique_ptr<unsigned char[]> back(CubeToCross(Image::IT_CUBE_RGB888, faces.get(), S));
    for (int y = 0; y < 4 * S; ++y) {
        for (int x = 0; x < 3 * S; ++x) {
            // Column 1 and row 2 of the grid form the cross: four cells plus three, less the
            // shared centre, make the six faces. Turning and byte reversal must both be undone to
            // get x, y, 9 back.
            const bool cell = x / S == 1 || y / S == 2;
            const unsigned char* p = back.get() + (size_t(y) * 3 * S + size_t(x)) * 3;
            const std::vector<int> expected =
                cell ? std::vector<int>{x, y, 9} : std::vector<int>{0, 0, 0};
            EXPECT_EQ(std::vector<int>(p, p + 3), expected) << x << ", " << y;
        }
    }
    // A third of the width and a quarter of the height must agree and be a power of two: 96 / 3
    // and 128 / 4 are both 32.
    EXPECT_TRUE(IsVerticalCross(96, 128));
    EXPECT_FALSE(IsVerticalCross(96, 120));
    EXPECT_FALSE(IsVerticalCross(72, 96));  // faces of 24: not a power of two
}

TEST_F(ImageIOTest, EveryExporterRowWritesFilesThatImportAgain) {
    struct Case {
        const char* extension;
        int tolerance;  // colour difference after the round trip
        bool alpha;     // an RGBA image comes back as IT_RGBA8888
        bool grey;      // a grey image comes back as IT_LUMINANCE8
    };
    // A false in the last two columns means that the round trip is skipped for that type, not that
    // the export is expected to fail. JPEG gets a wider tolerance for its lossy coding.
    const Case cases[] = {
        {".png", 0, true, true},   {".jpg", 6, false, true},  {".jpeg", 6, false, true},
        {".jp2", 0, true, true},   {".tif", 0, true, true},   {".tiff", 0, true, true},
        {".tga", 0, true, true},   {".targa", 0, true, true}, {".bmp", 0, true, false},
        {".gif", 0, false, false}, {".sgi", 0, true, true},   {".psd", 1, true, false},
    };
    const ObjectPointer<Image> colour = PatternImage(Image::IT_BGR888, Pattern::RGB, "colour");
    const ObjectPointer<Image> rgba =
        PatternImage(Image::IT_RGBA8888, Pattern::OPAQUE_RGBA, "rgba");
    const ObjectPointer<Image> grey = PatternImage(Image::IT_LUMINANCE8, Pattern::GREY, "grey");
    for (const Case& c : cases) {
        const std::string path = m_dir / (std::string("colour") + c.extension);
        // Exporting and importing both invert, so the two turns cancel and the result compares
        // with the pattern directly. A mistake in row order made the same way on both sides would
        // cancel too; the sample files tie down the orientation on the import side.
        ASSERT_TRUE(Export(colour, path, true)) << c.extension;
        EXPECT_LE(Difference(ImageIO::ImportFromFile(path, true, nullptr), Image::IT_BGR888,
                             Pattern::RGB),
                  c.tolerance)
            << c.extension;
        if (c.alpha) {
            const std::string withAlpha = m_dir / (std::string("rgba") + c.extension);
            ASSERT_TRUE(Export(rgba, withAlpha, true)) << c.extension;
            EXPECT_LE(Difference(ImageIO::ImportFromFile(withAlpha, true, nullptr),
                                 Image::IT_RGBA8888, Pattern::OPAQUE_RGBA),
                      c.tolerance)
                << c.extension;
        }
        if (c.grey) {
            const std::string greyPath = m_dir / (std::string("grey") + c.extension);
            ASSERT_TRUE(Export(grey, greyPath, true)) << c.extension;
            EXPECT_LE(Difference(ImageIO::ImportFromFile(greyPath, true, nullptr),
                                 Image::IT_LUMINANCE8, Pattern::GREY),
                      c.tolerance)
                << c.extension;
        }
    }
    for (const char* extension : {".pict", ".qtif"}) {
        EXPECT_FALSE(Export(colour, m_dir / (std::string("x") + extension), true));
        // The count of one covers both calls made by Export, so preparing an exporter for such a
        // type must not log this line a second time. The two paths differ, which keeps their
        // counts apart.
        EXPECT_EQ(m_log.Count("No image exporter writes '" + (m_dir / "x") + extension + "'"), 1);
    }
}

TEST_F(ImageIOTest, ExportedByteOrdersMatchTheirFormats) {
    // BGRA images keep their order and ARGB frames are reversed: both read back as the
    // pattern; grey is written as it is, not inverted.
    for (const int32_t format : {Image::IT_BGRA8888, Image::IT_ARGB8888, Image::IT_RGBA8888}) {
        const ObjectPointer<Image> image = PatternImage(format, Pattern::RGBA, "ordered");
        const std::string path = m_dir / "ordered.png";
        // Neither the export nor the import inverts here, which covers the other setting of that
        // flag. Each round writes over the same file, so the export has to replace an existing
        // one.
        ASSERT_TRUE(Export(image, path, false));
        EXPECT_EQ(Difference(ImageIO::ImportFromFile(path, false, nullptr), Image::IT_RGBA8888,
                             Pattern::RGBA),
                  0)
            << Image::FORMAT_NAMES[format];
    }
    // Red comes first in the source and blue first in the imported image, so an exact match proves
    // that the exporter takes the byte order from the format.
    const ObjectPointer<Image> rgb = PatternImage(Image::IT_RGB888, Pattern::RGB, "rgb");
    ASSERT_TRUE(Export(rgb, m_dir / "rgb.tga", false));
    EXPECT_EQ(Difference(ImageIO::ImportFromFile(m_dir / "rgb.tga", false, nullptr),
                         Image::IT_BGR888, Pattern::RGB),
              0);

    // Cube images leave as crosses and come back as the same cube.
    const ObjectPointer<Image> cube =
        ImageIO::ImportFromFile(SamplePath("cross.png"), true, "cube");
    ASSERT_TRUE(Export(cube, m_dir / "cube.png", true));
    const ObjectPointer<Image> again = ImageIO::ImportFromFile(m_dir / "cube.png", true, "again");
    ASSERT_EQ(again->GetFormat(), Image::IT_CUBE_RGBA8888);
    EXPECT_EQ(std::memcmp(again->GetData(), cube->GetData(), size_t(cube->GetRawSize())), 0);
}

TEST_F(ImageIOTest, NativeFilesAndTheExportGuard) {
    const ObjectPointer<Image> image = PatternImage(Image::IT_BGR888, Pattern::RGB, "native");
    // A path without an extension gets the native format and has .qori appended. The .qoriz name
    // selects the packed form, which must not leave a packed.qori_ file beside the result.
    ASSERT_TRUE(ImageIO::ExportToFile(image, m_dir / "plain", true));
    EXPECT_TRUE(System::FileExists(m_dir / "plain.qori"));
    ASSERT_TRUE(ImageIO::ExportToFile(image, m_dir / "packed.qoriz", true));
    EXPECT_FALSE(System::FileExists(m_dir / "packed.qori_"));
    const ObjectPointer<Image> back =
        ImageIO::ImportFromFile(m_dir / "packed.qoriz", true, "packed");
    EXPECT_EQ(Difference(back, Image::IT_BGR888, Pattern::RGB), 0);

    // A private image is refused while the guard is up.
    ObjectPointer<Image> priv(
        new Image(Image::IT_LUMINANCE8, 1, 1, new unsigned char[1](), "private", false));
    EXPECT_FALSE(Export(priv, m_dir / "private.png", true));
    EXPECT_FALSE(System::FileExists(m_dir / "private.png"));
}

TEST_F(ImageIOTest, HdrFilesImportAndExportThreeFloatImages) {
    // A 3 x 4 cross of 1-pixel faces and a 5 x 2 picture, written by the codec.
    for (const auto& [width, height, format] :
         {std::tuple{3, 4, Image::IT_CUBE_RGB16}, std::tuple{5, 2, Image::IT_RGB16}}) {
        auto* pixels = new unsigned char[size_t(width) * size_t(height) * 12];
        auto* floats = reinterpret_cast<float*>(pixels);
        // Multiples of 0.25 up to 1.5 survive the shared-exponent encoding exactly, which the
        // bitwise comparisons need. With 1.5 as the largest channel the step is 1/128, so 1.5 is
        // stored as 192 and 0.25 as 32.
        for (int i = 0; i < width * height * 3; ++i) floats[i] = float(i % 7) * 0.25f;
        // The array is handed to hdr but read again through pixels in the comparisons below, so
        // hdr has to stay in scope until they are done.
        const HdrImage hdr(width, height, pixels, true);
        const std::string path = m_dir / "light.hdr";
        ASSERT_TRUE(HdrImage::WriteFile(path, &hdr, true));
        const ObjectPointer<Image> image = ImageIO::ImportFromFile(path, true, nullptr);
        ASSERT_TRUE(image) << m_log.All();
        EXPECT_EQ(image->GetFormat(), format);
        if (format == Image::IT_RGB16) {
            EXPECT_EQ(std::memcmp(image->GetData(), pixels, size_t(width) * size_t(height) * 12),
                      0);
            // The .rgbe extension leads to the same codec as .hdr, so HdrImage can read the copy
            // directly.
            const std::string copy = m_dir / "copy.rgbe";
            ASSERT_TRUE(ImageIO::ExportToFile(image, copy, true));
            const std::unique_ptr<HdrImage> written = HdrImage::ReadFile(copy, true);
            ASSERT_NE(written, nullptr);
            EXPECT_EQ(
                std::memcmp(written->GetPixels(), pixels, size_t(width) * size_t(height) * 12), 0);
        } else {
            EXPECT_EQ(image->GetWidth(), 1);
            const std::string copy = m_dir / "cross.hdr";
            ASSERT_TRUE(ImageIO::ExportToFile(image, copy, true));
            const std::unique_ptr<HdrImage> written = HdrImage::ReadFile(copy, true);
            ASSERT_NE(written, nullptr);
            // A cube with faces of one pixel is laid out again as a cross of 3 x 4 pixels before
            // it is written. Only the size is checked in this branch.
            EXPECT_EQ(written->GetWidth(), 3);
            EXPECT_EQ(written->GetHeight(), 4);
        }
    }
    // An image that is not three floats a pixel is refused, and no file is left.
    const ObjectPointer<Image> bytes = PatternImage(Image::IT_BGR888, Pattern::RGB, "bytes");
    EXPECT_FALSE(ImageIO::ExportToFile(bytes, m_dir / "bytes.hdr", true));
    EXPECT_FALSE(System::FileExists(m_dir / "bytes.hdr"));
}

TEST_F(ImageIOTest, FramesAreGrabbedScaledAndExported) {
    QOR::Test::RecordingRenderer renderer(nullptr, RT_OPENGL, 1024, 768);
    const std::string path = m_dir / "frame.png";
    // The two factors scale width and height of the renderer's 1024 x 768 frame, giving 512 x 384.
    // A factor of 0 would leave a picture without columns, and it is refused below just like a
    // null renderer.
    ASSERT_TRUE(ImageIO::ExportFrame(&renderer, path, 0.5f, 0.5f));
    const ObjectPointer<Image> frame = ImageIO::ImportFromFile(path, true, nullptr);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GetWidth(), 512);
    EXPECT_EQ(frame->GetHeight(), 384);
    EXPECT_FALSE(ImageIO::ExportFrame(&renderer, m_dir / "none.png", 0.0f, 1.0f));
    EXPECT_FALSE(ImageIO::ExportFrame(nullptr, m_dir / "none.png", 1.0f, 1.0f));
}

TEST_F(ImageIOTest, ExporterSettingsArePrepared) {
    const ObjectPointer<Image> grey = PatternImage(Image::IT_LUMINANCE8, Pattern::GREY, "grey");
    // The true asks for the best quality. A null image is accepted for a type that has an
    // exporter, and the result is false when the extension has none, whether it is an image type
    // such as .pict or not.
    EXPECT_TRUE(ImageIO::PrepareExporter(m_dir / "a.jpg", true, grey));
    EXPECT_TRUE(ImageIO::PrepareExporter(m_dir / "a.png", false, nullptr));
    EXPECT_FALSE(ImageIO::PrepareExporter(m_dir / "a.pict", false, nullptr));
    EXPECT_FALSE(ImageIO::PrepareExporter(m_dir / "a.txt", false, nullptr));
    // The JPEG exporter now writes its best quality: grey comes back close.
    ASSERT_TRUE(ImageIO::ExportToFile(grey, m_dir / "best.jpg", true));
    EXPECT_LE(Difference(ImageIO::ImportFromFile(m_dir / "best.jpg", true, nullptr),
                         Image::IT_LUMINANCE8, Pattern::GREY),
              2);
    // The settings stay with the cached exporter: colour images get colour depth again.
    const ObjectPointer<Image> colour = PatternImage(Image::IT_BGR888, Pattern::RGB, "colour");
    EXPECT_TRUE(ImageIO::PrepareExporter(m_dir / "a.jpeg", false, colour));
}

TEST_F(ImageIOTest, TheHookRetriesRemoteNamesOnceUntilTheBasePathChanges) {
    // The hook must already be in place after the fixture's media start; the test does not install
    // it.
    EXPECT_EQ(ImageHooks::ExternalImageLoader, &ImageIO::LoadImageHook);
    QOR::Test::LoopbackHttpServer server;
    server.Set("/scene/tex/wall.png", {200, QOR::Test::TempDir::Read(SamplePath("rgb.png"))});
    // The base path is put in front of relative names, so tex/wall.png is requested as
    // /scene/tex/wall.png, the one path the server answers with an image.
    ImageIO::SetBasePath(server.Url("/scene/"));

    const ObjectPointer<Image> wall = ImageIO::LoadImageHook("tex/wall.png", "tex/wall.png");
    ASSERT_TRUE(wall);
    EXPECT_EQ(wall->GetFormat(), Image::IT_BGR888);
    EXPECT_EQ(wall->GetName(), "tex/wall.png");
    EXPECT_EQ(server.Requests(), 1);

    // The first failure costs one request and is remembered, so the same name then fails without
    // reaching the server. The request count tells the two cases apart, as both return null.
    EXPECT_EQ(ImageIO::LoadImageHook("tex/missing.png", nullptr), nullptr);
    EXPECT_EQ(server.Requests(), 2);
    EXPECT_EQ(ImageIO::LoadImageHook("tex/missing.png", nullptr), nullptr);
    EXPECT_EQ(server.Requests(), 2);  // refused at once
    // Moving to another base path and back makes the hook forget failed names. The name and the
    // full address are the same as before, so the third request can only come from that.
    ImageIO::SetBasePath(server.Url("/other/"));
    ImageIO::SetBasePath(server.Url("/scene/"));
    EXPECT_EQ(ImageIO::LoadImageHook("tex/missing.png", nullptr), nullptr);
    EXPECT_EQ(server.Requests(), 3);
    // The base path outlives this test but the server does not, so it is reset before later tests
    // load images.
    ImageIO::SetBasePath("");
    EXPECT_EQ(ImageIO::LoadImageHook(nullptr, nullptr), nullptr);
}

TEST_F(ImageIOTest, SupportedTypesIgnoreCase) {
    // The extension alone decides, in any mix of upper and lower case and behind a directory. A
    // name without a dot has no extension and is refused.
    EXPECT_TRUE(ImageIO::IsSupportedFileType("PHOTO.GIF"));
    EXPECT_TRUE(ImageIO::IsSupportedFileType("a/b.Targa"));
    EXPECT_FALSE(ImageIO::IsSupportedFileType("a.webp"));
    EXPECT_FALSE(ImageIO::IsSupportedFileType("noextension"));
}

}  // namespace
}  // namespace QOR
