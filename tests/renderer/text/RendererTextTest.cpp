// The renderer's font pair: SetFont and its replacements, sizes, maps, curve steps, text
// measurement and heights, text geometry; and string images on the software path.
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/Attributes.h"
#include "graphics/Image.h"
#include "graphics/VertexBuffer.h"
#include "renderer/text/TextureFont.h"
#include "renderer/text/VectorFont.h"
#include "shading/RenderingCaps.h"
#include "support/TextTestSupport.h"

namespace QOR {
namespace {

using ::QOR::Test::RecordingRenderer;

class RendererTextTest : public ::QOR::Test::TextTest {
protected:
    void SetUp() override {
        ::QOR::Test::TextTest::SetUp();
        ASSERT_TRUE(Renderer.SetFont(0, "DejaVu Sans", 11, false, false));
        ASSERT_TRUE(Renderer.SetFont(1, "DejaVu Sans", 11, false, false));
    }
};

TEST_F(RendererTextTest, SetFontKeepsReplacesOrResizes) {
    Font* texture = Renderer.GetFont(0);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetReferences(), 1);
    // The same face, style and size: the same font.
    EXPECT_TRUE(Renderer.SetFont(0, "DejaVu Sans", 11, false, false));
    EXPECT_TRUE(Renderer.SetFont(0, "DejaVu Sans", 0, false, false));
    EXPECT_EQ(Renderer.GetFont(0), texture);
    // Only a new size: resized in place, glyphs cleared.
    texture->GetTextExtent("abc");
    EXPECT_TRUE(Renderer.SetFont(0, "DejaVu Sans", 20, false, false));
    EXPECT_EQ(Renderer.GetFont(0), texture);
    EXPECT_EQ(texture->GetSize(), 20);
    EXPECT_EQ(texture->GetGlyphMap().GetQuantity(), 0);
    // No face and a new style: the current face in that style.
    EXPECT_TRUE(Renderer.SetFont(0, nullptr, 0, true, false));
    EXPECT_NE(Renderer.GetFont(0), texture);
    EXPECT_EQ(Renderer.GetFont(0)->GetID(), "DejaVu Sans,20,true,false");
    // A face without a file leaves the type without a font; the operations then refuse.
    EXPECT_FALSE(Renderer.SetFont(0, "", 12, false, false));
    EXPECT_EQ(Renderer.GetFont(0), nullptr);
    EXPECT_FALSE(Renderer.SetFont(0, nullptr, 12, false, true));
    EXPECT_FALSE(Renderer.SetFontSize(0, 14));
    EXPECT_FALSE(Renderer.SetFontMap(0, 0));
    EXPECT_EQ(Renderer.GetTextExtentByTypeA(0, "abc", nullptr), Vector3f(0, 0, 0));
    EXPECT_EQ(Renderer.GetFontHeightByType(0), Vector3f(0, 0, 0));
    // Other types have no font.
    EXPECT_FALSE(Renderer.SetFont(7, "DejaVu Serif", 11, false, false));
    EXPECT_EQ(Renderer.GetFont(7), nullptr);
    EXPECT_EQ(Renderer.CreateFontByType(7, "DejaVu Sans", 11, false, false), nullptr);
}

// The default face of the user interface ("Tahoma" at 11) is not installed here: both fonts
// of the pair open the installed substitute at that size, under the name they were asked for.
TEST_F(RendererTextTest, TheDefaultFaceOpensItsSubstitute) {
    for (int type : {Font::FT_TEXTURE, Font::FT_VECTOR}) {
        SCOPED_TRACE(type);
        ASSERT_TRUE(Renderer.SetFont(type, "Tahoma", 11, false, false));
        Font* font = Renderer.GetFont(type);
        ASSERT_NE(font, nullptr);
        EXPECT_TRUE(font->HasFace());
        EXPECT_EQ(font->GetID(), "Tahoma,11,false,false");
        EXPECT_EQ(font->GetSize(), 11);
        EXPECT_NE(font->GetFilePath().find("DejaVuSans"), std::string::npos) << font->GetFilePath();
        EXPECT_GT(font->GetTextExtent("Default").x, 0.0f);
    }
}

TEST_F(RendererTextTest, VectorFontKeepsItsStepsAndScaleAcrossReplacements) {
    EXPECT_TRUE(Renderer.SetVectorFontScale(Vector3f(2, 2, 1)));
    EXPECT_FALSE(Renderer.SetVectorFontCurveSteps(0));
    EXPECT_TRUE(Renderer.SetVectorFontCurveSteps(VectorFont::DEFAULT_CURVE_STEPS));
    EXPECT_TRUE(Renderer.SetVectorFontCurveSteps(7));
    auto* vector = static_cast<VectorFont*>(Renderer.GetFont(1));
    ASSERT_NE(vector, nullptr);
    EXPECT_EQ(vector->GetCurveSteps(), 7);
    EXPECT_EQ(vector->GetScale(), Vector3f(2, 2, 1));
    EXPECT_TRUE(Renderer.SetFont(1, "DejaVu Serif", 11, false, true));
    vector = static_cast<VectorFont*>(Renderer.GetFont(1));
    EXPECT_EQ(vector->GetFaceName(), "DejaVu Serif");
    EXPECT_EQ(vector->GetCurveSteps(), 7);
    EXPECT_EQ(vector->GetScale(), Vector3f(2, 2, 1));

    Attributes wanted;
    wanted.SetPChannels(3);
    ObjectPointer<Geometry> outline = Renderer.CreateTextGeometry("T", wanted, 0, false, 0, 0);
    ASSERT_NE(outline, nullptr);
    EXPECT_FALSE(outline->GetVertices()->GetAttributes().HasNormal());
    EXPECT_EQ(Renderer.CreateTextGeometry("T", wanted, 5, false, 0, 0), nullptr);
}

TEST_F(RendererTextTest, MeasuresWithATextureUnitChosen) {
    Font* font = Renderer.GetFont(0);
    std::vector<float> advances;
    EXPECT_EQ(Renderer.GetTextExtentA(nullptr, "abc", &advances), Vector3f(0, 0, 0));
    EXPECT_TRUE(advances.empty());
    ASSERT_EQ(Renderer.GetTextureUnit(), -1);
    Renderer.Clear();
    const Vector3f extent = Renderer.GetTextExtentByTypeW(0, u"Wide", &advances);
    EXPECT_EQ(advances.size(), 4u);
    EXPECT_EQ(extent, font->GetTextExtent("Wide"));
    // The uploads of new glyphs ran on unit 0; the unit is given back afterwards.
    ASSERT_FALSE(Renderer.TextureUnits.empty());
    for (int unit : Renderer.TextureUnits) EXPECT_EQ(unit, 0);
    EXPECT_EQ(Renderer.GetTextureUnit(), -1);

    const Vector3f height = Renderer.GetFontHeight(font);
    EXPECT_EQ(height.x, font->GetMaxGlyphSize().y);
    EXPECT_LT(height.y, 0.0f);
    EXPECT_GT(height.z, 0.0f);
    EXPECT_EQ(Renderer.GetFontHeightByType(1).y, height.y);
}

// String images rendered in software: background where nothing is drawn, glyph coverage added
// onto it, the descender's rows below the baseline, power-of-two sizes without rectangle
// textures, and glyphs whose bitmaps were not kept drawn all the same.
TEST_F(RendererTextTest, StringImagesRasteriseGlyphCoverage) {
    auto* font = static_cast<TextureFont*>(Renderer.GetFont(0));
    RecordingRenderer::SetCapabilities(false, true);
    const ColorRGBA white(1, 1, 1, 1), clear(0, 0, 0, 0);

    ObjectPointer<Image> spaces =
        font->RasterizeStringImage("   ", white, ColorRGBA(0.5f, 0, 1, 0.25f), true, false, false);
    ASSERT_NE(spaces, nullptr);
    EXPECT_EQ(spaces->GetFormat(), Image::IT_RGBA8888);
    for (int i = 0; i < spaces->GetWidth() * spaces->GetHeight(); ++i) {
        const unsigned char* p = spaces->GetData() + 4 * i;
        ASSERT_EQ(p[0], 128);
        ASSERT_EQ(p[1], 0);
        ASSERT_EQ(p[2], 255);
        ASSERT_EQ(p[3], 64);
    }
    // Alpha inverted over a transparent background: opaque where nothing was drawn.
    ObjectPointer<Image> inverted = font->RasterizeStringImage("H", white, clear, true, true, true);
    EXPECT_EQ(inverted->GetData()[3], 255);
    bool drawn = false;
    for (int i = 0; i < inverted->GetWidth() * inverted->GetHeight(); ++i)
        drawn = drawn || inverted->GetData()[4 * i + 3] < 128;
    EXPECT_TRUE(drawn);
    // Capitals still leave the descender's rows: the image is taller than the text.
    const Vector3f extent = font->GetTextExtent("HI");
    ObjectPointer<Image> caps = font->RasterizeStringImage("HI", white, clear, false, false, false);
    EXPECT_EQ(caps->GetFormat(), Image::IT_RGB888);
    EXPECT_EQ(caps->GetHeight(), int(extent.y + 0.5f - int(font->GetDescender())));
    EXPECT_GT(caps->GetHeight(), int(extent.y + 0.5f));
    // Without rectangle textures the renderer rescales to powers of two.
    RecordingRenderer::SetCapabilities(false, false);
    Renderer.Clear();
    font->RasterizeStringImage("HI", white, clear, false, false, false);
    EXPECT_EQ(Renderer.Count("ScaleImage"), 1);

    // A fully accelerated profile without rectangle textures keeps no bitmaps: the glyphs are
    // rendered again for the image.
    RecordingRenderer::SetCapabilities(false, true);
    ObjectPointer<Image> kept = font->RasterizeStringImage("gh", white, clear, true, false, false);
    Renderer.FillProfile(AT_FULL);
    RecordingRenderer::SetCapabilities(false, false);
    ASSERT_TRUE(font->SetSize(12, true, 72));
    ASSERT_TRUE(font->SetSize(11, true, 72));
    EXPECT_FALSE(font->KeepsBitmaps());
    font->GetTextExtent("gh");
    EXPECT_TRUE(static_cast<TextureGlyph*>(font->GetGlyph('g'))->Bitmap.empty());
    RecordingRenderer::SetCapabilities(false, true);
    ObjectPointer<Image> rendered =
        font->RasterizeStringImage("gh", white, clear, true, false, false);
    ASSERT_EQ(rendered->GetRawSize(), kept->GetRawSize());
    EXPECT_EQ(0, std::memcmp(rendered->GetData(), kept->GetData(), size_t(kept->GetRawSize())));
    RecordingRenderer::SetCapabilities(false, false);
}

TEST_F(RendererTextTest, FrameBufferStringImagesNeedAFrameBuffer) {
    auto* font = static_cast<TextureFont*>(Renderer.GetFont(0));
    RecordingRenderer::SetCapabilities(false, true);
    Renderer.FillProfile(AT_FULL);
    // The recording back end has no frame buffers: no image.
    EXPECT_EQ(font->CreateStringImage("text", ColorRGBA(1, 1, 1, 1), ColorRGBA(0, 0, 0, 1), false,
                                      false, false, false),
              nullptr);
    RecordingRenderer::SetCapabilities(false, false);
}

}  // namespace
}  // namespace QOR
