// The face catalog: atlas sizes with and without rectangle textures, the atlas layout (rows,
// frames, magenta), lazy rebuilds, names taken twice, faces that leave; and the pixels of
// bitmap elements by image format, which are read by the image's own layout.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/StyleTestSupport.h"
#include "ui/FaceCatalog.h"
#include "ui/StyleFace.h"

namespace QOR {
namespace {

using Pixel = std::array<uint8_t, 4>;
constexpr Pixel MAGENTA{255, 0, 255, 255};

Pixel AtlasPixel(const FaceCatalog& catalog, Texture* texture, int x, int y) {
    const uint8_t* p = texture->GetImage()->GetData() + (size_t(y) * catalog.GetWidth() + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// A face named name with one bitmap in the centre, drawn once so that it is catalogued.
ObjectPointer<StyleFace> DrawnFace(const std::string& name, const std::string& image,
                                   Renderer& renderer) {
    ObjectPointer<StyleFace> face = new StyleFace(name);
    face->SetBitmapElement(StyleFace::FC_CENTER, image);
    face->Draw(Rectangle(0, 0, 10, 10), Rectangle(0, 0, 10, 10), renderer);
    return face;
}

TEST(FaceCatalog, SizesTheAtlasForTheTextureKind) {
    struct Row {
        bool rectangle;
        int imageWidth, imageHeight;  // packed as (w + 2) by (h + 2)
        int atlasWidth, atlasHeight;
    };
    const Row rows[] = {
        {true, 62, 30, 65, 32},  // 64 x 32 would be a power of two both ways
        {true, 61, 30, 63, 32},
        {false, 63, 28, 128, 32},  // 65 x 30 rounds up
        {false, 62, 30, 64, 32},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.imageWidth) + (row.rectangle ? " rect" : " 2D"));
        QOR::Test::StyleScope scope(row.rectangle);
        QOR::Test::StyleRenderer renderer;
        scope.AddImage("pic", Image::IT_RGBA8888, row.imageWidth, row.imageHeight, {});
        ObjectPointer<StyleFace> face = DrawnFace("f", "pic", renderer);
        Texture* atlas = scope.Faces.GetTexture();
        ASSERT_NE(atlas, nullptr);
        EXPECT_EQ(scope.Faces.GetWidth(), row.atlasWidth);
        EXPECT_EQ(scope.Faces.GetHeight(), row.atlasHeight);
        EXPECT_EQ(atlas->GetImage()->GetWidth(), row.atlasWidth);
        EXPECT_EQ(atlas->GetImage()->GetName(), "FaceCatalogImage");
        EXPECT_TRUE(atlas->IsDynamic());
        if (row.atlasWidth > row.imageWidth + 2)
            EXPECT_EQ(AtlasPixel(scope.Faces, atlas, row.atlasWidth - 1, 0), MAGENTA);
        if (row.atlasHeight > row.imageHeight + 2)
            EXPECT_EQ(AtlasPixel(scope.Faces, atlas, 0, row.atlasHeight - 1), MAGENTA);
    }
}

TEST(FaceCatalog, AnEmptyAtlasIsNoneOrOneMagentaPixel) {
    for (const bool rectangle : {true, false}) {
        QOR::Test::StyleScope scope(rectangle);
        ASSERT_TRUE(scope.Faces.Rebuild());
        Texture* atlas = scope.Faces.GetTexture();
        if (rectangle) {
            EXPECT_EQ(atlas, nullptr);
        } else {
            ASSERT_NE(atlas, nullptr);
            EXPECT_EQ(scope.Faces.GetWidth(), 1);
            EXPECT_EQ(scope.Faces.GetHeight(), 1);
            EXPECT_EQ(AtlasPixel(scope.Faces, atlas, 0, 0), MAGENTA);
        }
    }
}

TEST(FaceCatalog, CopiesBitmapsBottomRowFirstInsideFramesOfTheirEdges) {
    QOR::Test::StyleScope scope;
    QOR::Test::StyleRenderer renderer;
    // 2 x 2 pixels: row 0 = A B, row 1 = C D.
    const Pixel A{10, 11, 12, 13}, B{20, 21, 22, 23}, C{30, 31, 32, 33}, D{40, 41, 42, 43};
    std::vector<uint8_t> bytes;
    for (const Pixel& p : {A, B, C, D}) bytes.insert(bytes.end(), p.begin(), p.end());
    scope.AddImage("quad", Image::IT_RGBA8888, 2, 2, bytes);
    ObjectPointer<StyleFace> face = DrawnFace("f", "quad", renderer);
    Texture* atlas = scope.Faces.GetTexture();
    ASSERT_NE(atlas, nullptr);
    ASSERT_EQ(scope.Faces.GetWidth(), 5);  // 4 x 4 cell, widened off the power of two
    // Atlas rows 1 and 2 hold the image's rows 1 and 0; every frame pixel repeats its
    // nearest element pixel.
    const Pixel expected[4][4] = {{C, C, D, D}, {C, C, D, D}, {A, A, B, B}, {A, A, B, B}};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(AtlasPixel(scope.Faces, atlas, x, y), expected[y][x]) << x << "," << y;
        EXPECT_EQ(AtlasPixel(scope.Faces, atlas, 4, y), MAGENTA);
    }
}

TEST(FaceCatalog, KeepsOneFacePerNameAndRebuildsWhenFacesLeave) {
    QOR::Test::StyleScope scope;
    QOR::Test::StyleRenderer renderer;
    scope.AddImage("a", Image::IT_RGBA8888, 4, 4, {});
    scope.AddImage("b", Image::IT_RGBA8888, 6, 6, {});
    ObjectPointer<StyleFace> first = DrawnFace("same", "a", renderer);
    ObjectPointer<StyleFace> other = DrawnFace("other", "b", renderer);
    {
        ObjectPointer<StyleFace> second = DrawnFace("same", "b", renderer);
        EXPECT_TRUE(second->IsPackable());
        EXPECT_EQ(scope.Faces.Find("same"), first.Get()) << "a taken name enters no face";
        scope.Faces.GetTexture();
        EXPECT_FALSE(scope.Faces.NeedsRebuild());
        EXPECT_EQ(scope.Faces.GetElements().size(), 2u);
    }
    // The uncatalogued face of the same name left: the catalogued one keeps its place.
    EXPECT_EQ(scope.Faces.Find("same"), first.Get());
    EXPECT_FALSE(scope.Faces.NeedsRebuild());

    other = nullptr;
    EXPECT_TRUE(scope.Faces.NeedsRebuild());
    EXPECT_EQ(scope.Faces.Find("other"), nullptr);
    ASSERT_NE(scope.Faces.GetTexture(), nullptr);
    ASSERT_EQ(scope.Faces.GetElements().size(), 1u);
    EXPECT_EQ(scope.Faces.GetElements()[0], first->GetElement(StyleFace::FC_CENTER));
    // Unpackable faces are refused by both.
    StyleFace fresh("fresh");
    EXPECT_FALSE(scope.Faces.Add(&fresh));
    EXPECT_FALSE(scope.Faces.Remove(&fresh));
    EXPECT_FALSE(scope.Faces.Add(nullptr));
}

TEST(FaceElement, ReadsEveryImageFormatByItsOwnLayout) {
    QOR::Test::StyleScope scope;
    auto floats = [](std::initializer_list<float> values) {
        std::vector<uint8_t> bytes(values.size() * sizeof(float));
        std::memcpy(bytes.data(), values.begin(), bytes.size());
        return bytes;
    };
    struct Row {
        int32_t format;
        std::vector<uint8_t> bytes;  // one pixel
        Pixel pixel;
    };
    const Row rows[] = {
        {Image::IT_RGBA8888, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {Image::IT_ARGB8888, {4, 1, 2, 3}, {1, 2, 3, 4}},
        {Image::IT_RGB888, {1, 2, 3}, {1, 2, 3, 255}},
        {Image::IT_BGR888, {3, 2, 1}, {1, 2, 3, 255}},
        {Image::IT_BGRA8888, {3, 2, 1, 4}, {1, 2, 3, 4}},
        {Image::IT_LUMINANCE8, {77}, {77, 77, 77, 255}},
        {Image::IT_ALPHA8, {66}, {255, 255, 255, 66}},
        {Image::IT_RGBA32, floats({0.5f, -1.0f, 2.0f, 1.0f}), {127, 0, 255, 255}},
        {Image::IT_RGB16, floats({1.0f, 0.0f, 0.25f}), {255, 0, 63, 255}},
        {Image::IT_DEPTH32, floats({0.5f}), {127, 127, 127, 255}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Image::FORMAT_NAMES[row.format]);
        const std::string name = std::string("px") + Image::FORMAT_NAMES[row.format];
        // Three pixels in a row, the last one being the pixel of the table.
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 3; ++i) bytes.insert(bytes.end(), row.bytes.begin(), row.bytes.end());
        scope.AddImage(name, row.format, 3, 1, bytes);
        const FaceElement element(name);
        ASSERT_EQ(element.GetPixelWidth(), 3);
        ASSERT_EQ(element.GetPixelHeight(), 1);
        const uint8_t* last = element.GetPixels() + 8;
        EXPECT_EQ((Pixel{last[0], last[1], last[2], last[3]}), row.pixel);
    }
}

TEST(FaceElement, ColourPatchesHoldTheirColoursByRow) {
    const ColorRGBA red(1, 0, 0, 1), blue(0, 0, 1, 0.5f), green(0, 1, 0, 1), white(1, 1, 1, 1);
    const FaceElement one(red, nullptr, nullptr, nullptr);
    EXPECT_EQ(one.GetPixelWidth(), 1);
    EXPECT_EQ(one.GetPixelHeight(), 1);
    const FaceElement above(red, nullptr, &blue, nullptr);
    ASSERT_EQ(above.GetPixelWidth(), 1);
    ASSERT_EQ(above.GetPixelHeight(), 2);
    EXPECT_EQ(above.GetPixels()[4 + 2], 255);  // blue below red
    EXPECT_EQ(above.GetPixels()[4 + 3], 127);
    const FaceElement four(red, &blue, &green, &white);
    ASSERT_EQ(four.GetPixelWidth(), 2);
    ASSERT_EQ(four.GetPixelHeight(), 2);
    EXPECT_EQ(four.GetPixels()[8 + 1], 255);  // green starts the second row
    EXPECT_FALSE(four.IsBitmap());
    EXPECT_EQ(FaceElement::ColorToBytes(0.999f), 254);
    EXPECT_EQ(FaceElement::ColorToBytes(7.0f), 255);
    EXPECT_EQ(FaceElement::ColorToBytes(-1.0f), 0);
}

}  // namespace
}  // namespace QOR
