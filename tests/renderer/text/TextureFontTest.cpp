// Texture fonts: the glyph atlas (FreeType's bitmaps in their places, rows, further textures,
// clearing), drawing with a scissor rectangle, the cache, and a renderer that dies.
#include "renderer/text/TextureFont.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/Texture.h"
#include "renderer/text/VectorFont.h"
#include "shading/RenderingCaps.h"
#include "support/TextTestSupport.h"

namespace QOR {
namespace {

using ::QOR::Test::RecordingRenderer;
using ::QOR::Test::RecordingTextureFont;
using ::QOR::Test::ReferenceFace;

class TextureFontTest : public ::QOR::Test::TextTest {
protected:
    RecordingTextureFont* MakeFont(int size, const char* face = "DejaVu Sans") {
        return static_cast<RecordingTextureFont*>(
            Renderer.CreateTextureFont(face, size, false, false));
    }
};

struct Box {
    int texture, x, y, w, h;
};

// Every glyph's bitmap, as FreeType renders it on its own, is in the atlas at the glyph's
// place; boxes stay inside their texture with their padding and never overlap.
TEST_F(TextureFontTest, AtlasHoldsTheBitmapsFreeTypeRenders) {
    for (int size : {11, 24, 72}) {
        SCOPED_TRACE(size);
        RecordingTextureFont* font = MakeFont(size);
        ASSERT_NE(font, nullptr);
        ReferenceFace reference(font->GetFilePath(), size);
        std::vector<Box> boxes;
        for (char16_t c = 0x21; c < 0x250; ++c) {
            if (c == 0x7f) c = 0xa1;
            const FT_UInt index = reference.Index(c);
            if (index == 0) continue;
            auto* glyph = static_cast<TextureGlyph*>(font->GetGlyph(c));
            ASSERT_NE(glyph, nullptr);
            const ReferenceFace::Bitmap bitmap = reference.Render(index);
            ASSERT_EQ(glyph->BitmapWidth, bitmap.width) << int(c);
            ASSERT_EQ(glyph->BitmapRows, bitmap.rows) << int(c);
            EXPECT_EQ(glyph->Left, bitmap.left);
            EXPECT_EQ(glyph->Top, bitmap.top);
            EXPECT_EQ(glyph->Bitmap, bitmap.coverage);
            ASSERT_GE(glyph->TextureIndex, 0);
            ASSERT_LT(size_t(glyph->TextureIndex), font->Atlases.size());
            EXPECT_NE(glyph->Drawable, 0u);
            const std::vector<uint8_t>& atlas = font->Atlases[size_t(glyph->TextureIndex)];
            const int width = font->GetTextureWidth();
            bool same = true;
            for (int i = 0; i < bitmap.rows && same; ++i) {
                for (int j = 0; j < bitmap.width; ++j) {
                    const size_t at = 4 * (size_t(glyph->AtlasY + i) * width + glyph->AtlasX + j);
                    same = same && atlas[at] == 255 &&
                           atlas[at + 3] == bitmap.coverage[size_t(i) * bitmap.width + j];
                }
            }
            EXPECT_TRUE(same) << "glyph " << int(c) << " differs in the atlas";
            boxes.push_back(
                {glyph->TextureIndex, glyph->AtlasX, glyph->AtlasY, bitmap.width, bitmap.rows});
        }
        const int P = TextureFont::PADDING;
        for (size_t a = 0; a < boxes.size(); ++a) {
            const Box& A = boxes[a];
            EXPECT_GE(A.x, P);
            EXPECT_GE(A.y, P);
            EXPECT_LE(A.x + A.w + P, font->GetTextureWidth());
            EXPECT_LE(A.y + A.h + P, font->GetTextureHeight());
            for (size_t b = a + 1; b < boxes.size(); ++b) {
                const Box& B = boxes[b];
                const bool apart = A.texture != B.texture || A.x + A.w + P <= B.x ||
                                   B.x + B.w + P <= A.x || A.y + A.h + P <= B.y ||
                                   B.y + B.h + P <= A.y;
                ASSERT_TRUE(apart) << "boxes " << a << " and " << b << " overlap";
            }
        }
        // Every atlas texture has the size chosen for the first; more glyphs than fit in one
        // start further textures.
        EXPECT_EQ(font->GetTextureQuantity(), int(font->Atlases.size()));
        EXPECT_GT(font->GetTextureQuantity(), 1);
        for (int t = 0; t < font->GetTextureQuantity(); ++t) {
            const Image* image = font->GetTexture(t)->GetImage();
            EXPECT_EQ(image->GetWidth(), font->GetTextureWidth());
            EXPECT_EQ(image->GetHeight(), font->GetTextureHeight());
            EXPECT_EQ(font->GetTexture(t)->GetFilterType(), Texture::NEAREST);
        }
    }
}

// The atlas is a power of two, square or twice as wide, with room for about a hundred glyphs
// of half the largest size.
TEST_F(TextureFontTest, AtlasSizeComesFromTheLargestGlyph) {
    for (int size : {8, 11, 24, 40, 72}) {
        SCOPED_TRACE(size);
        RecordingTextureFont* font = MakeFont(size);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->GetTextureQuantity(), 0);
        font->GetGlyph('x');
        ASSERT_EQ(font->GetTextureQuantity(), 1);
        const int w = font->GetTextureWidth(), h = font->GetTextureHeight();
        EXPECT_TRUE(w == h || w == 2 * h) << w << " x " << h;
        EXPECT_EQ(h & (h - 1), 0);
        const Vector2f largest = font->GetMaxGlyphSize();
        const double area = 100.0 * (largest.x / 2 + 2) * (largest.y / 2 + 2);
        EXPECT_GT(double(w) * h, area * 0.999);
        EXPECT_LE(double(w) * h, 2.0 * area + 1.0);
    }
}

TEST_F(TextureFontTest, RowsFillLeftToRightAndClearingStartsAgain) {
    RecordingTextureFont* font = MakeFont(24);
    ASSERT_NE(font, nullptr);
    const auto* a = static_cast<TextureGlyph*>(font->GetGlyph('a'));
    const auto* b = static_cast<TextureGlyph*>(font->GetGlyph('b'));
    EXPECT_EQ(a->AtlasX, TextureFont::PADDING);
    EXPECT_EQ(a->AtlasY, TextureFont::PADDING);
    EXPECT_EQ(b->AtlasX, a->AtlasX + a->BitmapWidth + TextureFont::PADDING);
    EXPECT_EQ(b->AtlasY, a->AtlasY);
    // A glyph that does not fit in the row goes to the next one, below the tallest glyph.
    int rowHeight = std::max(a->BitmapRows, b->BitmapRows);
    const TextureGlyph* wrapped = nullptr;
    for (char16_t c = 'c'; c < 0x250 && !wrapped; ++c) {
        const auto* glyph = static_cast<TextureGlyph*>(font->GetGlyph(c));
        if (glyph && glyph->AtlasY > a->AtlasY) {
            wrapped = glyph;
        } else if (glyph) {
            rowHeight = std::max(rowHeight, glyph->BitmapRows);
        }
    }
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->AtlasX, TextureFont::PADDING);
    EXPECT_EQ(wrapped->AtlasY, a->AtlasY + rowHeight + TextureFont::PADDING);

    const int width = font->GetTextureWidth();
    const int loads = Renderer.Count("OnLoadTexture 1");
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(font->SetSize(60, true, 72));
    EXPECT_EQ(font->GetTextureQuantity(), 0);
    EXPECT_EQ(font->GetCurrentTexture(), -1);
    EXPECT_EQ(font->DrawablesDeleted, 1);
    // The texture was released on the renderer.
    EXPECT_EQ(Renderer.Count("OnReleaseTexture 1"), 1);
    font->GetGlyph('a');
    EXPECT_GT(font->GetTextureWidth(), width);
}

// With a scissor rectangle, glyphs that end left of it are skipped with the pen moving on,
// and drawing stops at the first glyph that starts right of it.
TEST_F(TextureFontTest, DrawingSkipsAndStopsAtTheScissorRectangle) {
    RecordingTextureFont* font = MakeFont(20, "DejaVu Sans Mono");
    ASSERT_NE(font, nullptr);
    const float step = font->GetTextExtent("m").x;
    ASSERT_GT(step, 0.0f);
    Renderer.DrawTextA(100, 50, ColorRGBA(1, 1, 1, 1), "mmmmmmmmmm", font, false);
    ASSERT_EQ(font->Log.size(), 10u);

    font->Log.clear();
    font->Scissor = std::array<float, 4>{100.0f + 2.5f * step, 0.0f, 3.0f * step, 100.0f};
    Renderer.DrawTextA(100, 50, ColorRGBA(1, 1, 1, 1), "mmmmmmmmmm", font, false);
    std::vector<std::string> expected;
    for (int i = 2; i <= 5; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "DrawGlyph 0 %g 50", double(100.0f + i * step));
        expected.push_back(line);
    }
    EXPECT_EQ(font->Log, expected);
    EXPECT_EQ(font->GetPenX(), 0.0f);
}

TEST_F(TextureFontTest, CacheAnswersTheSameFontPerRendererAndStyle) {
    Font* a = Renderer.CreateTextureFont("DejaVu Sans", 13, false, false);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Renderer.CreateTextureFont("DejaVu Sans", 13, false, false), a);
    EXPECT_NE(Renderer.CreateTextureFont("DejaVu Sans", 13, true, false), a);
    EXPECT_NE(Renderer.CreateTextureFont("DejaVu Sans", 14, false, false), a);
    RecordingRenderer other;
    Font* b = other.CreateTextureFont("DejaVu Sans", 13, false, false);
    EXPECT_NE(b, a);
    EXPECT_EQ(b->GetRenderer(), &other);
    EXPECT_EQ(Renderer.CreateTextureFont("", 13, false, false), nullptr);
    EXPECT_EQ(Renderer.CreateTextureFont(nullptr, 13, false, false), nullptr);
}

// A renderer that dies deletes the fonts nobody holds and leaves the others without a
// renderer, out of the cache; measuring them still works.
TEST_F(TextureFontTest, FontsForgetARendererThatDies) {
    auto renderer = std::make_unique<RecordingRenderer>();
    Font* loose = renderer->CreateTextureFont("DejaVu Sans", 12, false, false);
    FontPointer held = renderer->CreateTextureFont("DejaVu Sans", 16, false, false);
    ASSERT_NE(loose, nullptr);
    ASSERT_TRUE(held);
    held->GetTextExtent("drawn");
    ASSERT_NE(renderer->CreateVectorFont("DejaVu Sans", 12, false, false), nullptr);
    FontPointer heldVector = renderer->CreateVectorFont("DejaVu Sans", 16, false, false);
    ASSERT_TRUE(heldVector);
    const QOR::Renderer* gone = renderer.get();
    renderer.reset();
    EXPECT_TRUE(TextureFont::Cache().GetFonts(gone).empty());
    EXPECT_TRUE(VectorFont::Cache().GetFonts(gone).empty());
    EXPECT_EQ(held->GetRenderer(), nullptr);
    EXPECT_EQ(heldVector->GetRenderer(), nullptr);
    EXPECT_GT(heldVector->GetTextExtent("still measured").x, 0.0f);
    EXPECT_GT(held->GetTextExtent("still measured").x, 0.0f);
    auto* texture = static_cast<TextureFont*>(held.Get());
    EXPECT_EQ(texture->GetTextureQuantity(), 1);
    held->GetGlyph(0x416);  // a new glyph without a renderer is measured, not uploaded
}

TEST_F(TextureFontTest, BitmapsAreKeptUnlessFullAccelerationLacksRectangleTextures) {
    RecordingRenderer::SetCapabilities(false, false);
    RecordingTextureFont* font = MakeFont(18);
    EXPECT_TRUE(font->KeepsBitmaps());
    Renderer.FillProfile(AT_FULL);
    EXPECT_FALSE(font->KeepsBitmaps());
    const auto* glyph = static_cast<TextureGlyph*>(font->GetGlyph('g'));
    EXPECT_TRUE(glyph->Bitmap.empty());
    EXPECT_GT(glyph->BitmapWidth, 0);
    RecordingRenderer::SetCapabilities(false, true);
    EXPECT_TRUE(font->KeepsBitmaps());
    RecordingRenderer::SetCapabilities(false, false);
}

}  // namespace
}  // namespace QOR
